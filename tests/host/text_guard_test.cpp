// Every text the plug-in writes lands inside the buffer size the interface gives that text: the
// buffers here are exactly limit + 1 bytes with guard bytes on both sides.
#include "ChunkBytes.h"
#include "PluginFixture.h"

#include <cstring>

namespace {

// Hands the plug-in text buffers with known bytes around them and checks after each call that
// those bytes are unchanged. Front guard, payload and rear guard share one vector, so a short
// overrun lands in owned memory and shows as a changed byte. The opcode test first loads overlong
// program names, then walks a table of opcodes and limits at three parameter settings. Further
// tests cover the parameter properties record, null pointers and an editor opened without a parent
// window.
constexpr size_t kGuard = 32;
constexpr uint8_t kGuardByte = 0xAB;

// For a payload of 9 bytes the vector holds 32 + 9 + 32 = 73: the payload sits at offsets 32 to 40
// and the rear guard at 41 to 72.
class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t bytesWanted)
        : bytes(bytesWanted + 2 * kGuard, kGuardByte), size(bytesWanted) {
        // The fill is not zero, so a terminator found later was written by the plug-in, and it
        // differs from the guard byte.
        std::memset(inner(), 0xCD, size);
    }
    char* inner() { return reinterpret_cast<char*>(bytes.data() + kGuard); }
    bool guardsIntact() const {
        for (size_t i = 0; i < kGuard; ++i)
            if (bytes[i] != kGuardByte || bytes[kGuard + size + i] != kGuardByte) return false;
        return true;
    }
    // The search stops at the payload's end, so a terminator beyond the limit does not count.
    bool terminated() const { return std::memchr(bytes.data() + kGuard, 0, size) != nullptr; }

private:
    std::vector<uint8_t> bytes;
    size_t size;
};

struct TextOpcode {
    const char* what;
    int32_t opcode;
    int32_t limit;
    int32_t indexes; // the opcode is asked for every index below this
};

} // namespace

TEST(TextGuards, EveryTextOpcodeWritesWithinItsBuffer) {
    auto plugin = loadPlugin();
    ASSERT_TRUE(plugin);
    // Long names everywhere, so every copy has to cut.
    chunks::Bank bank;
    const float values[6] = {1, 1, 1, 1, 1, 1};
    // Names run from 200 to 231 characters, and neighbouring programs use different letters.
    for (int i = 0; i < 32; ++i)
        bank.programs.push_back({std::string(200 + i, 'a' + i % 26), chunks::stateRecord(values)});
    ASSERT_EQ(plugin->setChunk(chunks::bankChunk(bank), false), 1);
    std::string longName(300, 'N');
    plugin->dispatch(effSetProgramName, 0, 0, longName.data());

    // The index ranges deliberately run past the valid ones: 33 for 32 programs and 8 for 6
    // parameters. The loop below also starts at -1.
    const TextOpcode opcodes[] = {
        {"program name", effGetProgramName, kVstMaxProgNameLen, 1},
        {"program name indexed", effGetProgramNameIndexed, kVstMaxProgNameLen, 33},
        {"parameter label", effGetParamLabel, kVstMaxParamStrLen, 8},
        {"parameter display", effGetParamDisplay, kVstMaxParamStrLen, 8},
        {"parameter name", effGetParamName, kVstMaxParamStrLen, 8},
        {"effect name", effGetEffectName, kVstMaxEffectNameLen, 1},
        {"vendor", effGetVendorString, kVstMaxVendorStrLen, 1},
        {"product", effGetProductString, kVstMaxProductStrLen, 1},
    };
    for (const float value : {0.0f, 0.5f, 1.0f}) {
        for (int i = 0; i < 6; ++i)
            plugin->setParameter(i, value);
        for (const TextOpcode& op : opcodes) {
            for (int32_t index = -1; index < op.indexes; ++index) {
                GuardedBuffer buffer(static_cast<size_t>(op.limit) + 1);
                plugin->dispatch(op.opcode, index, 0, buffer.inner());
                EXPECT_TRUE(buffer.guardsIntact()) << op.what << " " << index;
                // Other indexes get the guard check only, since a call for an index that does not
                // exist may leave the buffer as it was, without a terminator.
                if (index >= 0 && index < 6) {
                    EXPECT_TRUE(buffer.terminated()) << op.what << " " << index;
                }
            }
        }
        for (int32_t param = -1; param < 8; ++param) {
            // Includes values outside the normalised range; 1e30 written out in full would need
            // far more characters than the buffer holds.
            for (const float shown : {-1.0f, 0.0f, 0.333f, 0.5f, 1.0f, 1e30f}) {
                GuardedBuffer buffer(kVstMaxParamStrLen + 1);
                // Here the index argument carries the nested opcode, the value argument the
                // parameter and the float the value to show, so a text is requested without
                // setting the parameter.
                plugin->dispatch(effVendorSpecific, effGetParamDisplay, param, buffer.inner(), shown);
                EXPECT_TRUE(buffer.guardsIntact()) << "vendor specific " << param << " " << shown;
            }
        }
    }
}

TEST(TextGuards, ParameterPropertiesStayInsideTheirRecord) {
    auto plugin = loadPlugin();
    ASSERT_TRUE(plugin);
    for (int32_t index = -1; index < 8; ++index) {
        GuardedBuffer buffer(sizeof(VstParameterProperties));
        plugin->dispatch(effGetParameterProperties, index, 0, buffer.inner());
        EXPECT_TRUE(buffer.guardsIntact()) << index;
    }
}

TEST(TextGuards, NullTextPointersAreIgnored) {
    auto plugin = loadPlugin();
    ASSERT_TRUE(plugin);
    for (int32_t opcode :
         {effGetProgramName, effSetProgramName, effGetParamLabel, effGetParamDisplay, effGetParamName,
          effGetProgramNameIndexed, effGetEffectName, effGetVendorString, effGetProductString, effCanDo,
          effGetParameterProperties, effGetChunk, effSetChunk, effGetSpeakerArrangement,
          effSetSpeakerArrangement, effProcessEvents, effString2Parameter, effEditGetRect})
        plugin->dispatch(opcode, 0, 0, nullptr);
    // The null effSetProgramName and effSetChunk calls must have left the program as it was
    // loaded.
    EXPECT_EQ(plugin->programName(0), "Default");
}

TEST(NullPointers, EditorOpenWithoutAParentWindowIsRefused) {
    // An editor opened without a window would be one nobody sees and nobody can close (it reports
    // itself closed); opening it again over the first would reuse controls of the frame it dropped.
    auto plugin = loadPlugin();
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->dispatch(effEditOpen, 0, 0, nullptr), 0);
    // The second attempt must be refused like the first, and the idle and close calls after it
    // have to cope with an editor that was not opened.
    EXPECT_EQ(plugin->dispatch(effEditOpen, 0, 0, nullptr), 0);
    plugin->dispatch(effEditIdle);
    plugin->dispatch(effEditClose);
}
