// libFuzzer target for the state-record reader: any bytes are handed to readState of a small
// six-parameter, two-setting effect with identifiers, a shared stepped selector and an undo ring.
// Aborts when the reader answers more than it was given or leaves a value outside 0..1.
#include "ZTEffect.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kIds[6] = {0x53656C31, 0x4D6F6465, 0x4761696E, 0x46726571, 0x53776368, 0x416E6E6F};

class FuzzEffect : public ZTEffect {
public:
    FuzzEffect() : ZTEffect(2, 0, 2, 6, 1, 1) { reset(); }
    uint32_t getFeatureFlags() override { return kFeatureUndoHistory; }
    int32_t getParameterId(int32_t index) override { return index >= 0 && index < 6 ? kIds[index] : index; }
    uint32_t getParameterFlags(int32_t index) override {
        return index == 0 ? kParameterShared : (index == 5 ? kParameterAlwaysAnnounce : 0);
    }
    int32_t getParameterStepCount(int32_t index) override { return index == 0 ? 2 : (index == 1 ? 4 : 1); }
    float getParameterDefault(int32_t index) override { return 0.125f * static_cast<float>(index); }

    void check(int32_t consumed, size_t length) {
        if (consumed < 0 || static_cast<size_t>(consumed) > length) std::abort();
        if (currentSetting < 0 || currentSetting >= settingCount) std::abort();
        for (int32_t row = 0; row < settingCount; ++row)
            for (int32_t i = 0; i < parameterCount; ++i) {
                const float value = valueAt(row, i);
                if (!(value >= 0.0f && value <= 1.0f)) std::abort();
            }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    FuzzEffect effect;
    // An exact copy, so a read one byte past the end is an AddressSanitizer report.
    std::vector<uint8_t> copy(data, data + size);
    const int32_t consumed = effect.readState(copy.data(), static_cast<int32_t>(size), true);
    effect.check(consumed, size);

    // Whatever was read must survive a round trip through the writer, the undo ring included.
    std::vector<uint8_t> record(static_cast<size_t>(effect.writeState(nullptr, 0)));
    effect.writeState(record.data(), static_cast<int32_t>(record.size()));
    effect.beginEdit(2);
    effect.setParameterNormalized(2, 0.5f, false, true);
    effect.undo(false);
    std::vector<uint8_t> restored(record.size());
    effect.writeState(restored.data(), static_cast<int32_t>(restored.size()));
    if (std::memcmp(record.data(), restored.data(), record.size()) != 0) std::abort();
    effect.check(effect.readState(record.data(), static_cast<int32_t>(record.size()), false), record.size());
    return 0;
}
