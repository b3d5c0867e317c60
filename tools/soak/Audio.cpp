/*
 * Plays the audio side of a host for one effect instance at a time and checks what comes back.
 * Each audioStep may first restart the stream through changeStream, then fills a random block,
 * sometimes plants a non-finite sample, and hands it to runBlock, which calls the effect and
 * compares its output with the input. Host changes are followed through the instance's atomics: an
 * odd sequence number marks a change in progress, and an equal, even number before and after a
 * block means none overlapped it. changeStream sets the rate and block size that later steps
 * calculate with.
 */
#include "SoakRun.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>

namespace soak {

namespace {

// Repeats act as weights: 44100 and 48000 take three of the twelve places each, so together they
// make up half the draws.
const double kRates[] = {44100, 48000, 44100, 48000, 44100, 48000, 88200, 96000, 32000, 22050, 192000, 8000};
// Rates a host may send that are no audio rate (with --low-rates).
const double kLowRates[] = {1, 50, 100, 500, 1000, 2000, 4000};
// Mixes powers of two with odd sizes and with blocks of one to three frames; 512 and 4096 stand
// twice and come up twice as often.
const int32_t kBlockSizes[] = {512, 256, 1024, 128, 64, 441, 1000, 2048, 4096, 32, 16, 1, 2, 3, 4096, 512};

} // namespace

// Lets changeStream choose from kLowRates as well.
bool lowRates = false;

// Gives the instance a new sample rate and block size, in the order a host does: processing off,
// new values set, processing on. With first set there is nothing to switch off, the values are
// fixed rather than drawn, and the call is not counted as a change.
void changeStream(Instance& in, Rng& rng, Totals& totals, bool first) {
    AEffect* fx = in.host.effect;
    if (!first) dispatch(fx, effMainsChanged, 0, 0);
    in.rate = first ? (in.host.index % 2 ? 48000.0 : 44100.0) : kRates[rng.below(std::size(kRates))];
    // The tests before the draw matter: without low rates no random number is used up here, so the
    // rest of the random sequence does not shift.
    if (!first && lowRates && rng.chance(0.3)) in.rate = kLowRates[rng.below(std::size(kLowRates))];
    in.block = first ? 512 : kBlockSizes[rng.below(std::size(kBlockSizes))];
    // Stored before the dispatches, so anything that reads the host's values during those calls
    // already sees the new ones.
    in.host.sampleRate.store(in.rate);
    in.host.blockSize.store(in.block);
    dispatch(fx, effSetSampleRate, 0, 0, nullptr, static_cast<float>(in.rate));
    dispatch(fx, effSetBlockSize, 0, in.block);
    dispatch(fx, effMainsChanged, 0, 1);
    in.programme.setRate(in.rate);
    // At rates far below audio rates the circuit's memory lasts samples rather than milliseconds.
    in.referenceDecay = std::exp(-1.0 / std::max(kReferenceSeconds * in.rate, 8.0));
    // Starts again from silence, so output after the restart is measured only against input that
    // came after it.
    in.reference = 0.0;
    // Restarts the settling time in audioStep, just as a host change does.
    in.resetAtFrame = in.frames.load(std::memory_order_relaxed);
    // Counted in seconds of audio played, not of real time.
    in.nextStreamChange = in.seconds.load(std::memory_order_relaxed) + rng.range(5.0, 40.0);
    if (!first) totals.streamChanges.fetch_add(1, std::memory_order_relaxed);
}

namespace {

const char* const kModeNames[4] = {"Left/Right", "Mid", "Side", "Mid/Side"};
const char* const kLayoutNames[3] = {"separate", "in place", "crossed in place"};

// What was decided for one block and what was found out about it. audioStep fills in most of it
// before the call; stable and exact are known only once the effect has returned.
struct BlockPlan {
    int32_t frames;
    bool useDouble;
    int layout;
    // Bit 0 for the left input, bit 1 for the right; 0 when the block is all finite.
    int injectedMask;
    bool exact;   // the output must equal the input bit for bit
    bool stable;  // no host change overlapped the block
    bool holding; // "Active" off or the bypass on (or a change in progress) before the block
    int32_t mode; // as published before the block
};

// Runs one block through the effect in the given sample type and checks it for non-finite output,
// for peaks above the ceiling and, when passed through, for bit equality. Each check reports at
// most once per block, so one bad block cannot flood the findings. Also carries the instance's
// reference level forward.
template <typename Sample>
void runBlock(Instance& in, AudioBuffers& b, BlockPlan& plan, Findings& findings, bool checkCeiling,
              uint32_t before, bool passThroughSettled) {
    AEffect* fx = in.host.effect;
    const int32_t n = plan.frames;
    std::vector<Sample>* work;
    const Sample* source[2];
    if constexpr (sizeof(Sample) == sizeof(double)) {
        work = b.workD;
        source[0] = b.input[0].data();
        source[1] = b.input[1].data();
    } else {
        work = b.workF;
        // The float input is kept as a copy of its own because the checks must compare with what
        // the effect was really given, after rounding to float.
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < n; ++i)
                b.inputF[c][i] = static_cast<float>(b.input[c][i]);
        source[0] = b.inputF[0].data();
        source[1] = b.inputF[1].data();
    }
    Sample* inputs[2];
    Sample* outputs[2];
    const Sample* outL;
    const Sample* outR;
    switch (plan.layout) {
    case 0: // separate buffers; the outputs start with stale contents of their own
        // The effect gets the source itself here, and the checks below read it again afterwards;
        // they rely on the effect leaving its inputs alone.
        inputs[0] = const_cast<Sample*>(source[0]);
        inputs[1] = const_cast<Sample*>(source[1]);
        outputs[0] = work[0].data();
        outputs[1] = work[1].data();
        outL = outputs[0];
        outR = outputs[1];
        break;
    case 1: // in place
        // In both in-place layouts the effect overwrites its input, so it works on copies and the
        // source stays intact for the comparison.
        std::copy(source[0], source[0] + n, work[0].data());
        std::copy(source[1], source[1] + n, work[1].data());
        inputs[0] = outputs[0] = work[0].data();
        inputs[1] = outputs[1] = work[1].data();
        outL = outputs[0];
        outR = outputs[1];
        break;
    default: // crossed in place: the left output goes where the right input is, and back
        std::copy(source[0], source[0] + n, work[0].data());
        std::copy(source[1], source[1] + n, work[1].data());
        inputs[0] = work[0].data();
        inputs[1] = work[1].data();
        // An effect that writes the left output before reading the right input of the same frame
        // would destroy that input; this layout brings it to light.
        outputs[0] = work[1].data();
        outputs[1] = work[0].data();
        outL = work[1].data();
        outR = work[0].data();
        break;
    }
    if constexpr (sizeof(Sample) == sizeof(double))
        fx->processDoubleReplacing(fx, inputs, outputs, n);
    else
        fx->processReplacing(fx, inputs, outputs, n);
    // Read after the effect has returned. If before was 6 and this is 8, a change ran during the
    // block; if both are 7, one was in progress throughout.
    const uint32_t after = in.sequence.load(std::memory_order_acquire);
    plan.stable = before == after && (before & 1) == 0;
    // A change during the block could have ended the pass-through halfway, so equality is demanded
    // only of stable blocks.
    plan.exact = plan.stable && passThroughSettled;

    const Sample* out[2] = {outL, outR};
    const double seconds = in.seconds.load(std::memory_order_relaxed);
    bool reportedFinite = false, reportedCeiling = false, reportedExact = false;
    // A passed-through block freezes the circuit's filters and detectors, and processing resumes from
    // that memory: the reference holds still while the host has the effect off (or is changing it).
    const double decay = plan.holding ? 1.0 : in.referenceDecay;
    // Whether a bad input in one channel may also show in the other. In mode 0 the channels are
    // separate: a NaN on the left excuses only the left output. In other modes, or if the mode may
    // have changed during the block, it excuses both.
    const bool allowedOther = plan.injectedMask != 0 && (plan.mode != 0 || !plan.stable);
    for (int32_t i = 0; i < n; ++i) {
        const double l = static_cast<double>(source[0][i]), r = static_cast<double>(source[1][i]);
        // The louder of the two inputs, or the decayed earlier peak if that is higher. Both
        // outputs are held against this one level, since the mid and side modes mix the channels.
        // Non-finite input is left out: an infinity would never decay again.
        double peak = in.reference * decay;
        if (std::isfinite(l)) peak = std::max(peak, std::fabs(l));
        if (std::isfinite(r)) peak = std::max(peak, std::fabs(r));
        in.reference = peak;
        for (int c = 0; c < 2; ++c) {
            const double y = static_cast<double>(out[c][i]);
            if (!std::isfinite(y)) {
                const bool allowed = (plan.injectedMask & (1 << c)) != 0 || allowedOther;
                if (!allowed && !reportedFinite) {
                    reportedFinite = true;
                    findings.report(
                        kNonFinite,
                        "instance %d at %.3f s of its audio: %s output %s at frame %d of %d (%s, "
                        "%s, mode %s%s, %s)",
                        in.host.index, seconds, c ? "right" : "left", std::isnan(y) ? "NaN" : "infinite", i,
                        n, sizeof(Sample) == 8 ? "double" : "float", kLayoutNames[plan.layout],
                        kModeNames[plan.mode & 3], plan.stable ? "" : ", changed during the block",
                        plan.injectedMask   ? (plan.injectedMask & 1 ? "left input non-finite in this block"
                                                                     : "right input non-finite in this block")
                        : in.nextBlockClean ? "the block after a non-finite input"
                                            : "all input finite");
                }
                // A non-finite value has no magnitude to compare, so the level checks are passed
                // over for this sample.
                continue;
            }
            // Blocks with a planted value are left out of the level checks, as the reference does
            // not include that value.
            if (plan.injectedMask == 0) {
                const double magnitude = std::fabs(y);
                // Close to silence the quotient would say little, so the record is kept only for
                // references above 0.001.
                if (in.reference > 1e-3 && magnitude / in.reference > in.maxRatio) {
                    in.maxRatio = magnitude / in.reference;
                    std::snprintf(
                        in.maxRatioWhere, sizeof in.maxRatioWhere,
                        "instance %d at %.3f s: |out| %.4g, reference %.4g, %.0f Hz, mode %s, %s, %.3f s "
                        "after the last host change, programme kind %d",
                        in.host.index, seconds + i / in.rate, magnitude, in.reference, in.rate,
                        kModeNames[plan.mode & 3], c ? "right" : "left",
                        static_cast<double>(in.frames.load(std::memory_order_relaxed) +
                                            static_cast<uint64_t>(i) - in.changedAtFrame.load()) /
                            in.rate,
                        static_cast<int>(in.programme.kind()));
                }
                // The added floor keeps tiny residues from counting as too loud when the reference
                // has decayed to almost nothing.
                if (checkCeiling && magnitude > kCeiling * in.reference + kCeilingFloor && !reportedCeiling) {
                    reportedCeiling = true;
                    findings.report(
                        kCeilingCheck,
                        "instance %d at %.3f s of its audio: |%s output| %.6g against a reference of "
                        "%.6g (%.3g times, the ceiling is %.1f) at frame %d of %d (%s, %s, %.0f Hz, "
                        "mode %s%s)",
                        in.host.index, seconds, c ? "right" : "left", magnitude, in.reference,
                        magnitude / std::max(in.reference, 1e-30), kCeiling, i, n,
                        sizeof(Sample) == 8 ? "double" : "float", kLayoutNames[plan.layout], in.rate,
                        kModeNames[plan.mode & 3], plan.stable ? "" : ", changed during the block");
                }
            }
        }
        if (plan.exact && !reportedExact) {
            // Compares bytes rather than values: a NaN passed through unchanged counts as equal,
            // which == would deny, and a zero whose sign changed counts as different.
            for (int c = 0; c < 2; ++c)
                if (std::memcmp(&out[c][i], &source[c][i], sizeof(Sample)) != 0) {
                    reportedExact = true;
                    findings.report(
                        kPassThrough,
                        "instance %d at %.3f s of its audio: %s output %.9g where the input is %.9g "
                        "(frame %d of %d, %s, %s buffers, passed through for %.2f s)",
                        in.host.index, seconds, c ? "right" : "left", static_cast<double>(out[c][i]),
                        static_cast<double>(source[c][i]), i, n, sizeof(Sample) == 8 ? "double" : "float",
                        kLayoutNames[plan.layout],
                        static_cast<double>(in.frames.load(std::memory_order_relaxed) -
                                            std::max(in.changedAtFrame.load(), in.resetAtFrame)) /
                            in.rate);
                    // Leaves the channel loop only; the frame loop has to run to the end of the
                    // block to keep the reference up to date.
                    break;
                }
        }
    }
}

} // namespace

// Plays one block: picks size, sample type and layout, prepares the input, notes the host state,
// runs the block and then moves the instance's clock on.
void audioStep(Instance& in, AudioBuffers& b, Rng& rng, Totals& totals, Findings& findings, bool checkCeiling,
               double injectPerSecond) {
    if (in.seconds.load(std::memory_order_relaxed) >= in.nextStreamChange)
        changeStream(in, rng, totals, false);
    BlockPlan plan{};
    // Half the blocks have the full size, the others any length from 1 up to it, as the block size
    // is only a maximum.
    plan.frames =
        rng.chance(0.5) ? in.block : 1 + static_cast<int32_t>(rng.below(static_cast<uint32_t>(in.block)));
    plan.useDouble = rng.chance(0.2);
    plan.layout = static_cast<int>(rng.below(3));
    in.programme.fill(b.input[0].data(), b.input[1].data(), plan.frames);
    // A hostile host: now and then a NaN or an infinity in one channel.
    if (rng.chance(injectPerSecond * plan.frames / in.rate)) {
        const int c = static_cast<int>(rng.below(2));
        const double bad[3] = {std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity()};
        b.input[c][rng.below(static_cast<uint32_t>(plan.frames))] = bad[rng.below(3)];
        plan.injectedMask = 1 << c;
        totals.injected.fetch_add(1, std::memory_order_relaxed);
    }
    // Read before the pass-through state and the mode, so that a change starting after this point
    // shows up as a different number once the block is done.
    const uint32_t before = in.sequence.load(std::memory_order_acquire);
    const bool passThrough = in.passThrough.load(std::memory_order_relaxed);
    plan.mode = in.mode.load(std::memory_order_relaxed);
    plan.holding = passThrough || (before & 1) != 0;
    // The later of the last host change and the last stream restart, both as frame counts.
    const uint64_t since = std::max(in.changedAtFrame.load(std::memory_order_relaxed), in.resetAtFrame);
    const uint64_t now = in.frames.load(std::memory_order_relaxed);
    // Allows the settling time plus one full block, so any crossfade into the pass-through has
    // ended before exact equality is demanded.
    const bool settled = static_cast<double>(now - since) >= kSettleSeconds * in.rate + in.block;

    if (plan.useDouble)
        runBlock<double>(in, b, plan, findings, checkCeiling, before, passThrough && settled);
    else
        runBlock<float>(in, b, plan, findings, checkCeiling, before, passThrough && settled);

    // Remembered for the next block's report, which then says that it follows a non-finite input.
    in.nextBlockClean = plan.injectedMask != 0;
    // Moved on only after the checks, so the positions in their reports count from the start of
    // this block.
    in.frames.store(now + static_cast<uint64_t>(plan.frames), std::memory_order_relaxed);
    // Added up block by block because the rate changes during a run; the total frame count divided
    // by the current rate would be wrong.
    in.seconds.store(in.seconds.load(std::memory_order_relaxed) + plan.frames / in.rate,
                     std::memory_order_relaxed);
    totals.blocks.fetch_add(1, std::memory_order_relaxed);
    if (plan.useDouble) totals.doubleBlocks.fetch_add(1, std::memory_order_relaxed);
    if (plan.layout == 1) totals.inPlaceBlocks.fetch_add(1, std::memory_order_relaxed);
    if (plan.layout == 2) totals.crossedBlocks.fetch_add(1, std::memory_order_relaxed);
    // Shows how many blocks were really held to bit equality.
    if (plan.exact) totals.exactBlocks.fetch_add(1, std::memory_order_relaxed);
}

} // namespace soak
