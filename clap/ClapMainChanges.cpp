// The main thread's changes of the effect's parameters (the panel's edits, state and preset loads)
// and their way to the thread that owns the parameters. While inactive they are made on the effect
// itself. While active they are made on the view first, a second effect that the main thread reads
// (the panel, get_value, state.save) until the audio side has taken every one of them, whether or
// not the host processes meanwhile; they then travel as edits through the queue, or as the view's
// whole record through the triple buffer: a load, or an edit that finds the queue full, which so
// never loses the newest value of any parameter. Once a record is published, nothing is queued until
// the audio side has taken it, so every queued edit is older than any record not yet taken, and the
// audio side takes the queue in order first and the newest record last.
#include "ClapAdapter.h"

#include <cstring>

namespace {

// a comes after b (serials wrap at 2^32).
bool after(uint32_t a, uint32_t b) {
    return static_cast<int32_t>(a - b) > 0;
}

} // namespace

bool ClapAdapter::changesPending() const {
    return active && submitted != taken.load(std::memory_order_acquire);
}

ZTEffect& ClapAdapter::mainView() {
    return changesPending() ? *view : *effect;
}

bool ClapAdapter::mainBypass() const {
    return changesPending() ? viewBypass : bypass.load();
}

ZTEffect* ClapAdapter::pendingView() {
    return changesPending() ? view : nullptr;
}

ZTEffect& ClapAdapter::deferredView() {
    if (!changesPending()) {
        // The audio side has taken everything: the view starts again from the effect as it is.
        uint8_t record[kMaxStateBytes];
        const int32_t size = effect->writeState(record, kMaxStateBytes);
        if (size > 0 && size <= kMaxStateBytes) view->readState(record, size, false);
        viewBypass = bypass.load();
    }
    return *view;
}

void ClapAdapter::publishView() {
    StateSlot& slot = records->back();
    slot.size = clapstate::write(*view, viewBypass, slot.bytes, kMaxStateBytes);
    slot.serial = submitted;
    records->publish();
    published = submitted;
    recordMode = true;
}

void ClapAdapter::requestFlush() {
    if (!processing.load() && hostParams && hostParams->request_flush) hostParams->request_flush(host);
}

void ClapAdapter::submitEdit(ClapReports::Kind kind, int32_t index, float normalized) {
    TZM_CLAP_MAIN_THREAD("the panel");
    if (!effect || index < 0 || index >= effect->getParameterCount()) return;
    if (kind == ClapReports::Begin) {
        reports.begin(index);
    } else if (kind == ClapReports::End) {
        reports.end(index);
    } else if (!active) {
        // The main thread owns the parameters: applied at once, reported at the host's next flush.
        applyNormalized(*effect, index, normalized);
        reports.value(index, submitted);
    } else {
        ZTEffect& target = deferredView();
        const int32_t setting = target.getCurrentSetting();
        applyNormalized(target, index, normalized);
        ++submitted;
        if (recordMode && published == taken.load(std::memory_order_acquire)) recordMode = false;
        ClapEdit edit;
        edit.index = index;
        edit.normalized = normalized;
        edit.serial = submitted;
        if (recordMode || !edits.push(edit)) publishView();
        reports.value(index, submitted);
        // The host reads the other setting's values from the view right away.
        if (target.getCurrentSetting() != setting) rescanValues();
    }
    requestFlush();
    if (!active) mainTick();
}

bool ClapAdapter::applyStateRecord(const uint8_t* data, int32_t size) {
    // Whatever the effect's reader takes loads (the older records without magic, records of other
    // parameter sets); what it refuses changes nothing. The bypass comes from a complete record only.
    if (!effect || !effect->acceptsState(data, size)) return false;
    if (!active) {
        applyRecord(data, size);
    } else {
        deferredView().readState(data, size, false);
        const int32_t bypassed = clapstate::bypassOf(data, size);
        if (bypassed >= 0) viewBypass = bypassed == 1;
        ++submitted;
        publishView();
        requestFlush();
    }
    rescanValues();
    return true;
}

void ClapAdapter::takeMainChanges() {
    const StateSlot& slot = records->read();
    uint32_t newest = taken.load(std::memory_order_relaxed);
    ClapEdit edit;
    while (edits.pop(edit)) {
        // An edit older than a record already taken is part of that record.
        if (recordTaken != 0 && !after(edit.serial, recordTaken)) continue;
        applyNormalized(*effect, edit.index, edit.normalized);
        newest = edit.serial;
    }
    if (slot.size > 0 && slot.serial != recordTaken) {
        applyRecord(slot.bytes, slot.size);
        recordTaken = slot.serial;
        if (after(slot.serial, newest)) newest = slot.serial;
    }
    taken.store(newest, std::memory_order_release);
}
