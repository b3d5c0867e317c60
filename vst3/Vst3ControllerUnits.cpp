// The controller's one unit and its program list (the factory presets after "Default").
#include "Vst3Controller.h"

#include "TextHelpers.h"

#include <cstring>

using namespace vst3;

// Presents the programs to the host as a single root unit with at most one program list.
// programCount, set in initialize, decides whether that list exists and how long it is, while the
// names come from the bank. Requests for program data or pitch names are declined.
int32_t Vst3Controller::getUnitCount() {
    return 1;
}

tresult Vst3Controller::getUnitInfo(int32_t index, UnitInfo* info) {
    if (index != 0 || !info) return kInvalidArgument;
    std::memset(info, 0, sizeof *info);
    info->id = kRootUnitId;
    info->parentUnitId = kNoParentUnitId;
    toString128("Root", info->name);
    // Has to agree with getProgramListCount: with a count of 1 there is only "Default", so no list
    // is named.
    info->programListId = programCount > 1 ? kVst3ProgramListId : kNoProgramListId;
    return kResultOk;
}

int32_t Vst3Controller::getProgramListCount() {
    return programCount > 1 ? 1 : 0;
}

tresult Vst3Controller::getProgramListInfo(int32_t index, ProgramListInfo* info) {
    if (index != 0 || !info || programCount <= 1) return kInvalidArgument;
    std::memset(info, 0, sizeof *info);
    info->id = kVst3ProgramListId;
    toString128("Programs", info->name);
    info->programCount = programCount;
    return kResultOk;
}

tresult Vst3Controller::getProgramName(int32_t listId, int32_t index, char16* name) {
    // The bank is checked separately because terminate deletes it but leaves programCount as it
    // was. With a count of 6, indexes 0 to 5 are valid.
    if (listId != kVst3ProgramListId || !name || !bank || index < 0 || index >= programCount)
        return kInvalidArgument;
    const char* text = bank->getName(index);
    toString128(text ? text : "", name);
    return kResultOk;
}

tresult Vst3Controller::getProgramInfo(int32_t, int32_t, const char*, char16*) {
    return kResultFalse;
}

tresult Vst3Controller::hasProgramPitchNames(int32_t, int32_t) {
    return kResultFalse;
}

tresult Vst3Controller::getProgramPitchName(int32_t, int32_t, int16_t, char16*) {
    return kResultFalse;
}

int32_t Vst3Controller::getSelectedUnit() {
    return kRootUnitId;
}

tresult Vst3Controller::selectUnit(int32_t unitId) {
    return unitId == kRootUnitId ? kResultOk : kInvalidArgument;
}

tresult Vst3Controller::getUnitByBus(int32_t, int32_t, int32_t, int32_t, int32_t* unitId) {
    // Whatever the bus or channel, the answer is the root unit.
    if (!unitId) return kInvalidArgument;
    *unitId = kRootUnitId;
    return kResultOk;
}

tresult Vst3Controller::setUnitProgramData(int32_t, int32_t, IBStream*) {
    return kNotImplemented;
}
