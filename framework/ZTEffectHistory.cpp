// The undo history and the setting operations. The history is a ring of 32 state records plus a
// scratch slot: an undo swaps the present state into the slot it restores from, so the same slot
// then serves the matching redo. A quick run of edits of one continuous parameter is one step.
#include "ZTEffect.h"

#include "TextHelpers.h"

#include <cstring>

namespace {
constexpr int32_t kUndoRingSlots = 32;
constexpr int32_t kUndoScratchSlot = 32;
// Edits of one continuous parameter that begin within this many milliseconds of the previous
// one join its undo step.
constexpr uint32_t kCoalesceWindowMs = 1000;
} // namespace

void ZTEffect::pushUndoState() {
    if (!undoBuffer) return;
    if (undoneSteps > 0) {
        undoHead = (undoHead - undoneSteps + kUndoRingSlots) % kUndoRingSlots;
        undoCount -= undoneSteps;
        undoneSteps = 0;
    }
    writeState(undoBuffer + static_cast<size_t>(undoHead) * undoRecordSize, undoRecordSize);
    undoHead = (undoHead + 1) % kUndoRingSlots;
    if (undoCount < kUndoRingSlots) ++undoCount;
}

void ZTEffect::undo(bool notifyHost) {
    if (!undoBuffer || undoCount < 1 || undoneSteps >= undoCount) return;
    ++undoneSteps;
    uint8_t* scratch = undoBuffer + static_cast<size_t>(kUndoScratchSlot) * undoRecordSize;
    writeState(scratch, undoRecordSize);
    const int32_t slot = (undoHead - undoneSteps + kUndoRingSlots) % kUndoRingSlots;
    uint8_t* record = undoBuffer + static_cast<size_t>(slot) * undoRecordSize;
    readState(record, undoRecordSize, notifyHost);
    std::memcpy(record, scratch, static_cast<size_t>(undoRecordSize));
}

void ZTEffect::redo(bool notifyHost) {
    if (!undoBuffer || undoCount == 0 || undoneSteps == 0) return;
    uint8_t* scratch = undoBuffer + static_cast<size_t>(kUndoScratchSlot) * undoRecordSize;
    writeState(scratch, undoRecordSize);
    const int32_t slot = (undoHead - undoneSteps + kUndoRingSlots) % kUndoRingSlots;
    uint8_t* record = undoBuffer + static_cast<size_t>(slot) * undoRecordSize;
    readState(record, undoRecordSize, notifyHost);
    std::memcpy(record, scratch, static_cast<size_t>(undoRecordSize));
    --undoneSteps;
}

void ZTEffect::beginEdit(int32_t index) {
    const uint32_t now = currentTimeMs();
    // Unsigned difference: the tick's wrap at 2^32 does not break the window.
    if (now - lastEditTime > kCoalesceWindowMs || index != lastEditIndex || getParameterStepCount(index) > 1)
        pushUndoState();
    lastEditIndex = index;
    lastEditTime = now;
}

void ZTEffect::selectSetting(int32_t setting, bool notifyHost) {
    if (setting < 0 || setting >= settingCount || !valuesBuilt) return;
    currentSetting = setting;
    for (int32_t i = 0; i < parameterCount; ++i) {
        refreshParameter(i);
        if (notifyHost)
            callHost(static_cast<int32_t>(ZTHostAction::ParameterValueChanged), i, getParameterNormalized(i),
                     0, 0);
    }
    bumpChangeCount();
}

void ZTEffect::copySetting() {
    for (int32_t i = 0; i < parameterCount; ++i)
        valueAt(settingCount + 1, i) = valueAt(currentSetting, i).load();
    clipboardValid = true;
}

void ZTEffect::pasteSetting(bool notifyHost) {
    if (!clipboardValid) return;
    pushUndoState();
    for (int32_t i = 0; i < parameterCount; ++i)
        if (!(getParameterFlags(i) & kParameterShared))
            setParameterNormalized(i, valueAt(settingCount + 1, i), notifyHost, false);
}

void ZTEffect::resetSetting(bool notifyHost) {
    for (int32_t i = 0; i < parameterCount; ++i)
        if (!(getParameterFlags(i) & kParameterShared))
            setParameterNormalized(i, getSettingDefault(i, currentSetting), notifyHost, false);
}
