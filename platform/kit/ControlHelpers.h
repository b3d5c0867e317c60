// What the kit's controls and the editor framework's controls share: the class-name test of
// isTypeOf, and a bitmap drawn transparently or not (nothing for none).
#pragma once

#include "CBitmap.h"

#include <cstring>

namespace kit {

inline bool isNamed(const char* className, const char* name) {
    return className && std::strcmp(className, name) == 0;
}

inline void drawBitmap(CBitmap* bitmap, CDrawContext* context, const CRect& destination, const CPoint& offset,
                       bool transparent) {
    if (!bitmap) return;
    if (transparent)
        bitmap->drawTransparent(context, destination, offset);
    else
        bitmap->draw(context, destination, offset);
}

} // namespace kit
