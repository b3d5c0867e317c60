// 10^5 fuzzed state streams into the processor's setState and the controller's setComponentState:
// mutations of our own state and of the VST 2 containers (flipped bytes, sizes and counts changed,
// cut short, grown), read in short pieces. Nothing may crash or read out of bounds (run under ASan
// in CI), and a refused stream leaves the saved state byte for byte as it was.
#include "Vst3Fixture.h"

#include <random>

using namespace vst3;

namespace {

// Writes x most significant byte first, since the shift runs 24, 16, 8, 0: 0x43636E4B lands as 43
// 63 6E 4B. It overwrites four existing bytes and checks no bounds, so the caller must keep at + 4
// within v.size().
void putBE(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v[at + static_cast<size_t>(i)] = static_cast<uint8_t>(x >> (24 - 8 * i));
}

// Header fields not written below stay zero, because the vector starts out zero-filled.
std::vector<uint8_t> container(const std::vector<uint8_t>& chunk, bool bank, bool wrapped) {
    const size_t header = bank ? 160 : 60;
    std::vector<uint8_t> v(header + chunk.size());
    putBE(v, 0, 0x43636E4B);
    // The byte count leaves out the magic and itself: a 96-byte chunk in a program container makes
    // 156 bytes and a count of 148.
    putBE(v, 4, static_cast<uint32_t>(v.size() - 8));
    putBE(v, 8, bank ? 0x46424368 : 0x46504368);
    putBE(v, 12, bank ? 2 : 1);
    putBE(v, 16, 0x545A4431);
    putBE(v, 20, 1100);
    putBE(v, 24, bank ? 32 : 6);
    // The chunk's length is the last header word, at 56 for a program and 156 for a bank.
    putBE(v, header - 4, static_cast<uint32_t>(chunk.size()));
    std::copy(chunk.begin(), chunk.end(), v.begin() + static_cast<long>(header));
    if (!wrapped) return v;
    std::vector<uint8_t> w(16);
    putBE(w, 0, 0x56737457);
    putBE(w, 4, 8);
    putBE(w, 8, 1);
    putBE(w, 12, 1);
    w.insert(w.end(), v.begin(), v.end());
    return w;
}

TEST(Vst3StateFuzz, HundredThousandStreams) {
    auto module = loadVst3Module();
    ASSERT_TRUE(module);
    auto instance = makeVst3Instance(*module);
    ASSERT_TRUE(instance);
    ASSERT_TRUE(instance->start(48000, 64, kSample32));
    vst3host::ParameterChanges changes;
    changes.add(kIdSetting, 0, 1.0);
    changes.add(kIdReduction, 0, 0.7);
    // A block without buffers or frames hands over just the parameter points, so the seed state
    // carries edits.
    instance->process<float>(nullptr, nullptr, 0, &changes);
    std::vector<uint8_t> own;
    ASSERT_TRUE(instance->saveState(own));
    // The leading 96 bytes serve as the VST 2.4 program chunk; the rest belongs to the VST 3 state
    // alone.
    const std::vector<uint8_t> record(own.begin(), own.begin() + 96);
    // A bank chunk as the VST 2.4 plug-in writes it: "ZTBa", count, current, "Prog" records.
    std::vector<uint8_t> bank(16);
    putBE(bank, 0, 0x5A544261);
    putBE(bank, 8, 2);
    putBE(bank, 12, 0);
    for (int p = 0; p < 2; ++p) {
        std::vector<uint8_t> prog(24 + 4);
        putBE(prog, 0, 0x50726F67);
        // The size counts what follows its own field: 16 + 4 + 96 = 116 of the record's 124 bytes.
        putBE(prog, 4, static_cast<uint32_t>(16 + 4 + record.size()));
        putBE(prog, 8, 0x4E616D65);
        putBE(prog, 12, 4);
        prog[16] = 'T';
        prog[17] = 'e';
        prog[18] = 's';
        prog[19] = 't';
        putBE(prog, 20, 0x44617461);
        putBE(prog, 24, static_cast<uint32_t>(record.size()));
        prog.resize(28);
        prog.insert(prog.end(), record.begin(), record.end());
        bank.insert(bank.end(), prog.begin(), prog.end());
    }
    // Filled in last, once the records are in: 16 + 2 * 124 = 264 bytes give 256.
    putBE(bank, 4, static_cast<uint32_t>(bank.size() - 8));
    const std::vector<std::vector<uint8_t>> seeds = {own,
                                                     record,
                                                     bank,
                                                     container(bank, true, false),
                                                     container(record, false, true),
                                                     container(bank, true, true)};
    // The fixed seed makes each run draw the same mutations, so a round number in a failure
    // message can be replayed.
    std::mt19937 random(20261231);
    int accepted = 0;
    for (int round = 0; round < 100000; ++round) {
        std::vector<uint8_t> bytes = seeds[static_cast<size_t>(round) % seeds.size()];
        const int mutations = 1 + static_cast<int>(random() % 4);
        // Mutations stack up on one stream. A cut at 0 empties it, and the loop must then stop, or
        // the next line would take a remainder by zero.
        for (int m = 0; m < mutations && !bytes.empty(); ++m) {
            const size_t at = random() % bytes.size();
            switch (random() % 5) {
            case 0: bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
            case 1: bytes[at] = static_cast<uint8_t>(random()); break;
            case 2: bytes.resize(at); break;
            case 3:
                bytes.insert(bytes.begin() + static_cast<long>(at), static_cast<uint8_t>(random()));
                break;
            case 4:
                // Rounding down to a multiple of four aims at whole size and count fields: at = 6
                // rewrites bytes 4 to 7. In the last three bytes nothing is changed.
                if (at + 4 <= bytes.size()) putBE(bytes, at & ~size_t{3}, static_cast<uint32_t>(random()));
                break;
            }
        }
        // Taken anew each round, since an accepted stream may have changed the state.
        std::vector<uint8_t> before;
        ASSERT_TRUE(instance->saveState(before));
        vst3host::MemoryStream a(bytes), b(bytes);
        // One to 64 bytes per read, so a loader has to go on reading until it has what it needs.
        a.maxRead = b.maxRead = 1 + static_cast<int32_t>(random() % 64);
        const tresult r = instance->component->setState(&a);
        instance->controller->setComponentState(&b);
        if (r == kResultOk) {
            ++accepted;
            // Keep the audio side taking loads now and then.
            if (round % 64 == 0) instance->process<float>(nullptr, nullptr, 0, nullptr);
            continue;
        }
        std::vector<uint8_t> after;
        ASSERT_TRUE(instance->saveState(after));
        ASSERT_EQ(after, before) << "round " << round << ": a refused stream changed the state";
    }
    // Without this floor, a setState that refused every stream would pass.
    EXPECT_GT(accepted, 100) << "the mutations should leave some streams whole";
}

} // namespace
