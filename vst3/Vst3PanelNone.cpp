/*
 * Makes no view at all, so callers of the factory must accept null.
 */
#include "Vst3PanelView.h"

Vst3PanelView* Vst3PanelView::create(Vst3Controller&) {
    return nullptr;
}
