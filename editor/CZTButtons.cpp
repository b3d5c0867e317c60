// The framework's buttons: the on/off button and the button of several states, each with the
// framework's focus, highlight and context click (declared in CZTControls.h).
#include "CZTControls.h"

#include "ControlHelpers.h"

#include <algorithm>
#include <cstring>

namespace {
// Asks the listener whether a context action takes the click.
bool clickTaken(CControl* control, int32_t buttons) {
    // Without a listener nobody can claim the click, and the callers go on to treat it as an
    // ordinary press.
    CControlListener* listener = control->getListener();
    return listener && listener->controlModifierClicked(control, buttons) != 0;
}
} // namespace

// ---- CZTOnOffButton

CZTOnOffButton::CZTOnOffButton(const CRect& r, CControlListener* l, int32_t t, CBitmap* bitmap)
    : COnOffButton(r, l, t, bitmap) {}

void CZTOnOffButton::draw(CDrawContext* context) {
    // The bitmap stacks two pictures of equal height, off above on; the source offset selects the
    // lower one from a value of 0.5 upwards.
    if (background)
        kit::drawBitmap(background, context, size, CPoint(0, value >= 0.5f ? background->getHeight() / 2 : 0),
                        transparent);
    drawOverlay(context);
    setDirty(false);
}

// The whole toggle happens on the press, so no move or release events are requested. The listener
// is asked about a context action before the button test, which lets it claim clicks other than
// left ones too.
CMouseEventResult CZTOnOffButton::onMouseDown(CPoint&, const int32_t& buttons) {
    if (clickTaken(this, buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    beginEdit();
    // Set before valueChanged, so a listener that reads the control finds the new state.
    value = value < 0.5f ? 1.0f : 0.0f;
    if (listener) listener->valueChanged(this);
    invalid();
    endEdit();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

bool CZTOnOffButton::isTypeOf(const char* className) const {
    return kit::isNamed(className, "CZTOnOffButton") || COnOffButton::isTypeOf(className);
}

// ---- CZTMultiOnOffButton

CZTMultiOnOffButton::CZTMultiOnOffButton(const CRect& r, CControlListener* l, int32_t t, CBitmap* bitmap,
                                         int32_t c, int32_t rw, bool bits, bool rev)
    : COnOffButton(r, l, t, bitmap), columns(std::max(1, c)), rows(std::max(1, rw)), bitmask(bits),
      reversed(rev) {
    // Columns are kept as far as possible and rows give way: 8 x 5 cells become 8 x 3, since 30 /
    // 8 is 3. With at most 30 cells the shift in getStateCount stays inside int32_t.
    if (bitmask && columns * rows > 30) { // the bit set must fit the value's 2^cells states
        columns = std::min(columns, 30);
        rows = std::max(1, 30 / columns);
    }
}

// A 4 x 2 button has 8 states when one cell is chosen at a time, and 256 when each cell is a bit
// of its own.
int32_t CZTMultiOnOffButton::getStateCount() const {
    const int32_t cells = columns * rows;
    return bitmask ? (1 << cells) : cells;
}

namespace {
// Inverse of the scaling in onMouseDown. Adding 0.5 rounds to the nearest state, so float error
// cannot drop one: with 4 states, 0.6667 becomes about 2.5 and yields 2. The clamp covers values
// outside 0..1.
int32_t currentState(float value, int32_t states) {
    if (states <= 1) return 0;
    return std::clamp(static_cast<int32_t>((states - 1) * value + 0.5f), 0, states - 1);
}
} // namespace

CMouseEventResult CZTMultiOnOffButton::onMouseDown(CPoint& where, const int32_t& buttons) {
    if (clickTaken(this, buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    beginEdit();
    const float cellWidth = static_cast<float>(size.width()) / static_cast<float>(columns);
    const float cellHeight = static_cast<float>(size.height()) / static_cast<float>(rows);
    // A control without width or height falls back to the first column or row instead of dividing
    // by zero.
    int32_t column =
        cellWidth > 0 ? static_cast<int32_t>(static_cast<float>(where.h - size.left) / cellWidth) : 0;
    int32_t row =
        cellHeight > 0 ? static_cast<int32_t>(static_cast<float>(where.v - size.top) / cellHeight) : 0;
    // A click on the far edge would land one past the end: in a control 100 wide with 4 columns,
    // offset 100 gives column 4, which is held at 3.
    column = std::clamp(column, 0, columns - 1);
    row = std::clamp(row, 0, rows - 1);
    const int32_t states = getStateCount();
    const int32_t current = currentState(value, states);
    // Reversed numbering starts at the bottom right, so in a 4 x 2 grid the top left cell is 7.
    if (reversed) {
        row = rows - 1 - row;
        column = columns - 1 - column;
    }
    const int32_t cell = column + row * columns;
    // A bit set flips only the clicked cell and keeps the others: state 5 with cell 1 clicked
    // becomes 7. Otherwise the clicked cell itself becomes the state.
    const int32_t next = bitmask ? (current ^ (1 << cell)) : cell;
    value = states > 1 ? static_cast<float>(next) / static_cast<float>(states - 1) : 0.0f;
    if (listener) listener->valueChanged(this);
    invalid();
    endEdit();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void CZTMultiOnOffButton::draw(CDrawContext* context) {
    if (background) {
        const int32_t states = getStateCount();
        const int32_t current = currentState(value, states);
        const int32_t bitmapWidth = background->getWidth();
        const int32_t half = background->getHeight() / 2;
        for (int32_t i = 0; i < columns; ++i) {
            for (int32_t j = 0; j < rows; ++j) {
                // Must number the cells exactly as onMouseDown does, or a click would light a
                // different cell from the one under the pointer.
                const int32_t c = (reversed ? columns - 1 - i : i) + (reversed ? rows - 1 - j : j) * columns;
                const bool lit = bitmask ? ((current >> c) & 1) != 0 : current == c;
                // Spreads the pictures so that the first touches the left or top edge and the last
                // the opposite one: three columns of a 20 wide bitmap in a width of 100 start at
                // 0, 40 and 80. A single column or row stays at the left or top.
                const float fx = columns > 1 ? static_cast<float>(i) / static_cast<float>(columns - 1) : 0.0f;
                const float fy = rows > 1 ? static_cast<float>(j) / static_cast<float>(rows - 1) : 0.0f;
                const int32_t x = size.left + static_cast<int32_t>((size.width() - bitmapWidth) * fx);
                const int32_t y = size.top + static_cast<int32_t>((size.height() - half) * fy);
                kit::drawBitmap(background, context, CRect(x, y, x + bitmapWidth, y + half),
                                CPoint(0, lit ? half : 0), transparent);
            }
        }
    }
    drawOverlay(context);
    setDirty(false);
}

bool CZTMultiOnOffButton::isTypeOf(const char* className) const {
    return kit::isNamed(className, "CZTMultiOnOffButton") || COnOffButton::isTypeOf(className);
}
