// Programs and chunks as a host stores and restores them: the program chunk of every factory preset
// byte for byte, bank round trips, the bank cases of a host loading other banks, program switches
// keeping edits, and hostile chunks refused without a fault.
#include "ChunkBytes.h"
#include "PluginFixture.h"

#include <cstdio>
#include <cstring>
#include <random>

using chunks::Bank;
using chunks::bankChunk;
using chunks::parseBank;
using chunks::stateRecord;

namespace {

float fromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// The stored values of the presets as their published bit patterns: 0.535 and 0.53 sit one step
// off the nearest float, and records saved by users carry exactly these bits.
const float k535 = fromBits(0x3F08F5C2), k795 = fromBits(0x3F4B851F), k805 = fromBits(0x3F4E147B),
            k835 = fromBits(0x3F55C28F), k74 = fromBits(0x3F3D70A4), k495 = fromBits(0x3EFD70A4),
            k53 = fromBits(0x3F07AE15), kThird = fromBits(0x3EAAAAAB), kTwoThirds = fromBits(0x3F2AAAAB);

// Setting A of each factory preset: Pres, MiSi, Act1, Red1, Aut1, Fltr.
const float kPresetValues[9][6] = {
    {0, 0, 1, k535, 1, 0},         {0, 0, 1, k535, 1, 1},      {0, 0, 1, k795, 1, 0},
    {0, 0, 1, k795, 1, 1},         {0, kThird, 1, k805, 1, 0}, {0, kThird, 1, k835, 1, 1},
    {0, kTwoThirds, 1, k74, 1, 1}, {0, 1, 1, k495, 1, 1},      {0, kThird, 1, k53, 1, 0},
};
const float kDefaults[6] = {0, 0, 1, 0, 1, 0};

// Records as hexadecimal text, one 12-byte entry a line, so a difference shows where it is.
std::string hex(const std::vector<uint8_t>& bytes) {
    std::string out;
    char digits[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        out += digits;
        if (i % 12 == 11) out += '\n';
    }
    return out;
}

} // namespace

using ChunkTest = PluginTest;

TEST_F(ChunkTest, ProgramChunkOfEveryFactoryPresetByteForByte) {
    EXPECT_EQ(plugin->getChunk(true), stateRecord(kDefaults));
    for (int preset = 0; preset < 9; ++preset) {
        plugin->setProgram(preset + 1);
        EXPECT_EQ(hex(plugin->getChunk(true)), hex(stateRecord(kPresetValues[preset]))) << preset;
    }
    // The preset record's first header bytes as the state format defines them.
    plugin->setProgram(1);
    const auto record = plugin->getChunk(true);
    const uint8_t header[12] = {0x50, 0x6D, 0x74, 0x72, 0, 0, 0, 0x58, 0, 0, 0, 0x60};
    ASSERT_GE(record.size(), 12u);
    EXPECT_EQ(std::memcmp(record.data(), header, 12), 0);
}

TEST_F(ChunkTest, BankHoldsAllProgramsAndRoundTripsIntoASecondInstance) {
    plugin->setProgram(4);
    plugin->setParameter(3, 0.25f);
    char name[] = "My edit";
    plugin->dispatch(effSetProgramName, 0, 0, name);
    const auto bank = plugin->getChunk(false);
    const Bank parsed = parseBank(bank);
    ASSERT_EQ(parsed.programs.size(), 32u);
    EXPECT_EQ(parsed.current, 4u);
    EXPECT_EQ(parsed.programs[0].name, "Default");
    EXPECT_EQ(parsed.programs[4].name, "My edit");
    EXPECT_EQ(parsed.programs[31].name, "Init 32");
    size_t expected = 16;
    for (const auto& p : parsed.programs)
        expected += 24 + p.name.size() + p.data.size();
    EXPECT_EQ(bank.size(), expected);

    auto second = loadPlugin();
    ASSERT_TRUE(second);
    second->setProgram(4);
    EXPECT_EQ(second->setChunk(bank, false), 1);
    EXPECT_EQ(second->getProgram(), 4);
    EXPECT_FLOAT_EQ(second->getParameter(3), 0.25f);
    EXPECT_EQ(second->programName(4), "My edit");
    EXPECT_EQ(second->getChunk(false), bank);
}

TEST_F(ChunkTest, BankKeepsTheLoadingInstancesCurrentProgram) {
    plugin->setProgram(5);
    const auto bank = plugin->getChunk(false);
    auto second = loadPlugin();
    ASSERT_TRUE(second);
    second->setParameter(3, 0.9f);
    ASSERT_EQ(second->setChunk(bank, false), 1);
    EXPECT_EQ(second->getProgram(), 0);
    EXPECT_EQ(second->getChunk(true), stateRecord(kDefaults));
}

TEST_F(ChunkTest, BankWithMoreProgramsIsStoredButTheHostStillSees32) {
    Bank bank;
    for (int i = 0; i < 64; ++i) {
        float values[6] = {0, 0, 1, static_cast<float>(i) / 64.0f, 1, 0};
        bank.programs.push_back({"P" + std::to_string(i), stateRecord(values)});
    }
    ASSERT_EQ(plugin->setChunk(bankChunk(bank), false), 1);
    EXPECT_EQ(plugin->effect()->numPrograms, 32);
    EXPECT_EQ(plugin->programName(31), "P31");
    EXPECT_EQ(plugin->programName(32), "");
    EXPECT_FLOAT_EQ(plugin->getParameter(3), 0.0f);
    plugin->setProgram(7);
    EXPECT_FLOAT_EQ(plugin->getParameter(3), 7.0f / 64.0f);
    EXPECT_EQ(parseBank(plugin->getChunk(false)).programs.size(), 32u);
}

TEST_F(ChunkTest, ShorterBankLeavesLaterSlotsAlone) {
    Bank bank;
    for (int i = 0; i < 10; ++i) {
        float values[6] = {0, 0, 0, 0.5f, 0, 1};
        bank.programs.push_back({"Short " + std::to_string(i), stateRecord(values)});
    }
    ASSERT_EQ(plugin->setChunk(bankChunk(bank), false), 1);
    EXPECT_EQ(plugin->programName(9), "Short 9");
    EXPECT_EQ(plugin->programName(10), "Init 11");
    EXPECT_EQ(plugin->programName(31), "Init 32");
    EXPECT_FLOAT_EQ(plugin->getParameter(2), 0.0f);
    plugin->setProgram(10);
    EXPECT_FLOAT_EQ(plugin->getParameter(2), 1.0f);
}

TEST_F(ChunkTest, StateRecordHandedOverAsBankBecomesTheDefaultProgram) {
    float values[6] = {0, 0, 1, 0.75f, 0, 0};
    const auto record = stateRecord(values);
    plugin->setProgram(3);
    const float before = plugin->getParameter(3);
    EXPECT_EQ(plugin->setChunk(record, false), 1);
    EXPECT_FLOAT_EQ(plugin->getParameter(3), before);
    EXPECT_EQ(plugin->getProgram(), 3);
    plugin->setProgram(0);
    EXPECT_FLOAT_EQ(plugin->getParameter(3), 0.75f);

    auto second = loadPlugin();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->setChunk(record, false), 1);
    EXPECT_FLOAT_EQ(second->getParameter(3), 0.75f);
    EXPECT_EQ(second->programName(0), "Default");
}

TEST_F(ChunkTest, NamesAreCutToTheirRoom) {
    Bank bank;
    bank.programs.push_back({std::string(300, 'x'), stateRecord(kDefaults)});
    ASSERT_EQ(plugin->setChunk(bankChunk(bank), false), 1);
    EXPECT_EQ(parseBank(plugin->getChunk(false)).programs[0].name, std::string(255, 'x'));

    char longName[] = "abcdefghijklmnopqrstuvwxyz0123";
    plugin->dispatch(effSetProgramName, 0, 0, longName);
    EXPECT_EQ(plugin->programName(0), "abcdefghijklmnopqrstuvwx");
    EXPECT_EQ(parseBank(plugin->getChunk(false)).programs[0].name, longName);
}

TEST_F(ChunkTest, SetProgramKeepsEditsOfTheProgramLeft) {
    plugin->setParameter(3, 0.3f);
    plugin->setProgram(1);
    EXPECT_FLOAT_EQ(plugin->getParameter(3), 0.535f);
    plugin->setParameter(5, 1.0f);
    plugin->setProgram(0);
    EXPECT_FLOAT_EQ(plugin->getParameter(3), 0.3f);
    EXPECT_FLOAT_EQ(plugin->getParameter(5), 0.0f);
    plugin->setProgram(1);
    EXPECT_FLOAT_EQ(plugin->getParameter(5), 1.0f);
    // Out of range switches are ignored.
    plugin->setProgram(32);
    plugin->setProgram(-1);
    EXPECT_EQ(plugin->getProgram(), 1);
}

TEST_F(ChunkTest, ProgramChunkLoadsIntoTheCurrentProgram) {
    float values[6] = {0, 1, 1, 0.4f, 1, 1};
    plugin->setProgram(2);
    EXPECT_EQ(plugin->setChunk(stateRecord(values), true), 1);
    EXPECT_FLOAT_EQ(plugin->getParameter(3), 0.4f);
    EXPECT_EQ(plugin->getChunk(true), stateRecord(values));
}

namespace {

struct HostileChunk {
    const char* what;
    std::vector<uint8_t> bytes;
};

std::vector<HostileChunk> hostileBanks() {
    Bank good;
    good.programs.push_back({"One", stateRecord(kDefaults)});
    good.programs.push_back({"Two", stateRecord(kDefaults)});
    const auto valid = bankChunk(good);
    std::vector<HostileChunk> cases;
    auto with = [&](const char* what, auto change) {
        auto bytes = valid;
        change(bytes);
        cases.push_back({what, bytes});
    };
    auto set32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    cases.push_back({"empty", {}});
    cases.push_back({"three bytes", {'Z', 'T', 'B'}});
    cases.push_back({"header only", {'Z', 'T', 'B', 'a', 0, 0, 0, 0}});
    with("truncated by one byte", [](auto& b) { b.pop_back(); });
    with("truncated to the header", [](auto& b) { b.resize(16); });
    with("body length shorter than 8", [&](auto& b) { set32(b, 4, 7); });
    with("body length past the end", [&](auto& b) { set32(b, 4, static_cast<uint32_t>(b.size())); });
    with("huge program count", [&](auto& b) { set32(b, 8, 0xFFFFFFFFu); });
    with("program count past 8 per program",
         [&](auto& b) { set32(b, 8, static_cast<uint32_t>(b.size() / 8)); });
    with("program count one too many", [&](auto& b) { set32(b, 8, 3); });
    with("record tag wrong", [](auto& b) { b[16] = 'p'; });
    with("record length past the end", [&](auto& b) { set32(b, 20, 0x7FFFFFF0u); });
    with("record length wraps", [&](auto& b) { set32(b, 20, 0xFFFFFFFFu); });
    with("name length past the end", [&](auto& b) { set32(b, 28, 0x7FFFFFF0u); });
    with("name length past its record", [&](auto& b) { set32(b, 28, 200); });
    with("data length past the end", [&](auto& b) { set32(b, 16 + 8 + 8 + 3 + 4, 0xFFFFFFF0u); });
    with("second record cut", [](auto& b) { b.resize(b.size() - 50); });
    return cases;
}

// The chunks the effect's reader refuses (fewer than four bytes: no record of any version) and the
// malformed banks, each as a program and as a bank chunk: refused, with every program slot, every
// name and the effect's state exactly as before the call.
std::vector<HostileChunk> refusedChunks() {
    auto cases = hostileBanks();
    cases.push_back({"one byte", {'P'}});
    cases.push_back({"three bytes of a record", {'P', 'm', 't'}});
    cases.push_back({"three bytes of an older record", {0, 0, 0}});
    return cases;
}

std::vector<std::string> programNames(vsthost::Plugin& plugin) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < 32; ++i)
        names.push_back(plugin.programName(i));
    return names;
}

} // namespace

TEST_F(ChunkTest, RefusedChunksChangeNoProgramNameOrState) {
    // Edits in the current program 3 and in program 0, which a record handed over as a bank replaces.
    plugin->setParameter(3, 0.2f);
    char mine[] = "Mine";
    plugin->dispatch(effSetProgramName, 0, 0, mine);
    plugin->setProgram(3);
    plugin->setParameter(3, 0.6f);
    plugin->setParameter(0, 1.0f); // setting B
    const auto program = plugin->getChunk(true);
    const auto bank = plugin->getChunk(false);
    const auto names = programNames(*plugin);
    ASSERT_EQ(names[0], "Mine");
    for (const HostileChunk& c : refusedChunks()) {
        for (bool isPreset : {true, false}) {
            // As a program chunk, anything of four bytes or more is an older record the reader takes.
            if (isPreset && c.bytes.size() >= 4) continue;
            SCOPED_TRACE(std::string(c.what) + (isPreset ? " as a program chunk" : " as a bank chunk"));
            EXPECT_EQ(plugin->setChunk(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), isPreset), 0);
            EXPECT_EQ(plugin->getChunk(true), program);
            EXPECT_EQ(plugin->getChunk(false), bank);
            EXPECT_EQ(programNames(*plugin), names);
            EXPECT_EQ(plugin->getProgram(), 3);
        }
    }
    for (int32_t isPreset : {1, 0}) {
        EXPECT_EQ(plugin->dispatch(effSetChunk, isPreset, 96, nullptr), 0);
        EXPECT_EQ(plugin->dispatch(effSetChunk, isPreset, -5, const_cast<uint8_t*>(program.data())), 0);
    }
    EXPECT_EQ(plugin->getChunk(false), bank);
    EXPECT_EQ(programNames(*plugin), names);
    // Program 0 kept its own state through the refused records handed over as banks.
    plugin->setProgram(0);
    EXPECT_FLOAT_EQ(plugin->getParameter(3), 0.2f);
}

TEST_F(ChunkTest, HostileProgramChunksNeverFault) {
    // The state reader also takes records of older versions (no magic, values by position), so any
    // chunk of four bytes or more is a readable record; shorter ones are refused.
    plugin->setParameter(3, 0.6f);
    const auto valid = stateRecord(kDefaults);
    std::vector<HostileChunk> cases = {{"empty", {}}, {"three bytes", {'P', 'm', 't'}}};
    for (size_t cut : {4u, 8u, 23u, 24u, 50u, 95u})
        cases.push_back({"record cut", {valid.begin(), valid.begin() + cut}});
    auto huge = valid;
    huge[12] = 0x7F; // parameter count
    huge[15] = 0xFF;
    cases.push_back({"huge parameter count", huge});
    auto settings = valid;
    settings[16] = 0xFF; // setting count
    cases.push_back({"huge setting count", settings});
    for (const HostileChunk& c : cases) {
        const intptr_t answer = plugin->setChunk(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), true);
        if (c.bytes.size() < 4) {
            EXPECT_EQ(answer, 0) << c.what;
        }
        for (int i = 0; i < 6; ++i) {
            EXPECT_GE(plugin->getParameter(i), 0.0f) << c.what;
            EXPECT_LE(plugin->getParameter(i), 1.0f) << c.what;
        }
    }
    plugin->setParameter(3, 0.6f);
    EXPECT_EQ(plugin->setChunk(std::vector<uint8_t>{}, true), 0);
    EXPECT_FLOAT_EQ(plugin->getParameter(3), 0.6f);
}

TEST_F(ChunkTest, RandomChunksNeverFault) {
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 400);
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> bytes(static_cast<size_t>(length(random)));
        for (auto& b : bytes)
            b = static_cast<uint8_t>(byte(random));
        // Half of them look like banks, so the reader gets past the magic.
        if (round % 2 == 0 && bytes.size() >= 16) std::memcpy(bytes.data(), "ZTBa", 4);
        plugin->setChunk(bytes, round % 3 == 0);
    }
    // The plug-in still answers sanely.
    EXPECT_EQ(parseBank(plugin->getChunk(false)).programs.size(), 32u);
}
