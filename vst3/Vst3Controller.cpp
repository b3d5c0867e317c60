// The edit controller: its life cycle, the parameters and their texts, the messages with the
// processor and the panel (units and programs: Vst3ControllerUnits.cpp).
#include "Vst3Controller.h"

#include "TextHelpers.h"
#include "Vst3PanelView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

using namespace vst3;

namespace {

// Holds one effect, with a program bank and a parameter table built from it, behind the host's
// edit-controller calls. initialize builds these three, and terminate releases what it took. Host
// edits enter through setParamNormalized; panel edits come out of the effect through this
// callback, whose context is the controller, and reach onEffectRequest. Both paths write to the
// same effect and pass the result on with sendState, except for a program change, which only asks
// the host to read the values again.
int32_t effectCallback(void* context, int32_t action, int32_t index, float value, intptr_t data,
                       int32_t extra) {
    return context ? static_cast<Vst3Controller*>(context)->onEffectRequest(action, index, value, data, extra)
                   : 0;
}

} // namespace

// The channel count is forced into 1 to 2, so an entry with 0 gives 1 and one with 6 gives 2.
// Module and entry are kept as references and must outlive the controller.
Vst3Controller::Vst3Controller(const Vst3ModuleInfo& moduleIn, const Vst3ClassEntry& entryIn)
    : module(moduleIn), entry(entryIn), channels(std::clamp(entryIn.channels, 1, 2)) {}

Vst3Controller::~Vst3Controller() {
    // Covers a host that releases the controller without calling terminate. After an earlier
    // terminate it finds only null pointers and does nothing more.
    terminate();
}

tresult Vst3Controller::queryInterface(const char* iid, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    // Each interface is a separate base with its own address inside the object, so the cast must
    // name the one asked for. FUnknown is reached through IEditController, because a direct cast
    // would be ambiguous.
    if (sameUid(iid, iid::FUnknown) || sameUid(iid, iid::IPluginBase) || sameUid(iid, iid::IEditController))
        *obj = static_cast<IEditController*>(this);
    else if (sameUid(iid, iid::IEditController2))
        *obj = static_cast<IEditController2*>(this);
    else if (sameUid(iid, iid::IUnitInfo))
        *obj = static_cast<IUnitInfo*>(this);
    else if (sameUid(iid, iid::IConnectionPoint))
        *obj = static_cast<IConnectionPoint*>(this);
    else
        return kNoInterface;
    addRef();
    return kResultOk;
}

uint32_t Vst3Controller::addRef() {
    return references.fetch_add(1) + 1;
}

uint32_t Vst3Controller::release() {
    const uint32_t left = references.fetch_sub(1) - 1;
    // fetch_sub returns the old count, so exactly one caller sees 0 here. The result sits in a
    // local, as no member may be read after the delete.
    if (left == 0) delete this;
    return left;
}

tresult Vst3Controller::initialize(FUnknown* context) {
    // A second initialize without a terminate between is refused and leaves the running effect
    // alone.
    if (effect) return kResultFalse;
    // Hosts may answer with a null pointer and success: the pointer decides.
    void* obj = nullptr;
    // The reference gained here is given back in terminate. Without a host application the
    // controller still works, but sendState has nothing to make messages with and returns early.
    if (context &&
        context->queryInterface(reinterpret_cast<const char*>(iid::IHostApplication.bytes), &obj) ==
            kResultOk &&
        obj)
        application = static_cast<IHostApplication*>(obj);
    effect = module.makeEffect ? module.makeEffect() : nullptr;
    // Failures leave through terminate, which frees whatever was already made and sets effect back
    // to null, so a later initialize can start again.
    if (!effect || !effect->setChannelConfig(channels, channels)) {
        terminate();
        return kInternalError;
    }
    bank = new (std::nothrow) ZTProgramBank(*effect);
    if (!bank || !bank->build(ZTProgramBank::programCountFor(*effect))) {
        terminate();
        return kInternalError;
    }
    // One more than the factory presets, for "Default", but at most 16 and at most what the bank
    // holds. With 5 presets and a bank of 16 this gives 6; with 20 presets it gives 16.
    programCount = std::clamp(effect->getFactoryPresetCount() + 1, 1, std::min(16, bank->getCount()));
    parameters.build(*effect, channels, programCount);
    effect->setEditorFactory(module.editorFactory);
    // Installed after the table and the bank, because onEffectRequest looks up parameters and,
    // through snapshot, the bank's current program.
    effect->setHostCallback(this, &effectCallback);
    return kResultOk;
}

tresult Vst3Controller::terminate() {
    // The view never outlives its controller: a panel still open is closed first.
    if (panel) panel->controllerGone();
    panel = nullptr;
    setComponentHandler(nullptr);
    // disconnect accepts only the connected peer, so the member itself is passed; with none
    // connected the call changes nothing.
    disconnect(peer);
    if (application) application->release();
    application = nullptr;
    // The bank was built on a reference to the effect, so it goes first.
    delete bank;
    bank = nullptr;
    delete effect;
    effect = nullptr;
    return kResultOk;
}

void Vst3Controller::viewGone(Vst3PanelView* gone) {
    // Only the view on record clears the pointer, so a call from any other view cannot make
    // createView forget the open panel.
    if (panel == gone) panel = nullptr;
}

// ---------------------------------------------------------------------------------------------
// State

tresult Vst3Controller::setComponentState(IBStream* stream) {
    if (!effect || !stream) return kInvalidArgument;
    Vst3LoadedState loaded;
    // Reading into a local first means a bad stream changes neither the effect nor bypass. Bypass
    // is taken over only once the bank has accepted the rest.
    if (!reader.read(stream, loaded)) return kResultFalse;
    if (!Vst3StateReader::apply(loaded, *bank)) return kResultFalse;
    bypass = loaded.bypass;
    return kResultOk;
}

tresult Vst3Controller::setState(IBStream*) {
    return kResultOk; // the controller keeps nothing of its own
}

tresult Vst3Controller::getState(IBStream*) {
    return kResultOk;
}

// ---------------------------------------------------------------------------------------------
// Parameters

int32_t Vst3Controller::getParameterCount() {
    // terminate leaves the table filled, so the effect pointer decides whether there are
    // parameters to report.
    return effect ? parameters.count() : 0;
}

tresult Vst3Controller::getParameterInfo(int32_t index, ParameterInfo* info) {
    const Vst3Parameter* p = effect ? parameters.at(index) : nullptr;
    if (!p || !info) return kInvalidArgument;
    Vst3ParameterTable::fillInfo(*p, *info);
    return kResultOk;
}

tresult Vst3Controller::getParamStringByValue(ParamID id, ParamValue value, char16* string) {
    const Vst3Parameter* p = parameters.find(id);
    // NaN and infinity are turned away here, before stepOf turns the value into an index for the
    // labels.
    if (!p || !string || !effect || !std::isfinite(value)) return kResultFalse;
    char text[ZTUserParameter::kTextCapacity + 1] = {};
    const int32_t step = Vst3ParameterTable::stepOf(*p, value);
    switch (p->kind) {
    case Vst3Parameter::Program: {
        const char* name = bank->getName(step);
        copyText(text, name ? name : "", ZTUserParameter::kTextCapacity, 0, 0);
        break;
    }
    case Vst3Parameter::Bypass:
        copyText(text, p->user.labels[step], ZTUserParameter::kTextCapacity, 0, 0);
        break;
    case Vst3Parameter::Effect:
        // Stepped parameters show a fixed label; continuous ones are converted to plain units and
        // formatted by the effect. If formatting fails, the host's string is left unwritten.
        if (p->stepCount > 0)
            copyText(text, p->user.labels[step], ZTUserParameter::kTextCapacity, 0, 0);
        else if (!p->user.format(*effect, static_cast<float>(Vst3ParameterTable::toPlain(*p, value)), text,
                                 ZTUserParameter::kTextCapacity))
            return kResultFalse;
        break;
    }
    toString128(text, string);
    return kResultOk;
}

tresult Vst3Controller::getParamValueByString(ParamID id, char16* string, ParamValue* value) {
    const Vst3Parameter* p = parameters.find(id);
    if (!p || !string || !value || !effect) return kResultFalse;
    char text[256];
    fromString16(string, text, sizeof text);
    if (p->kind == Vst3Parameter::Program) {
        // Names must match exactly, including case, and the first match wins when two are alike.
        // Bank slots from programCount on are not searched.
        for (int32_t i = 0; i < programCount; ++i) {
            const char* name = bank->getName(i);
            if (name && std::strcmp(name, text) == 0) {
                *value = Vst3ParameterTable::toNormalized(*p, i);
                return kResultOk;
            }
        }
        return kResultFalse;
    }
    float plain = 0.0f;
    if (!p->user.parse(text, plain)) return kResultFalse;
    *value = Vst3ParameterTable::toNormalized(*p, plain);
    return kResultOk;
}

ParamValue Vst3Controller::normalizedParamToPlain(ParamID id, ParamValue value) {
    const Vst3Parameter* p = parameters.find(id);
    // An unknown id hands the value back unchanged, so 0.25 stays 0.25; plainParamToNormalized
    // does the same.
    return p ? Vst3ParameterTable::toPlain(*p, value) : value;
}

ParamValue Vst3Controller::plainParamToNormalized(ParamID id, ParamValue plain) {
    const Vst3Parameter* p = parameters.find(id);
    return p ? Vst3ParameterTable::toNormalized(*p, plain) : plain;
}

ParamValue Vst3Controller::getParamNormalized(ParamID id) {
    const Vst3Parameter* p = parameters.find(id);
    if (!p || !effect) return 0.0;
    switch (p->kind) {
    case Vst3Parameter::Bypass: return bypass ? 1.0 : 0.0;
    case Vst3Parameter::Program: return Vst3ParameterTable::toNormalized(*p, bank->getCurrent());
    case Vst3Parameter::Effect: break;
    }
    // Values pass through fromEffect on the way out and toEffect on the way in, so the two must
    // stay each other's inverse.
    return Vst3ParameterTable::fromEffect(*effect, *p, effect->getParameterNormalized(p->effectIndex));
}

tresult Vst3Controller::setParamNormalized(ParamID id, ParamValue value) {
    const Vst3Parameter* p = parameters.find(id);
    if (!p || !effect || !std::isfinite(value)) return kResultFalse;
    switch (p->kind) {
    case Vst3Parameter::Bypass:
        // The switch point is 0.5: 0.49 is off, 0.5 is on. Repeating the present state sends no
        // message.
        if (bypass != (value >= 0.5)) {
            bypass = value >= 0.5;
            sendState();
        }
        return kResultOk;
    case Vst3Parameter::Program: {
        const int32_t program = Vst3ParameterTable::stepOf(*p, value);
        // Choosing the current program again stops here, which spares the host a needless re-read
        // of the values.
        if (program == bank->getCurrent()) return kResultOk;
        // The processor switches programs itself when the host brings the change (keeping the
        // edits of the program left in its slot): no state goes to it from here.
        bank->select(program);
        restart(kParamValuesChanged); // the host re-reads the program's values
        return kResultOk;
    }
    case Vst3Parameter::Effect: break;
    }
    // Both values are read before the write, since the write may change them and they are compared
    // afterwards.
    const int32_t setting = effect->getCurrentSetting();
    const float before = effect->getParameterNormalized(p->effectIndex);
    effect->setParameterNormalized(p->effectIndex, Vst3ParameterTable::toEffect(*effect, *p, value), false,
                                   true);
    // The comparison uses what the effect now reports, not the value passed in, so an edit that
    // leaves the stored value as it was sends nothing.
    if (effect->getParameterNormalized(p->effectIndex) != before) sendState();
    // A switch of "Setting" brings the other setting's values: the host reads them anew.
    if (effect->getCurrentSetting() != setting) restart(kParamValuesChanged);
    return kResultOk;
}

tresult Vst3Controller::setComponentHandler(IComponentHandler* newHandler) {
    if (newHandler == handler) return kResultOk;
    // The new handler is held before the old one is let go. Null is allowed and just drops the old
    // one.
    if (newHandler) newHandler->addRef();
    if (handler) handler->release();
    handler = newHandler;
    return kResultOk;
}

void Vst3Controller::restart(int32_t flags) {
    if (handler) handler->restartComponent(flags);
}

// Fills one value per table entry, in table order; the caller's array must have room for
// parameters.count() of them.
void Vst3Controller::snapshot(double* values) {
    for (int32_t i = 0; i < parameters.count(); ++i)
        values[i] = getParamNormalized(parameters.at(i)->id);
}

void Vst3Controller::announceChanged(const double* before, vst3::ParamID edited) {
    if (!handler) return;
    for (int32_t i = 0; i < parameters.count(); ++i) {
        const Vst3Parameter* p = parameters.at(i);
        const double now = getParamNormalized(p->id);
        // If before is 0.2, 0.5, 0.7 and the values are now 0.2, 0.6, 0.7, only the second is
        // announced. The edited parameter is left out because the caller has already reported it.
        if (now != before[i] && p->kind == Vst3Parameter::Effect && p->id != edited) {
            handler->beginEdit(p->id);
            handler->performEdit(p->id, now);
            handler->endEdit(p->id);
        }
    }
}

tresult Vst3Controller::connect(IConnectionPoint* other) {
    if (!other) return kInvalidArgument;
    // There is room for one peer; another is refused until disconnect has released the first.
    if (peer) return kResultFalse;
    other->addRef();
    peer = other;
    return kResultOk;
}

tresult Vst3Controller::disconnect(IConnectionPoint* other) {
    if (!peer || other != peer) return kResultFalse;
    peer->release();
    peer = nullptr;
    return kResultOk;
}

tresult Vst3Controller::notify(IMessage*) {
    return kResultFalse; // the processor sends nothing
}

void Vst3Controller::sendState() {
    if (!peer || !application || !effect) return;
    uint8_t record[1024];
    const int32_t size = effect->writeState(record, sizeof record);
    // A record that is empty or larger than the buffer is dropped whole, and the edit stays in
    // this controller's effect.
    if (size <= 0 || size > static_cast<int32_t>(sizeof record)) return;
    void* obj = nullptr;
    char messageId[16];
    // createInstance gets a writable copy of the id, which serves as both class and interface id.
    std::memcpy(messageId, iid::IMessage.bytes, 16);
    if (application->createInstance(messageId, messageId, &obj) != kResultOk || !obj) return;
    auto* message = static_cast<IMessage*>(obj);
    message->setMessageID(kVst3StateMessage);
    if (IAttributeList* attributes = message->getAttributes()) {
        attributes->setBinary(kVst3StateRecordKey, record, static_cast<uint32_t>(size));
        attributes->setInt(kVst3StateBypassKey, bypass ? 1 : 0);
        peer->notify(message);
    }
    // Gives back the reference from createInstance, also when the message had no attribute list
    // and was not sent.
    message->release();
}

int32_t Vst3Controller::onEffectRequest(int32_t action, int32_t index, float value, intptr_t data,
                                        int32_t extra) {
    const Vst3Parameter* p = parameters.findIndex(index);
    switch (action) {
    case static_cast<int32_t>(ZTHostAction::BeginEdit):
        // The request counts as handled even when no handler is set or the index has no parameter.
        if (p && handler) handler->beginEdit(p->id);
        return 1;
    case static_cast<int32_t>(ZTHostAction::EndEdit):
        if (p && handler) handler->endEdit(p->id);
        return 1;
    case static_cast<int32_t>(ZTHostAction::SetParameter): {
        if (!p) return 0;
        double before[Vst3ParameterTable::kMaxParameters];
        // Must come before the write: announceChanged finds the changed values by comparing with
        // these.
        snapshot(before);
        const int32_t setting = effect->getCurrentSetting();
        effect->setParameterNormalized(index, value, false, true);
        // The peer gets the new state before the host hears of the edit. The host is then given
        // the value read back from the effect, not the raw one requested.
        sendState();
        if (handler) handler->performEdit(p->id, getParamNormalized(p->id));
        // The switch of "Setting" changed the others: every one of them is announced, after it.
        if (effect->getCurrentSetting() != setting) announceChanged(before, p->id);
        return 1;
    }
    case static_cast<int32_t>(ZTHostAction::Idle):
    case static_cast<int32_t>(ZTHostAction::GestureBegin):
    case static_cast<int32_t>(ZTHostAction::GestureEnd):
    case static_cast<int32_t>(ZTHostAction::ParameterValueChanged): return 0;
    default: return effect && effect->handleHostAction(action, index, value, data, extra) ? 1 : 0;
    }
}

IPlugView* Vst3Controller::createView(const char* name) {
    // A null name is accepted as a request for the editor; any other view type is refused.
    if (!effect || !module.editorFactory || (name && std::strcmp(name, kEditorViewType) != 0)) return nullptr;
    if (panel) return nullptr; // one panel per instance
    // The pointer is kept without taking a reference, so viewGone has to clear it. If create
    // returns null, a later call may try again.
    panel = Vst3PanelView::create(*this);
    return panel;
}

// The host's knob modes are the kit's (circular, relative circular, linear).
tresult Vst3Controller::setKnobMode(int32_t mode) {
    if (mode < 0 || mode > 2) return kResultFalse;
    knobMode = mode;
    // An open panel is told at once; one opened later can read the mode through getKnobMode.
    if (panel) panel->knobModeChanged();
    return kResultTrue;
}

tresult Vst3Controller::openHelp(TBool) {
    return kResultFalse;
}

tresult Vst3Controller::openAboutBox(TBool) {
    return kResultFalse;
}
