// The frame redraws by area: everything touching the area is drawn again in view order over the
// background, then the modal view on top, and the area is presented. The panel is small enough that
// this costs less than tracking which view covers which.
#include "CFrame.h"

#include "PluginGUIEditor.h"

#include <algorithm>
#include <string_view>

namespace {
// The off-screen port covers both a null parent and a native port that could not be made, so the
// result is never null.
std::unique_ptr<kit::FramePort> makePort(void* parentWindow, const CRect& size) {
    std::unique_ptr<kit::FramePort> port;
    if (parentWindow) port = kit::createNativeFramePort(parentWindow, size.width(), size.height());
    if (!port) port = std::make_unique<kit::OffscreenFramePort>(size.width(), size.height());
    return port;
}
} // namespace

CFrame::CFrame(const CRect& r, void* parentWindow, VSTGUIEditorInterface* e)
    : CFrame(r, makePort(parentWindow, r), e) {}

CFrame::CFrame(const CRect& r, std::unique_ptr<kit::FramePort> p, VSTGUIEditorInterface* e)
    : CView(r), port(std::move(p)), editor(e) {
    // idle, setSize and the destructor use the port without a null check, so a null argument is
    // replaced here.
    if (!port) port = std::make_unique<kit::OffscreenFramePort>(r.width(), r.height());
    port->setClient(this);
    makeImage();
    invalidate(size);
}

CFrame::~CFrame() {
    // Detached first because the port outlives this body: an event delivered while the views are
    // being released would reach a half torn down frame.
    port->setClient(nullptr);
    setModalView(nullptr);
    focusView = nullptr; // no looseFocus: a listener may already be on its way out
    mouseDownView = nullptr;
    // The list is emptied before any view is called, so a view that asks the frame from removed()
    // finds no children. Each forget gives back the reference addView took over.
    std::vector<CView*> owned;
    owned.swap(views);
    for (CView* v : owned) {
        v->removed(this);
        v->forget();
    }
}

void CFrame::makeImage() {
    // The picture keeps at least one pixel each way: a frame 0 wide and 40 high gets a picture of
    // 1 by 40.
    image = kit::PixelBuffer(std::max(1, size.width()), std::max(1, size.height()));
}

bool CFrame::addView(CView* view) {
    // A duplicate is refused because one entry stands for one reference. On false the caller still
    // owns its reference.
    if (!view || isChild(view)) return false;
    views.push_back(view);
    view->attached(this);
    view->setDirty(true);
    return true;
}

// Takes the view off the list, then clears the focus and drag pointers, so neither is left behind
// when forget may destroy it. Giving up the focus can run a listener (a text edit ends its entry),
// and this happens while the view is still attached. With withForget false the reference passes
// back to the caller.
bool CFrame::removeView(CView* view, bool withForget) {
    auto it = std::find(views.begin(), views.end(), view);
    if (it == views.end()) return false;
    views.erase(it);
    if (focusView == view) setFocusView(nullptr);
    if (mouseDownView == view) mouseDownView = nullptr;
    invalidate(view->getViewSize());
    view->removed(this);
    if (withForget) view->forget();
    return true;
}

bool CFrame::isChild(CView* view) const {
    return std::find(views.begin(), views.end(), view) != views.end();
}

CView* CFrame::getView(int32_t index) const {
    return index >= 0 && index < getNbViews() ? views[static_cast<size_t>(index)] : nullptr;
}

bool CFrame::setModalView(CView* view) {
    if (view && modalView) return false;
    if (!view) {
        if (modalView) {
            // modalView is cleared before the callbacks, so a listener run by the focus change
            // already finds no modal view set. old is used up to the end, which is why its
            // reference is released last.
            CView* old = modalView;
            modalView = nullptr;
            if (mouseDownView == old) mouseDownView = nullptr;
            if (focusView == old) setFocusView(nullptr);
            invalidate(old->getViewSize());
            old->removed(this);
            old->forget();
        }
        return true;
    }
    modalView = view;
    // Unlike addView, this adds a reference of the frame's own; the caller keeps its one and has
    // to release it.
    view->remember();
    view->attached(this);
    view->setDirty(true);
    invalidate(view->getViewSize());
    return true;
}

void CFrame::setFocusView(CView* view) {
    if (view == focusView) return;
    CView* old = focusView;
    // The new focus is stored before the old view is told, so a text edit ending its entry sees
    // that it no longer holds the focus and does not clear it. Its listener may move the focus
    // again; the test below then skips a takeFocus that is out of date.
    focusView = view;
    if (old) old->looseFocus();
    if (view && focusView == view) view->takeFocus();
}

CView* CFrame::viewAt(const CPoint& where) const {
    // Walks backwards because the view added last lies on top.
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        CView* v = *it;
        if (v->isVisible() && v->getMouseEnabled() && v->hitTest(where)) return v;
    }
    return nullptr;
}

CMouseEventResult CFrame::onMouseDown(CPoint& where, const int32_t& buttons) {
    // Another button pressed while a view drags: the drag's gesture stays the only one open (the
    // next release ends it, also one whose own release never came).
    if (mouseDownView) return kMouseEventNotHandled;
    if (modalView) {
        CView* v = modalView;
        if (!v->isVisible() || !v->getMouseEnabled() || !v->hitTest(where)) return kMouseEventNotHandled;
        v->remember(); // the view may close itself
        CMouseEventResult result = v->onMouseDown(where, buttons);
        // A view that closed itself during the click is no longer the modal view and must not
        // become the drag target.
        if (result == kMouseEventHandled && modalView == v) mouseDownView = v;
        v->forget();
        return result;
    }
    // Views hit by the point, topmost first; a view that does not take the click passes it on.
    std::vector<CView*> hits;
    for (auto it = views.rbegin(); it != views.rend(); ++it)
        if ((*it)->isVisible() && (*it)->getMouseEnabled() && (*it)->hitTest(where)) hits.push_back(*it);
    if (focusView && (hits.empty() || hits.front() != focusView))
        setFocusView(nullptr); // a click elsewhere ends a text entry
    for (CView* v : hits) {
        // The focus change or an earlier handler may have removed this view. isChild only compares
        // pointers, so the stale entry is skipped without touching the view.
        if (!isChild(v)) continue;
        CMouseEventResult result = v->onMouseDown(where, buttons);
        if (result == kMouseEventNotImplemented || result == kMouseEventNotHandled) continue;
        // Any other taken result, such as the one CTextEdit returns, ends the search too but
        // starts no tracking of moves and release.
        if (result == kMouseEventHandled && isChild(v)) mouseDownView = v;
        return result;
    }
    return kMouseEventNotHandled;
}

CMouseEventResult CFrame::onMouseUp(CPoint& where, const int32_t& buttons) {
    CView* v = mouseDownView;
    // Cleared before the call, so the drag is already over for anything the handler does.
    mouseDownView = nullptr;
    if (!v) return kMouseEventNotHandled;
    return v->onMouseUp(where, buttons);
}

CMouseEventResult CFrame::onMouseMoved(CPoint& where, const int32_t& buttons) {
    if (!mouseDownView) return kMouseEventNotHandled;
    return mouseDownView->onMouseMoved(where, buttons);
}

bool CFrame::onWheel(const CPoint& where, const float& distance, const int32_t& buttons) {
    // While a view tracks a drag its gesture is open: a wheel gesture on top would end it early.
    // (A drag whose release never came is over once the left button is up.)
    if (mouseDownView && (buttons & kLButton)) return false;
    // With a modal view set, a wheel turn outside it is dropped instead of reaching the views
    // below.
    if (modalView) {
        if (modalView->isVisible() && modalView->getMouseEnabled() && modalView->hitTest(where))
            return modalView->onWheel(where, distance, buttons);
        return false;
    }
    CView* v = viewAt(where);
    return v ? v->onWheel(where, distance, buttons) : false;
}

int32_t CFrame::onKeyDown(const CKeyCode& key) {
    if (focusView) {
        int32_t result = focusView->onKeyDown(key);
        // Only a positive result counts as taken; after 0 or -1 the modal view gets the key.
        if (result > 0) return result;
    }
    if (modalView) return modalView->onKeyDown(key);
    return -1;
}

int32_t CFrame::onKeyUp(const CKeyCode& key) {
    if (focusView) {
        int32_t result = focusView->onKeyUp(key);
        if (result > 0) return result;
    }
    if (modalView) return modalView->onKeyUp(key);
    return -1;
}

void CFrame::invalidate(const CRect& area) {
    CRect r = area;
    // Clipped in frame coordinates, which start at 0,0: in a frame 200 wide, an area from 150 to
    // 250 becomes 150 to 200.
    r.bound(CRect(0, 0, size.width(), size.height()));
    invalidArea.unite(r);
}

void CFrame::idle() {
    // Events come first, so what they change is drawn in this same pass.
    port->pumpEvents(0);
    CRect area = invalidArea;
    for (CView* v : views)
        if (v->isVisible() && v->isDirty()) area.unite(v->getViewSize());
    if (modalView && modalView->isDirty()) area.unite(modalView->getViewSize());
    area.bound(CRect(0, 0, size.width(), size.height()));
    // Reset before drawing, so an invalidate made from a view's draw is kept for the next idle.
    invalidArea = CRect();
    if (area.isEmpty()) return;
    CDrawContext* context = createDrawContext();
    drawRect(context, area);
    context->forget();
}

void CFrame::drawRect(CDrawContext* context, const CRect& region) {
    if (!context) return;
    CRect area = region;
    const CRect bounds(0, 0, size.width(), size.height());
    area.bound(bounds);
    if (area.isEmpty()) return;
    // The background is drawn at the full bounds to keep the bitmap in place; this clip limits the
    // pixels that change.
    context->setClipRect(area);
    if (background)
        background->draw(context, bounds);
    else {
        context->setFillColor(kBlackCColor);
        context->fillRect(area);
    }
    auto drawView = [&](CView* v) {
        // Each view paints only where it meets the area: a view from 10 to 60 and an area from 40
        // to 100 give a clip from 40 to 60. Views outside the area are not drawn.
        CRect clip = v->getViewSize();
        clip.bound(area);
        if (clip.isEmpty()) return;
        context->setClipRect(clip);
        v->draw(context);
    };
    for (CView* v : views)
        if (v->isVisible()) drawView(v);
    if (modalView && modalView->isVisible()) drawView(modalView);
    context->resetClipRect();
    context->flush();
    port->present(image.view(), area);
    dirty = false;
}

void CFrame::draw(CDrawContext* context) {
    drawRect(context, size);
}

// Presents the picture as it stands and draws no view; whatever is dirty waits for the next idle.
void CFrame::portExposed(const CRect& area) {
    CRect r = area;
    r.bound(CRect(0, 0, size.width(), size.height()));
    if (!r.isEmpty()) port->present(image.view(), r);
}

bool CFrame::getCurrentMouseLocation(CPoint& where) const {
    int32_t buttons = 0;
    return port->queryPointer(where, buttons);
}

int32_t CFrame::getCurrentMouseButtons() const {
    CPoint where;
    int32_t buttons = 0;
    port->queryPointer(where, buttons);
    return buttons;
}

bool CFrame::setSize(int32_t width, int32_t height, bool resizeParents) {
    if (width <= 0 || height <= 0) return false;
    size.right = size.left + width;
    size.bottom = size.top + height;
    // The picture is replaced and fully invalidated before the window changes, so an expose during
    // the resize is served from a picture of the new size.
    makeImage();
    invalidate(CRect(0, 0, width, height));
    return port->resizeWindow(width, height, resizeParents);
}

void CFrame::beginEdit(int32_t tag) {
    if (editor) editor->beginEdit(tag);
}

void CFrame::endEdit(int32_t tag) {
    if (editor) editor->endEdit(tag);
}

CDrawContext* CFrame::createDrawContext() const {
    return new CDrawContext(image.view());
}

bool CFrame::isTypeOf(const char* className) const {
    return (className && std::string_view(className) == "CFrame") || CView::isTypeOf(className);
}
