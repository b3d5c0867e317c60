// Random streams through the optimised kernel and, on a twin effect that gets the same parameter
// changes at the same moments, through a second plain transcription of the whole block operation
// (overload counter, processed or passed-through block, smoother tick per sample, channel matrix,
// channel step, denormal guard). The two must agree bit for bit, sample for sample, including while
// "Active", "S-Reduction" glide and "Mode", "Filter", "Auto Threshold" or the bypass switch
// mid-stream, at sample rates from 8 kHz to 384 kHz, for block sizes from 1 to 4096, at extreme
// levels and on denormal input, in both precisions, with separate and in-place buffers.
//
// The test also prints digests of the input, of the coefficients after every parameter change and of
// every output sample and the state after every block: a build for another processor must print the
// same (scripts/test.sh compares the digests of the x86_64 and the aarch64 run).
#include "CircuitTranscription.h"

#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

namespace {

using Buffers = std::vector<std::vector<double>>;

// The block operation on the twin, written step by step in its plainest form.
class PlainBlock {
public:
    explicit PlainBlock(DeEsser& effect) : p(effect) {}

    void run(Buffers& io, size_t start, int32_t frames, int32_t n) {
        int32_t counter = p.clipCounter().load() + frames;
        if (counter >= p.clipHoldSamples()) {
            if (p.clipState().load() != 0) p.clipState().store(1);
            counter = 0;
        }
        p.clipCounter().store(counter);
        const bool processed = p.activeMix() > 1e-6 || p.activeTarget() > 0.5;
        for (int32_t i = 0; i < frames; ++i) {
            const size_t at = start + static_cast<size_t>(i);
            double x[8], dry[8];
            if (processed) {
                p.smoother().tick();
                for (int32_t ch = 0; ch < n; ++ch)
                    x[ch] = dry[ch] = io[static_cast<size_t>(ch)][at];
                const DeEsser::ModeMatrix m = p.modeMatrix();
                if (n == 2) transcription::inputMatrix(m, x);
                for (int32_t ch = 0; ch < n; ++ch)
                    x[ch] = transcription::channelStep(p, x[ch], ch);
                if (n == 2) transcription::outputMatrix(m, dry, x);
            } else {
                for (int32_t ch = 0; ch < n; ++ch)
                    x[ch] = io[static_cast<size_t>(ch)][at];
            }
            for (int32_t ch = 0; ch < n; ++ch) {
                io[static_cast<size_t>(ch)][at] = x[ch];
                if (std::fabs(x[ch]) >= 1.0) {
                    p.clipState().store(2);
                    p.clipCounter().store(0);
                }
            }
        }
        p.smoother().flushDenormals();
        for (int32_t ch = 0; ch < n; ++ch)
            transcription::guardChannel(p, ch);
    }

    DeEsserProbe p;
};

// One random segment of input: tones, noise, clicks, extreme and tiny levels, silence.
void fillSegment(Buffers& in, size_t start, int32_t frames, std::mt19937& rng, double fs) {
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const int k = kind(rng);
    const double levels[] = {0.5, 4.0, 1e3, 1e-3, 1e-310, 0.0, 1.0, 30.0, -0.0, 1e-300};
    const double level = levels[static_cast<size_t>(kind(rng))];
    const double f = 3000.0 + 6000.0 * (unit(rng) + 1.0);
    for (size_t ch = 0; ch < in.size(); ++ch) {
        const double phase = unit(rng) * 3.0;
        for (int32_t i = 0; i < frames; ++i) {
            const size_t at = start + static_cast<size_t>(i);
            double v = 0.0;
            switch (k) {
            case 0:
            case 1: v = std::sin(2 * 3.141592653589793 * f * static_cast<double>(at) / fs + phase); break;
            case 2: v = unit(rng); break;
            case 3: v = (i % 97 == 0) ? 1.0 : 0.0; break;
            case 4: v = unit(rng) * std::numeric_limits<double>::denorm_min() * 1000.0; break;
            case 5:
                v = 0.7 * std::sin(0.9 * static_cast<double>(at)) * (ch % 2 ? -1.0 : 1.0);
                break; // pure side
            case 6: v = (at / 7) % 2 ? 1.0 : -1.0; break;
            case 7: v = -0.0; break;
            case 8: v = i % 2 ? -std::numeric_limits<double>::denorm_min() : 0.0; break;
            default: v = 0.0; break;
            }
            in[ch][at] = (k == 4 || k == 7 || k == 8) ? v : v * level;
        }
    }
}

void expectSameState(DeEsser& a, DeEsser& b, int32_t n, const std::string& where) {
    DeEsserProbe pa(a), pb(b);
    for (int32_t ch = 0; ch < n; ++ch) {
        ASSERT_EQ(pa.controlVoltage(ch), pb.controlVoltage(ch)) << where << " ch " << ch;
        ASSERT_EQ(pa.holdVoltage(ch), pb.holdVoltage(ch)) << where << " ch " << ch;
        ASSERT_EQ(pa.levelEnvelope(ch), pb.levelEnvelope(ch)) << where << " ch " << ch;
        ASSERT_EQ(pa.meterVoltage(ch).load(), pb.meterVoltage(ch).load()) << where << " ch " << ch;
        ASSERT_EQ(pa.reductionBandPassState().s0[ch], pb.reductionBandPassState().s0[ch]) << where;
        ASSERT_EQ(pa.reductionBandPassState().s1[ch], pb.reductionBandPassState().s1[ch]) << where;
        ASSERT_EQ(pa.reductionHighPassState().s0[ch], pb.reductionHighPassState().s0[ch]) << where;
    }
    ASSERT_EQ(pa.activeMix(), pb.activeMix()) << where;
    ASSERT_EQ(pa.reductionRatio(), pb.reductionRatio()) << where;
    ASSERT_EQ(pa.clipState().load(), pb.clipState().load()) << where;
    ASSERT_EQ(pa.clipCounter().load(), pb.clipCounter().load()) << where;
}

// FNV-1a over the bytes of 64-bit words. Any NaN counts as one value: processors differ in the sign
// and payload of the NaN that an invalid operation makes (x86_64 sets the sign, aarch64 does not).
class Digest {
public:
    void add(uint64_t word) {
        for (int i = 0; i < 8; ++i) {
            hash ^= (word >> (8 * i)) & 0xffu;
            hash *= 1099511628211u;
        }
    }
    void add(double v) { add(std::isnan(v) ? uint64_t{0x7ff8000000000000u} : std::bit_cast<uint64_t>(v)); }
    void addCoefficients(DeEsser& e) {
        DeEsserProbe p(e);
        const DeEsserProbe::Constants k = p.constants();
        for (const FilterCoefficients& f : {e.getReductionHighPass(), e.getReductionBandPass(),
                                            e.getLevelHighPass(), e.getSidechainHighPass()})
            for (double v : {f.b0, f.b1, f.a1, f.b2, f.a2})
                add(v);
        for (double v : {k.levelGain,         k.levelOffset,        k.highPassWeight,
                         k.bandPassWeight,    k.levelAttack,        k.levelRelease,
                         k.vcaGain,           k.vcaOffset,          k.fixedReference,
                         k.detectorGain,      k.railLimit,          k.diodeDrop,
                         k.holdThreshold,     k.holdDecay,          k.negativeRail,
                         k.dischargeStep,     k.summingGain,        k.summingOffset,
                         k.chargeCoefficient, k.meterAttack,        k.meterRelease,
                         k.meterDividerGain,  k.meterDividerOffset, k.leakCoefficient,
                         k.leakTarget,        p.reductionTarget(),  p.modeMatrix().a,
                         p.modeMatrix().b,    p.modeMatrix().c,     p.modeMatrix().d})
            add(v);
    }
    void addState(DeEsser& e, int32_t n) {
        DeEsserProbe p(e);
        for (int32_t ch = 0; ch < n; ++ch) {
            for (DeEsser::SectionStates* states : {&p.reductionHighPassState(), &p.reductionBandPassState(),
                                                   &p.levelHighPassState(), &p.sidechainHighPassState()}) {
                add(states->s0[ch]);
                add(states->s1[ch]);
            }
            for (double v :
                 {p.levelEnvelope(ch), p.holdVoltage(ch), p.controlVoltage(ch), p.meterVoltage(ch).load()})
                add(v);
        }
        add(p.activeMix());
        add(p.reductionRatio());
        add(static_cast<uint64_t>(p.clipState().load()) << 32 |
            static_cast<uint32_t>(p.clipCounter().load()));
    }
    uint64_t value() const { return hash; }

private:
    uint64_t hash = 14695981039346656037u;
};

struct Stream {
    int32_t channels;
    float rate;
    uint32_t seed;
};

TEST(DeEsserDifferential, RandomStreamsMatchThePlainBlockOperationBitForBit) {
    const Stream streams[] = {{1, 8000.0f, 1},   {2, 8000.0f, 2},   {2, 11025.0f, 3},   {2, 44100.0f, 4},
                              {2, 48000.0f, 5},  {3, 96000.0f, 6},  {2, 192000.0f, 7},  {2, 384000.0f, 8},
                              {1, 384000.0f, 9}, {8, 22050.0f, 10}, {5, 44100.0f, 11},  {2, 44100.0f, 12},
                              {4, 32000.0f, 13}, {7, 88200.0f, 14}, {6, 176400.0f, 15}, {2, 96000.0f, 16}};
    Digest inputs, coefficients, outputs;
    for (const Stream& s : streams) {
        std::mt19937 rng(s.seed);
        auto kernel = makeEffect(s.channels, s.rate);
        auto twin = makeEffect(s.channels, s.rate);
        PlainBlock plain(*twin);
        const size_t total = 60000;
        Buffers in(static_cast<size_t>(s.channels), std::vector<double>(total));
        Buffers got = in;
        std::uniform_int_distribution<int> action(0, 9);
        std::uniform_int_distribution<int> sizes(0, 5);
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        size_t start = 0;
        int segment = 0;
        while (start < total) {
            const int32_t pick[] = {1, 2, 64, 512, 1000, 4096};
            int32_t frames = pick[sizes(rng)];
            if (frames == 1000) frames = 1 + static_cast<int32_t>(rng() % 4096);
            frames = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(frames), total - start));
            // A change of one parameter or of the bypass, applied to both effects before the block.
            const int a = action(rng);
            const float v = value(rng);
            for (DeEsser* e : {kernel.get(), twin.get()}) {
                switch (a) {
                case 0: e->setParameterNormalized(kParamMode, v, false, true); break;
                case 1: e->setParameterNormalized(kParamFilter, v, false, true); break;
                case 2: e->setParameterNormalized(kParamAutoThreshold, v, false, true); break;
                case 3: e->setParameterNormalized(kParamActive, v, false, true); break;
                case 4: e->setParameterNormalized(kParamReduction, v, false, true); break;
                case 5: e->setBypass(v < 0.3f); break;
                default: break;
                }
            }
            coefficients.addCoefficients(*kernel);
            fillSegment(in, start, frames, rng, s.rate);
            // Every third segment runs the single-precision operation on float samples (in place
            // every other time); its result is the double result rounded once.
            const bool inPlace = segment % 2 == 1, single = segment % 3 == 2;
            if (single) {
                for (size_t ch = 0; ch < in.size(); ++ch)
                    for (int32_t i = 0; i < frames; ++i)
                        in[ch][start + static_cast<size_t>(i)] =
                            static_cast<float>(in[ch][start + static_cast<size_t>(i)]);
                std::vector<std::vector<float>> source(in.size()), sink(in.size());
                const float* ins[8];
                float* outs[8];
                for (size_t ch = 0; ch < in.size(); ++ch) {
                    source[ch].assign(in[ch].begin() + static_cast<std::ptrdiff_t>(start),
                                      in[ch].begin() + static_cast<std::ptrdiff_t>(start) + frames);
                    sink[ch].resize(static_cast<size_t>(frames));
                    ins[ch] = source[ch].data();
                    outs[ch] = inPlace ? source[ch].data() : sink[ch].data();
                }
                kernel->processFloat(ins, outs, frames);
                for (size_t ch = 0; ch < in.size(); ++ch)
                    for (int32_t i = 0; i < frames; ++i)
                        got[ch][start + static_cast<size_t>(i)] = outs[ch][i];
            } else {
                const double* ins[8];
                double* outs[8];
                for (size_t ch = 0; ch < in.size(); ++ch) {
                    if (inPlace)
                        std::memcpy(got[ch].data() + start, in[ch].data() + start, sizeof(double) * frames);
                    ins[ch] = inPlace ? got[ch].data() + start : in[ch].data() + start;
                    outs[ch] = got[ch].data() + start;
                }
                kernel->processDouble(ins, outs, frames);
            }
            Buffers want = in;
            plain.run(want, start, frames, s.channels);
            const std::string where = "rate " + std::to_string(s.rate) + " channels " +
                                      std::to_string(s.channels) + " segment " + std::to_string(segment);
            for (size_t ch = 0; ch < in.size(); ++ch)
                for (int32_t i = 0; i < frames; ++i) {
                    const size_t at = start + static_cast<size_t>(i);
                    const double g = got[ch][at];
                    const double w = single ? static_cast<float>(want[ch][at]) : want[ch][at];
                    ASSERT_TRUE(std::bit_cast<uint64_t>(g) == std::bit_cast<uint64_t>(w) ||
                                (std::isnan(g) && std::isnan(w)))
                        << where << " channel " << ch << " frame " << i << " of " << frames << ": " << g
                        << " vs " << w;
                }
            expectSameState(*kernel, *twin, s.channels, where);
            for (size_t ch = 0; ch < in.size(); ++ch)
                for (int32_t i = 0; i < frames; ++i) {
                    inputs.add(in[ch][start + static_cast<size_t>(i)]);
                    outputs.add(got[ch][start + static_cast<size_t>(i)]);
                }
            outputs.addState(*kernel, s.channels);
            start += static_cast<size_t>(frames);
            ++segment;
        }
    }
    // The inputs (made with the C library's sine) and the coefficients (its exponentials and tangents)
    // are digested apart, so that a difference of the library can be told from one of the kernel.
    std::printf("random-stream digest: inputs %016" PRIx64 ", coefficients %016" PRIx64
                ", outputs %016" PRIx64 "\n",
                inputs.value(), coefficients.value(), outputs.value());
}

// Pairs of special values, one pair to a block after a little programme, in every mode, through the
// kernel and through the plain block operation: a zero of either sign beside a number of either
// sign (in "Left/Right" the matrix gives a zero the sign that the other channel's product decides),
// tiny numbers, infinities and NaNs, in both channels.
TEST(DeEsserDifferential, SpecialStereoPairsMatchThePlainBlockOperationInEveryMode) {
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {0.0, -0.0, 0.5, -0.5, 1e-300, -1e-300, inf, -inf, std::nan("")};
    constexpr int32_t kLead = 24, kFrames = 40;
    for (int mode = 0; mode < 4; ++mode) {
        auto kernel = makeEffect(2);
        auto twin = makeEffect(2);
        for (DeEsser* e : {kernel.get(), twin.get()}) {
            loadPreset(*e, 1);
            e->setParameterNormalized(kParamMode, static_cast<float>(mode) / 3.0f, false, true);
        }
        PlainBlock plain(*twin);
        for (double a : values) {
            for (double b : values) {
                Buffers in(2, std::vector<double>(kFrames));
                for (int32_t i = 0; i < kFrames; ++i) {
                    const double tone = 0.4 * std::sin(0.9 * i) + 0.3 * std::sin(2.7 * i);
                    in[0][static_cast<size_t>(i)] = i < kLead ? tone : a;
                    in[1][static_cast<size_t>(i)] = i < kLead ? -0.8 * tone : b;
                }
                Buffers got = in, want = in;
                const double* ins[2] = {in[0].data(), in[1].data()};
                double* outs[2] = {got[0].data(), got[1].data()};
                kernel->processDouble(ins, outs, kFrames);
                plain.run(want, 0, kFrames, 2);
                const std::string where =
                    "mode " + std::to_string(mode) + " pair " + std::to_string(a) + ", " + std::to_string(b);
                for (size_t ch = 0; ch < 2; ++ch)
                    for (size_t i = 0; i < static_cast<size_t>(kFrames); ++i) {
                        const double g = got[ch][i], w = want[ch][i];
                        ASSERT_TRUE(std::bit_cast<uint64_t>(g) == std::bit_cast<uint64_t>(w) ||
                                    (std::isnan(g) && std::isnan(w)))
                            << where << " channel " << ch << " frame " << i << ": " << g << " vs " << w;
                    }
                expectSameState(*kernel, *twin, 2, where);
            }
        }
    }
}

} // namespace
