// The de-esser's panel: a fixed 588 x 120 bitmap skin with the S-Reduction knob, the Auto
// Threshold, Filter and Active buttons, the A/B setting pair, the M/S mode pair (shown only while
// the effect runs with two inputs), the ten-lamp reduction meter and the hot area of the version
// panel. All operations run on the UI thread.
#pragma once

#include "ZTEditor.h"

#include <cstdint>
#include <memory>

class DeEsserEditor : public ZTEditor {
public:
    // [UI] The editor rectangle becomes the background picture's size (0, 0, 588, 120), read from
    // its header; the picture itself is decoded on the first open.
    explicit DeEsserEditor(ZTEffect* theEffect);
    ~DeEsserEditor() override; // [UI]

    // [UI] Builds the frame on the host's window and the eight controls; false when the framework
    // refuses, or a window was asked for in a host window that cannot hold one.
    bool open(void* parentWindow) override;
    // [UI] The mode pair is visible exactly while the effect has two inputs, then the framework's refresh.
    void refreshParameterControl(int32_t index, CControl* control) override;

protected:
    CBitmap* background = nullptr; // taken on the first open
};

// [param] The de-esser's editor for the effect (a ZTEditorFactory): a new panel, null when it cannot
// be allocated. The plug-in module installs it with ZTEffect::setEditorFactory.
ZTEditor* createDeEsserEditor(ZTEffect* effect);
