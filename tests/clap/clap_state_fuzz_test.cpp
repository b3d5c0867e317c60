// 10^5 fuzzed state streams into the plug-in through its clap_entry (run under AddressSanitizer by the
// suite): valid records with flipped bytes, cut or lengthened, random counts, random bytes. Every
// stream is judged as the effect's own reader judges it: refused with the state kept, or accepted with
// the state the reader makes of it, which saves again as a complete record that loads back to the
// same bytes, with every value in range and steps whole.
#include "ClapFixture.h"

#include <random>

namespace {

TEST(ClapStateFuzz, HundredThousandStreams) {
    auto module = loadModule();
    ASSERT_TRUE(module);
    claphost::Host host;
    auto plugin = makeInstance(*module, host);
    ASSERT_TRUE(plugin);
    std::mt19937 random(20261231);
    std::vector<uint8_t> current;
    ASSERT_TRUE(plugin->save(current));
    std::unique_ptr<ZTEffect> reader(createDeEsser(2, 0));
    for (int round = 0; round < 100000; ++round) {
        std::vector<uint8_t> stream = presetRecord(static_cast<int>(random() % 9) + 1);
        switch (random() % 6) {
        case 0: // a few flipped bytes
            for (int n = static_cast<int>(random() % 4); n >= 0; --n)
                stream[random() % stream.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
            break;
        case 1: // flipped value bytes only: a record that stays complete
            for (int n = static_cast<int>(random() % 6); n >= 0; --n)
                stream[24 + 12 * (random() % 6) + 4 + random() % 4] = static_cast<uint8_t>(random());
            break;
        case 2: stream.resize(random() % stream.size()); break;
        case 3: stream.resize(stream.size() + 1 + random() % 64, static_cast<uint8_t>(random())); break;
        case 4: // counts and sizes of its own
            for (size_t at : {4u, 8u, 12u, 16u, 20u})
                if (random() % 2) stream[at + random() % 4] = static_cast<uint8_t>(random());
            break;
        default:
            stream.resize(random() % 200);
            for (auto& b : stream)
                b = static_cast<uint8_t>(random());
            break;
        }
        const auto expected = readerResult(*reader, current, stream);
        const bool ok = plugin->load(stream, random() % 2 ? 0 : 1 + random() % 13);
        ASSERT_EQ(ok, expected.has_value()) << "round " << round;
        std::vector<uint8_t> after;
        ASSERT_TRUE(plugin->save(after));
        if (!ok) {
            ASSERT_EQ(after, current) << "round " << round;
            continue;
        }
        ASSERT_EQ(after, *expected) << "round " << round;
        ASSERT_EQ(after.size(), 96u);
        for (uint32_t i = 0; i < plugin->paramCount(); ++i) {
            clap_param_info info{};
            ASSERT_TRUE(plugin->paramInfo(i, info));
            const double v = plugin->value(info.id);
            ASSERT_TRUE(v >= info.min_value && v <= info.max_value) << info.name << " " << v;
            if (info.flags & CLAP_PARAM_IS_STEPPED) {
                ASSERT_EQ(v, std::floor(v)) << info.name;
            }
        }
        std::vector<uint8_t> again;
        ASSERT_TRUE(plugin->load(after));
        ASSERT_TRUE(plugin->save(again));
        ASSERT_EQ(again, after);
        current = after;
    }
}

} // namespace
