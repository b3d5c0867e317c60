// The controller (IEditController, IUnitInfo) of one de-esser instance: the parameters in user
// units with their texts, the program list ("Default" and the factory presets) for hosts that list
// programs by name, and the effect's view of the state. It keeps an effect of its own that follows
// the processor's state through setComponentState and the host's setParamNormalized, so that what
// a host or the panel reads is the state last loaded or edited whether or not the host processes.
// Host changes are never echoed; the panel's edits go out as beginEdit / performEdit / endEdit.
// Every call comes from the host's main thread.
#pragma once

#include "vst3_abi.h"
#include "Vst3Module.h"
#include "Vst3Parameters.h"
#include "Vst3State.h"
#include "ZTEffect.h"
#include "ZTProgramBank.h"

#include <atomic>
#include <cstdint>

class Vst3PanelView;

class Vst3Controller final : public vst3::IEditController,
                             public vst3::IEditController2,
                             public vst3::IUnitInfo,
                             public vst3::IConnectionPoint {
public:
    Vst3Controller(const Vst3ModuleInfo& module, const Vst3ClassEntry& entry);
    ~Vst3Controller();

    vst3::tresult queryInterface(const char* iid, void** obj) override;
    uint32_t addRef() override;
    uint32_t release() override;
    vst3::tresult initialize(vst3::FUnknown* context) override;
    vst3::tresult terminate() override;
    // IEditController
    vst3::tresult setComponentState(vst3::IBStream* state) override;
    vst3::tresult setState(vst3::IBStream* state) override;
    vst3::tresult getState(vst3::IBStream* state) override;
    int32_t getParameterCount() override;
    vst3::tresult getParameterInfo(int32_t paramIndex, vst3::ParameterInfo* info) override;
    vst3::tresult getParamStringByValue(vst3::ParamID id, vst3::ParamValue valueNormalized,
                                        vst3::char16* string) override;
    vst3::tresult getParamValueByString(vst3::ParamID id, vst3::char16* string,
                                        vst3::ParamValue* valueNormalized) override;
    vst3::ParamValue normalizedParamToPlain(vst3::ParamID id, vst3::ParamValue valueNormalized) override;
    vst3::ParamValue plainParamToNormalized(vst3::ParamID id, vst3::ParamValue plainValue) override;
    vst3::ParamValue getParamNormalized(vst3::ParamID id) override;
    vst3::tresult setParamNormalized(vst3::ParamID id, vst3::ParamValue value) override;
    vst3::tresult setComponentHandler(vst3::IComponentHandler* handler) override;
    vst3::IPlugView* createView(const char* name) override;
    // IEditController2
    vst3::tresult setKnobMode(int32_t mode) override;
    vst3::tresult openHelp(vst3::TBool onlyCheck) override;
    vst3::tresult openAboutBox(vst3::TBool onlyCheck) override;
    // IUnitInfo: the root unit with the program list
    int32_t getUnitCount() override;
    vst3::tresult getUnitInfo(int32_t unitIndex, vst3::UnitInfo* info) override;
    int32_t getProgramListCount() override;
    vst3::tresult getProgramListInfo(int32_t listIndex, vst3::ProgramListInfo* info) override;
    vst3::tresult getProgramName(int32_t listId, int32_t programIndex, vst3::char16* name) override;
    vst3::tresult getProgramInfo(int32_t listId, int32_t programIndex, const char* attributeId,
                                 vst3::char16* attributeValue) override;
    vst3::tresult hasProgramPitchNames(int32_t listId, int32_t programIndex) override;
    vst3::tresult getProgramPitchName(int32_t listId, int32_t programIndex, int16_t midiPitch,
                                      vst3::char16* name) override;
    int32_t getSelectedUnit() override;
    vst3::tresult selectUnit(int32_t unitId) override;
    vst3::tresult getUnitByBus(int32_t type, int32_t dir, int32_t busIndex, int32_t channel,
                               int32_t* unitId) override;
    vst3::tresult setUnitProgramData(int32_t listOrUnitId, int32_t programIndex,
                                     vst3::IBStream* data) override;
    // IConnectionPoint: after each edit the state goes to the processor, which takes it while the
    // host does not process (see Vst3Processor::notify)
    vst3::tresult connect(vst3::IConnectionPoint* other) override;
    vst3::tresult disconnect(vst3::IConnectionPoint* other) override;
    vst3::tresult notify(vst3::IMessage* message) override;

    // The effect's own requests (the panel's edits, through callHost).
    int32_t onEffectRequest(int32_t action, int32_t index, float value, intptr_t data, int32_t extra);
    ZTEffect* getEffect() const { return effect; }
    // The knob mode the host asked for (a CKnobMode), or -1 for none: the panel's editor takes it.
    int32_t getKnobMode() const { return knobMode; }
    // The panel view tells when it goes.
    void viewGone(Vst3PanelView* gone);

private:
    void restart(int32_t flags);
    // Announces every parameter but edited whose value differs from before (a setting switch from
    // the panel brings the other setting's values).
    void announceChanged(const double* before, vst3::ParamID edited);
    void snapshot(double* values);
    // Sends the state (record and bypass) to the processor through the connection.
    void sendState();

    std::atomic<uint32_t> references{1};
    const Vst3ModuleInfo& module;
    const Vst3ClassEntry& entry;
    int32_t channels;
    ZTEffect* effect = nullptr;
    ZTProgramBank* bank = nullptr;
    Vst3StateReader reader;
    Vst3ParameterTable parameters;
    vst3::IComponentHandler* handler = nullptr;
    vst3::IHostApplication* application = nullptr; // makes the messages
    vst3::IConnectionPoint* peer = nullptr;
    int32_t programCount = 1;
    bool bypass = false;
    int32_t knobMode = -1;
    Vst3PanelView* panel = nullptr;
};
