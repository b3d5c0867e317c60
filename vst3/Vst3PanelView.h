// The panel as an IPlugView of the controller: the effect's editor in the host's window. The build
// links the window system's implementation (Vst3PanelX11.cpp) or none (Vst3PanelNone.cpp: no view).
#pragma once

#include "vst3_abi.h"

class Vst3Controller;

class Vst3PanelView : public vst3::IPlugView {
public:
    // [main] A new view with one reference, or null when the build has no panel.
    static Vst3PanelView* create(Vst3Controller& controller);
    // [main] The controller goes first: the view closes its window and forgets it.
    virtual void controllerGone() = 0;
    // [main] The host chose another knob mode.
    virtual void knobModeChanged() = 0;

protected:
    ~Vst3PanelView() = default;
};
