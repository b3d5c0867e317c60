// The framework's editor: construction, the process-wide bitmap cache, the edit gestures and host
// requests, the window and idle calls, and the frame it owns.
#include "ZTEditor.h"

#include "CZTControls.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace {

// One decoded copy of each bitmap for the whole process; the cache holds one reference on each.
// Never destroyed, so that an effect going away during static destruction still finds it.
std::map<CResourceDescription, CBitmap*>& bitmapCache() {
    static auto* cache = new std::map<CResourceDescription, CBitmap*>;
    return *cache;
}
// Hosts may create and delete instances on different threads at once (the panel takes its
// background bitmap in its constructor), so the cache is guarded. Never taken on the audio thread.
std::mutex& bitmapCacheMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

constexpr uint32_t kRefreshMs = 20; // at most one refresh pass per this many ms

int32_t action(ZTHostAction a) {
    return static_cast<int32_t>(a);
}

} // namespace

ZTEditor::ZTEditor(ZTEffect* e) : effect(e), parameterCount(e ? std::max(0, e->getParameterCount()) : 0) {
    highlightStates = new int32_t[static_cast<size_t>(parameterCount) + 1]();
    setLastEffectDestroyedHook(&ZTEditor::purgeBitmapCache);
}

ZTEditor::~ZTEditor() {
    delete[] highlightStates;
    highlightStates = nullptr;
    controls.clear();
    if (frame) { // released here, while the listener of its controls is still whole
        CFrame* f = frame;
        frame = nullptr;
        f->forget();
    }
}

void ZTEditor::purgeBitmapCache() {
    std::lock_guard<std::mutex> lock(bitmapCacheMutex());
    auto& cache = bitmapCache();
    for (auto& entry : cache)
        entry.second->forget();
    cache.clear();
}

size_t ZTEditor::bitmapCacheSize() {
    std::lock_guard<std::mutex> lock(bitmapCacheMutex());
    return bitmapCache().size();
}

void ZTEditor::doIdleStuff() {
    if (!sendHostRequest(action(ZTHostAction::Idle), 0, 0.0f, 0, 0)) {
        processPendingMessage();
        pacedIdle();
    }
}

int32_t ZTEditor::getKnobMode() const {
    return knobMode;
}

bool ZTEditor::isFocusOutsideGestures() const {
    CView* focus = frame ? frame->getFocusView() : nullptr;
    if (!focus) return false;
    if (dynamic_cast<CTextEdit*>(focus)) return true;
    auto* extended = dynamic_cast<CZTExtendedControl*>(focus);
    return extended && extended->isWheelEditing();
}

void ZTEditor::beginEdit(int32_t tag) {
    if (!isParameterTag(tag)) return;
    const int32_t index = tag & kTagIndexMask;
    editingIndex = index;
    sendHostRequest(action(ZTHostAction::BeginEdit), index, 0.0f, 0, 0);
    if (frame && !isFocusOutsideGestures() && effect) effect->beginGesture(index, true);
}

void ZTEditor::endEdit(int32_t tag) {
    if (!isParameterTag(tag) || (tag & kTagIndexMask) != editingIndex) return;
    const int32_t index = editingIndex;
    if (frame && !isFocusOutsideGestures() && effect) effect->endGesture(index, true);
    sendHostRequest(action(ZTHostAction::EndEdit), index, 0.0f, 0, 0);
    editingIndex = -1;
}

void ZTEditor::setParameter(int32_t, float) {}

bool ZTEditor::getRect(CRect& r) {
    r = rect;
    return true;
}

bool ZTEditor::open(void* parentWindow) {
    lastChangeCount = -1;
    lastIdleTick = getTicks();
    systemWindow = parentWindow;
    return true;
}

void ZTEditor::close() {
    // A window closed in the middle of a drag still ends the host's edit and the effect's gesture,
    // so the host does not keep the parameter in its touched state.
    if (editingIndex >= 0) endEdit(static_cast<int32_t>(editingIndex));
    clearControls();
    lastTouchedControl = nullptr; // its view goes with the frame
    if (frame) {
        CFrame* f = frame;
        frame = nullptr;
        f->forget();
    }
    systemWindow = nullptr;
}

void ZTEditor::idle() {
    const uint32_t now = getTicks();
    if (now - lastIdleTick > kRefreshMs) {
        lastIdleTick = now;
        updateControls();
        processPendingMessage();
    }
    if (frame) frame->idle();
}

void ZTEditor::draw(const CRect* area) {
    PluginGUIEditor::draw(area);
}

bool ZTEditor::setKnobMode(int32_t mode) {
    return PluginGUIEditor::setKnobMode(mode);
}

CBitmap* ZTEditor::getBitmap(const CResourceDescription& description) {
    std::lock_guard<std::mutex> lock(bitmapCacheMutex());
    auto& cache = bitmapCache();
    auto it = cache.find(description);
    if (it != cache.end()) {
        it->second->remember();
        return it->second;
    }
    auto* bitmap = new CBitmap(description);
    bitmap->remember(); // the cache's reference; the creation reference is the caller's
    cache.emplace(description, bitmap);
    return bitmap;
}

bool ZTEditor::onKeyDown(const CKeyCode& key) {
    return PluginGUIEditor::onKeyDown(key);
}
bool ZTEditor::onKeyUp(const CKeyCode& key) {
    return PluginGUIEditor::onKeyUp(key);
}
bool ZTEditor::onWheel(float distance) {
    return PluginGUIEditor::onWheel(distance);
}

void ZTEditor::setRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    rect = CRect(left, top, right, bottom);
}

void ZTEditor::setHostRequestHandler(intptr_t userData, ZTHostRequestHandler handler) {
    hostRequestUserData = userData;
    hostRequestHandler = handler;
}

bool ZTEditor::sendHostRequest(int32_t hostAction, int32_t index, float value, intptr_t pointer,
                               int32_t extra) {
    if (hostRequestHandler &&
        hostRequestHandler(hostRequestUserData, hostAction, index, value, pointer, extra))
        return true;
    return effect && effect->callHost(hostAction, index, value, pointer, extra) != 0;
}

void ZTEditor::setFrame(CFrame* newFrame) {
    if (frame && frame != newFrame) frame->forget();
    frame = newFrame;
}
