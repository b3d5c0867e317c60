// Shared fixture of the panel tests: a real DeEsser (with a hand-set meter where a test needs one),
// a host callback that plays the adapter's part (applies SetParameter at once and records every
// request), an injected clock, and pixel helpers that compare the frame's image with the skin.
#pragma once

#include "DeEsser.h"
#include "DeEsserEditor.h"
#include "kit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace paneltest {

// The effect with its meter replaced by a value the test sets.
class MeterDeEsser : public DeEsser {
public:
    MeterDeEsser() : DeEsser(2, 0) {}
    float getMeterNormalized(int32_t meter) override {
        return meter == 0 ? meter0 : DeEsser::getMeterNormalized(meter);
    }
    float meter0 = 0.0f;
};

struct HostRequest {
    int32_t action;
    int32_t index;
    float value;
    bool operator==(const HostRequest&) const = default;
};
void PrintTo(const HostRequest& request, std::ostream* out);

// Milliseconds of the injected clock.
extern uint32_t fakeNow;

// The panel drawn off screen: its frame gets a port without a window, whatever the parent.
class OffscreenDeEsserEditor : public DeEsserEditor {
public:
    using DeEsserEditor::DeEsserEditor;
    std::unique_ptr<kit::FramePort> createFramePort(void* parentWindow, int32_t width,
                                                    int32_t height) override;
};

// The skin picture of the committed resources/ folder, decoded by the kit (empty when unreadable).
kit::PixelBuffer loadSkin(const char* name);

// Compares `area` of the frame's picture with the skin bitmap's pixels from `source` on; answers
// the number of differing pixels (colours compared).
int differingPixels(const kit::PixelView& frameImage, const CRect& area, const kit::PixelBuffer& skin,
                    CPoint source);
// The top-left corner of picture `picture` of `pictures` stacked vertically in a skin bitmap.
CPoint pictureOf(const kit::PixelBuffer& skin, int picture, int pictures);

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the editor off screen (no window system installed: the frame gets an off-screen port).
    void openEditor();
    // Advances the clock past the refresh interval and runs the editor's idle.
    void idle(uint32_t milliseconds = 30);
    void click(int32_t x, int32_t y, int32_t buttons = kLButton);
    CFrame* frame() const { return editor->getFrame(); }
    kit::PixelView image() const { return frame()->getImage(); }
    std::vector<HostRequest> requestsOf(int32_t action) const;
    // The requests without the modifier-click questions every control asks first.
    std::vector<HostRequest> gestureRequests() const;

    std::unique_ptr<MeterDeEsser> effect;
    std::unique_ptr<OffscreenDeEsserEditor> editor;
    std::vector<HostRequest> requests;

private:
    static int32_t hostCallback(void* context, int32_t action, int32_t index, float value, intptr_t data,
                                int32_t extra);
};

} // namespace paneltest
