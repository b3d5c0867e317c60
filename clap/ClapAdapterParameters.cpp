// The CLAP adapter's parameters: the host's queries and texts, flush, the events and records the
// owner of the parameters applies, the reports of the panel's gestures and values, and the effect's
// own requests.
#include "ClapAdapter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Parameters

uint32_t ClapAdapter::parameterCount() {
    TZM_CLAP_MAIN_THREAD("params.count", 0);
    return parameters.count();
}

bool ClapAdapter::parameterInfo(uint32_t index, clap_param_info* info) {
    TZM_CLAP_MAIN_THREAD("params.get_info", false);
    const ClapParameter* p = parameters.at(index);
    // The table answers an index it does not have with null, and the host then gets false with its
    // record untouched.
    if (!p || !info) return false;
    ClapParameterTable::fillInfo(*p, *info);
    return true;
}

bool ClapAdapter::parameterValue(clap_id id, double* value) {
    TZM_CLAP_MAIN_THREAD("params.get_value", false);
    const ClapParameter* p = parameters.find(id);
    if (!p || !value) return false;
    // A negative effectIndex marks the bypass, which the adapter keeps itself and reports as 1 or
    // 0. The other values come from mainView, so the host reads back a change made while active
    // even before the audio side has taken it.
    if (p->effectIndex < 0)
        *value = mainBypass() ? 1.0 : 0.0;
    else
        *value = p->user.toUser(mainView().getParameterNormalized(p->effectIndex));
    return true;
}

bool ClapAdapter::valueToText(clap_id id, double value, char* buffer, uint32_t capacity) {
    TZM_CLAP_MAIN_THREAD("params.value_to_text", false);
    const ClapParameter* p = parameters.find(id);
    return p && ClapParameterTable::format(*effect, *p, value, buffer, capacity);
}

bool ClapAdapter::textToValue(clap_id id, const char* text, double* value) {
    TZM_CLAP_MAIN_THREAD("params.text_to_value", false);
    const ClapParameter* p = parameters.find(id);
    double parsed = 0.0;
    // The text is parsed into a local, so the host's value stays as it was when the text is
    // refused.
    if (!p || !value || !ClapParameterTable::parse(*effect, *p, text, parsed)) return false;
    *value = parsed;
    return true;
}

void ClapAdapter::flush(const clap_input_events* in, const clap_output_events* out) {
    // The thread that may flush changes with the activation, because flush writes the effect's
    // parameters and must run on the thread that owns them.
    if (active ? !isAudioThread() : !isMainThread()) return hostMisbehaving("params.flush");
    if (!effect) return;
    // The main thread's changes came before this call: the host's events are newer and win.
    if (active) takeMainChanges();
    // A missing list, or one without a size function, counts as empty, so get is not reached
    // through a null list.
    const uint32_t count = in && in->size ? in->size(in) : 0;
    for (uint32_t i = 0; i < count; ++i)
        applyEvent(in->get(in, i));
    // Comes after the events, so a reported value is the one the effect holds at the end of this
    // call.
    report(out);
    if (active) askForCallback();
    // While inactive this already is the main thread, so the rescan can run directly instead of
    // through request_callback.
    if (!active) mainTick();
}

void ClapAdapter::applyNormalized(ZTEffect& target, int32_t index, float normalized) {
    // Read before the write, because the comparison below needs the setting from before the
    // change. A change on the view does not raise the flag; only one that reaches the effect does.
    const int32_t setting = target.getCurrentSetting();
    target.setParameterNormalized(index, normalized, false, true);
    // A switch of "Setting" moves every other parameter to the other setting's values.
    if (&target == effect && target.getCurrentSetting() != setting) valuesChanged.store(true);
}

void ClapAdapter::setBypass(bool on) {
    // exchange returns the old value, so the effect hears only of real changes: on followed by on
    // calls setBypass once.
    if (bypass.exchange(on) != on) effect->setBypass(on);
}

void ClapAdapter::applyValue(const ClapParameter& p, double value) {
    // A NaN or an infinity from the host is dropped here, before it can reach the effect's
    // parameters.
    if (!std::isfinite(value)) return;
    // The bypass is a switch sent as a number: 0.5 and above is on, 0.49 is off.
    if (p.effectIndex < 0) return setBypass(value >= 0.5);
    applyNormalized(*effect, p.effectIndex, p.user.toNormalized(static_cast<float>(value)));
}

void ClapAdapter::applyEvent(const clap_event_header* event) {
    // Type numbers have their meaning only within an event space, so an event from another space
    // is skipped before its type is read.
    if (!event || event->space_id != CLAP_CORE_EVENT_SPACE_ID) return;
    // The size test is what permits the cast below: a shorter event would be read past its end.
    if (event->type != CLAP_EVENT_PARAM_VALUE || event->size < sizeof(clap_event_param_value)) return;
    const auto* change = reinterpret_cast<const clap_event_param_value*>(event);
    // An id the table does not know is ignored without an error.
    if (const ClapParameter* p = parameters.find(change->param_id)) applyValue(*p, change->value);
}

// The owner applies a complete record: the effect's values, and the bypass where the record has it.
void ClapAdapter::applyRecord(const uint8_t* data, int32_t size) {
    effect->readState(data, size, false);
    const int32_t bypassed = clapstate::bypassOf(data, size);
    // A negative answer means that the record holds no bypass, and the current one then stays. 0
    // turns it off and 1 turns it on.
    if (bypassed >= 0) setBypass(bypassed == 1);
}

void ClapAdapter::pushReport(const clap_output_events* out, uint16_t type, int32_t index) {
    const ClapParameter* p = parameters.findIndex(index);
    if (!p || !out || !out->try_push) return;
    if (type == CLAP_EVENT_PARAM_VALUE) {
        clap_event_param_value e{};
        // The fields are size, time, space, type and flags. Time 0 places the report at the start
        // of the block.
        e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, type, 0};
        e.param_id = p->id;
        // The four -1 values mean that the change is not tied to a note, port, channel or key, but
        // holds for the whole plug-in.
        e.note_id = -1;
        e.port_index = -1;
        e.channel = -1;
        e.key = -1;
        // The value is read from the effect now, not carried in the report. If edits to 0.2 and
        // then 0.7 were both applied before this call, both reports say what 0.7 is in user units.
        e.value = p->user.toUser(effect->getParameterNormalized(index));
        out->try_push(out, &e.header);
    } else {
        clap_event_param_gesture e{};
        e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, type, 0};
        e.param_id = p->id;
        out->try_push(out, &e.header);
    }
}

void ClapAdapter::report(const clap_output_events* out) {
    // Without a place to report to, the reports wait for the next call that has one.
    if (!out || !out->try_push) return;
    // The serial of the newest change taken goes along because pushReport reads from the effect,
    // which holds the main thread's changes only up to that one. Relaxed order is enough, as the
    // owner that runs this also writes taken.
    reports.drain(taken.load(std::memory_order_relaxed), [&](ClapReports::Kind kind, int32_t index) {
        const uint16_t type = kind == ClapReports::Begin   ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                              : kind == ClapReports::Value ? CLAP_EVENT_PARAM_VALUE
                                                           : CLAP_EVENT_PARAM_GESTURE_END;
        pushReport(out, type, index);
    });
}

int32_t ClapAdapter::onEffectRequest(int32_t action, int32_t index, float value, intptr_t data,
                                     int32_t extra) {
    // The result is 1 for a request dealt with and 0 for one that is not. The three edit requests
    // go through submitEdit in the order they come, so a gesture's begin, values and end keep
    // their sequence; begin and end carry no value, hence the 0.0f.
    switch (action) {
    case static_cast<int32_t>(ZTHostAction::BeginEdit): submitEdit(ClapReports::Begin, index, 0.0f); return 1;
    case static_cast<int32_t>(ZTHostAction::SetParameter):
        submitEdit(ClapReports::Value, index, value);
        return 1;
    case static_cast<int32_t>(ZTHostAction::EndEdit): submitEdit(ClapReports::End, index, 0.0f); return 1;
    case static_cast<int32_t>(ZTHostAction::Idle): return 0;
    case static_cast<int32_t>(ZTHostAction::GestureBegin):
    case static_cast<int32_t>(ZTHostAction::GestureEnd):
    case static_cast<int32_t>(ZTHostAction::ParameterValueChanged): return 0;
    // What the adapter does not know is offered to the effect itself, and its answer becomes the
    // result.
    default: return effect->handleHostAction(action, index, value, data, extra) ? 1 : 0;
    }
}
