// The one place where the de-esser meets its panel: linked into the plug-in only, so that headless
// builds of the effect never pull in the kit. It also gives the kit its window system (X11) before
// the first editor exists.
#include "DeEsser.h"
#include "DeEsserEditor.h"
#include "X11FramePort.h"

#include <new>

ZTEditor* DeEsser::createEditor() {
    if (kit::getFramePortFactory() == nullptr) kit::setFramePortFactory(kit::createX11FramePort);
    return new (std::nothrow) DeEsserEditor(this);
}
