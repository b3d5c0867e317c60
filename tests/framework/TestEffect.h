// A small concrete effect for the framework tests: six parameters in two settings, with a shared
// stepped selector, stepped and continuous parameters and one that announces on every refresh.
// It records every event and every host call so tests can check order and content.
#pragma once

#include "TextHelpers.h"
#include "ZTEffect.h"

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

constexpr int32_t packId(const char (&text)[5]) {
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8) |
                                static_cast<uint32_t>(static_cast<uint8_t>(text[3])));
}

// One parameter of the test effect; defaults per setting.
struct TestParameter {
    int32_t id;
    uint32_t flags;
    int32_t steps;
    float defaultA;
    float defaultB;
};

// Index 0: shared two-step selector; 1: four steps; 2, 3: continuous; 4: two steps; 5: always announced.
inline const std::array<TestParameter, 6> kTestParameters = {{
    {packId("Sel1"), kParameterShared, 2, 0.0f, 0.0f},
    {packId("Mode"), 0, 4, 1.0f, 1.0f},
    {packId("Gain"), 0, 1, 0.5f, 0.25f},
    {packId("Freq"), 0, 1, 0.75f, 0.75f},
    {packId("Swch"), 0, 2, 1.0f, 1.0f},
    {packId("Anno"), kParameterAlwaysAnnounce, 1, 0.125f, 0.125f},
}};

struct HostCall {
    int32_t action;
    int32_t index;
    float value;
    bool operator==(const HostCall&) const = default;
};

class TestEffect : public ZTEffect {
public:
    // order[i] names which entry of kTestParameters is parameter i (a permuted effect for records
    // written in another parameter order); settings may differ from 2 for record-shape tests.
    explicit TestEffect(uint32_t featureFlags = 0, std::array<int32_t, 6> parameterOrder = {0, 1, 2, 3, 4, 5},
                        int32_t settings = 2)
        : ZTEffect(2, 0, settings, 6, 1, 1), features(featureFlags), order(parameterOrder) {
        setHostCallback(this, &TestEffect::hostCallbackEntry);
        reset();
        events.clear();
    }

    uint32_t getFeatureFlags() override { return features; }
    int32_t getParameterId(int32_t index) override { return valid(index) ? describe(index).id : index; }
    uint32_t getParameterFlags(int32_t index) override { return valid(index) ? describe(index).flags : 0; }
    int32_t getParameterStepCount(int32_t index) override { return valid(index) ? describe(index).steps : 1; }
    float getParameterDefault(int32_t index) override {
        return valid(index) ? describe(index).defaultA : 0.0f;
    }
    float getSettingDefault(int32_t index, int32_t setting) override {
        if (!valid(index)) return 0.0f;
        return setting == 1 ? describe(index).defaultB : describe(index).defaultA;
    }
    void onEvent(int32_t event, int32_t index) override { events.emplace_back(event, index); }

    bool normalizedToText(int32_t, char* buffer, int32_t maxLength, float) override {
        if (!valueTextAvailable) return false;
        copyText(buffer, valueText.c_str(), maxLength, 0, 0);
        return true;
    }
    void getParameterUnit(int32_t, char* buffer, int32_t maxLength) override {
        copyText(buffer, unitText.c_str(), maxLength, 0, 0);
    }
    bool meterToText(int32_t, char* buffer, int32_t maxLength, float) override {
        copyText(buffer, valueText.c_str(), maxLength, 0, 0);
        return true;
    }
    void getMeterUnit(int32_t, char* buffer, int32_t maxLength) override {
        copyText(buffer, unitText.c_str(), maxLength, 0, 0);
    }
    float getMeterValue(int32_t) override { return meterValue; }

    // Direct access to the value table for checks that must bypass the store's rules.
    float stored(int32_t row, int32_t index) { return valueAt(row, index); }
    void store(int32_t row, int32_t index, float value) { valueAt(row, index) = value; }
    int32_t undoSteps() const { return undoCount; }
    int32_t undone() const { return undoneSteps; }
    int32_t currentSettingField() const { return currentSetting; }
    void setChangeCount(int32_t value) { changeCount = value; }

    std::vector<std::pair<int32_t, int32_t>> changedParameters() const {
        std::vector<std::pair<int32_t, int32_t>> changed;
        for (const auto& event : events)
            if (event.first == ParameterChanged) changed.push_back(event);
        return changed;
    }

    uint32_t features;
    std::array<int32_t, 6> order;
    std::vector<std::pair<int32_t, int32_t>> events;
    std::vector<HostCall> hostCalls;
    int32_t hostAnswer = 1;
    bool valueTextAvailable = true;
    std::string valueText = "12.34";
    std::string unitText;
    float meterValue = 0.0f;

private:
    bool valid(int32_t index) const { return index >= 0 && index < 6; }
    const TestParameter& describe(int32_t index) const { return kTestParameters[order[index]]; }

    static int32_t hostCallbackEntry(void* context, int32_t action, int32_t index, float value, intptr_t,
                                     int32_t) {
        auto* self = static_cast<TestEffect*>(context);
        self->hostCalls.push_back({action, index, value});
        return self->hostAnswer;
    }
};
