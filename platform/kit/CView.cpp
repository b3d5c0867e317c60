/*
 * Supplies the default behaviour of views and controls: a view paints its background, declines
 * input and reports its rectangle to the frame it is attached to. A change marks the view dirty or
 * calls invalid(), and the frame's idle later calls draw, which ends with setDirty(false).
 * Controls extend that flag with a comparison of the value and the one last drawn. Outside a
 * frame, invalid() does nothing.
 */
#include "CView.h"

#include "CFrame.h"
#include "PluginGUIEditor.h"

#include <cstring>

CView::CView(const CRect& r) : size(r) {}

// The copy takes its own bitmap reference but not the frame or dirty flag, so it starts unattached
// and dirty.
CView::CView(const CView& other)
    : CBaseObject(other), size(other.size), background(other.background), mouseEnabled(other.mouseEnabled),
      visible(other.visible), transparent(other.transparent) {
    if (background) background->remember();
}

CView::~CView() {
    if (background) background->forget();
}

void CView::draw(CDrawContext* context) {
    if (background) {
        if (transparent)
            background->drawTransparent(context, size);
        else
            background->draw(context, size);
    }
    setDirty(false);
}

CMouseEventResult CView::onMouseDown(CPoint&, const int32_t&) {
    return kMouseEventNotImplemented;
}
CMouseEventResult CView::onMouseUp(CPoint&, const int32_t&) {
    return kMouseEventNotImplemented;
}
CMouseEventResult CView::onMouseMoved(CPoint&, const int32_t&) {
    return kMouseEventNotImplemented;
}
bool CView::onWheel(const CPoint&, const float&, const int32_t&) {
    return false;
}
int32_t CView::onKeyDown(const CKeyCode&) {
    return -1;
}
int32_t CView::onKeyUp(const CKeyCode&) {
    return -1;
}

void CView::invalid() {
    if (frame) frame->invalidate(size);
}

void CView::attached(CFrame* parent) {
    frame = parent;
}
void CView::removed(CFrame*) {
    frame = nullptr;
}

bool CView::isTypeOf(const char* className) const {
    return className && std::strcmp(className, "CView") == 0;
}

void CView::setViewSize(const CRect& rect, bool invalidate) {
    // Called with the old rectangle and again with the new one, so the place the view leaves is
    // repainted too.
    if (invalidate) invalid();
    size = rect;
    if (invalidate) {
        setDirty(true);
        invalid();
    }
}

void CView::setVisible(bool state) {
    if (visible == state) return;
    visible = state;
    setDirty(true);
    // Needed when hiding: idle skips the dirty flag of invisible views, so only the invalidated
    // area gets the view painted over.
    invalid();
}

void CView::setBackground(CBitmap* bitmap) {
    // Taken before the release, so setting the same bitmap again cannot destroy it.
    if (bitmap) bitmap->remember();
    if (background) background->forget();
    background = bitmap;
    setDirty(true);
}

VSTGUIEditorInterface* CView::getEditor() const {
    return frame ? frame->getFrameEditor() : nullptr;
}

CControl::CControl(const CRect& r, CControlListener* l, int32_t t, CBitmap* bitmap)
    : CView(r), listener(l), tag(t) {
    if (bitmap) setBackground(bitmap);
}

void CControl::bounceValue() {
    if (value > vmax)
        value = vmax;
    else if (value < vmin)
        value = vmin;
}

void CControl::beginEdit() {
    if (frame) {
        // Moving the focus first ends another view's text entry before this gesture opens.
        frame->setFocusView(this);
        frame->beginEdit(tag);
    }
    if (listener) listener->controlBeginEdit(this);
}

void CControl::endEdit() {
    if (frame) frame->endEdit(tag);
    if (listener) listener->controlEndEdit(this);
}

bool CControl::isDirty() const {
    // oldValue starts as NaN, which differs from every value, so a new control is dirty until
    // drawn.
    return dirty || value != oldValue;
}

void CControl::setDirty(bool state) {
    dirty = state;
    if (!state) oldValue = value;
}

bool CControl::isTypeOf(const char* className) const {
    return (className && std::strcmp(className, "CControl") == 0) || CView::isTypeOf(className);
}
