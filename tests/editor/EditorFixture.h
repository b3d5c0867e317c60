// Shared pieces of the editor tests: an effect with six parameters that records what reaches
// the host, an injected clock, an editor on an off-screen frame, and generated strip bitmaps whose
// pictures are told apart by colour.
#pragma once

#include "CZTControls.h"
#include "CZTVersionSplashScreen.h"
#include "os.h"
#include "ZTEditor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace editortest {

inline uint32_t clockNow = 1000;
inline uint32_t readClock() {
    return clockNow;
}

struct HostCall {
    int32_t action;
    int32_t index;
    float value;
    bool operator==(const HostCall&) const = default;
};

// Parameter 0 has two steps (like a setting switch); the others are continuous. Defaults are
// 0.1 * index. A SetParameter request is applied at once, as the host adapter does.
class EditorTestEffect : public ZTEffect {
public:
    EditorTestEffect() : ZTEffect(0, 0, 2, 6, 0, 0) {
        setHostCallback(this, &EditorTestEffect::hostEntry);
        reset();
    }
    int32_t getParameterStepCount(int32_t index) override { return index == 0 ? 2 : 1; }
    float getParameterDefault(int32_t index) override { return 0.1f * static_cast<float>(index); }
    float getSettingDefault(int32_t index, int32_t) override { return getParameterDefault(index); }
    float getMeterValue(int32_t) override { return meter; }
    int32_t getIndicatorState(int32_t) override { return indicator; }
    float textToNormalized(int32_t, const char* text) override {
        char* end = nullptr;
        const float v = std::strtof(text, &end);
        return end && end != text && *end == 0 ? v : -1.0f;
    }
    void onEvent(int32_t event, int32_t index) override { events.emplace_back(event, index); }

    // Counts only the host requests of the editor (not the notifications of value writes).
    std::vector<HostCall> editorCalls() const {
        std::vector<HostCall> out;
        for (const HostCall& c : calls)
            if (c.action != static_cast<int32_t>(ZTHostAction::ParameterValueChanged)) out.push_back(c);
        return out;
    }

    std::vector<HostCall> calls;
    std::vector<std::pair<int32_t, int32_t>> events;
    float meter = 0.0f;
    int32_t indicator = 0;
    int32_t answer = 1; // what the host answers to requests other than Idle and ModifierClick

private:
    static int32_t hostEntry(void* context, int32_t action, int32_t index, float value, intptr_t, int32_t) {
        auto* self = static_cast<EditorTestEffect*>(context);
        self->calls.push_back({action, index, value});
        if (action == static_cast<int32_t>(ZTHostAction::SetParameter))
            self->setParameterNormalized(index, value, false, true);
        if (action == static_cast<int32_t>(ZTHostAction::Idle) ||
            action == static_cast<int32_t>(ZTHostAction::ModifierClick))
            return 0;
        return self->answer;
    }
};

// An editor whose frame is off screen: open() builds the frame, tests add the controls.
class TestEditor : public ZTEditor {
public:
    explicit TestEditor(ZTEffect* e) : ZTEditor(e) { setRect(0, 0, 588, 120); }
    bool open(void* parent) override {
        if (!ZTEditor::open(parent)) return false;
        setFrame(new CFrame(CRect(0, 0, 588, 120), nullptr, this));
        return true;
    }
    kit::OffscreenFramePort* port() const {
        return static_cast<kit::OffscreenFramePort*>(getFrame()->getPort());
    }
    int32_t refreshedParameters = 0;
    void refreshParameterControl(int32_t index, CControl* control) override {
        ++refreshedParameters;
        ZTEditor::refreshParameterControl(index, control);
    }
    using ZTEditor::lastChangeCount;
};

// Picture i of a strip is filled with the colour (i * 4, 255 - i * 4, 100): the red channel tells
// the picture.
inline CBitmap* makeStrip(int32_t width, int32_t pictureHeight, int32_t pictures) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, pictureHeight * pictures);
    cairo_t* cr = cairo_create(s);
    for (int32_t i = 0; i < pictures; ++i) {
        cairo_set_source_rgb(cr, i * 4 / 255.0, (255 - i * 4) / 255.0, 100 / 255.0);
        cairo_rectangle(cr, 0, i * pictureHeight, width, pictureHeight);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    return new CBitmap(s);
}

struct Pixel {
    int r, g, b;
};
inline Pixel pixelAt(cairo_surface_t* s, int x, int y) {
    cairo_surface_flush(s);
    const uint8_t* p = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + x * 4;
    return {p[2], p[1], p[0]};
}
inline int pictureShownAt(cairo_surface_t* s, int x, int y) {
    return pixelAt(s, x, y).r / 4;
}

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        clockNow = 1000;
        os::setTickSource(&readClock);
        editor.open(reinterpret_cast<void*>(1));
        frame = editor.getFrame();
    }
    void TearDown() override {
        editor.close();
        os::setTickSource(nullptr);
        editor.setKnobMode(kCircularMode);
    }
    CPoint at(int x, int y) { return CPoint(x, y); }
    CMouseEventResult down(int x, int y, int32_t buttons) {
        CPoint p(x, y);
        return frame->onMouseDown(p, buttons);
    }
    CMouseEventResult move(int x, int y, int32_t buttons) {
        CPoint p(x, y);
        return frame->onMouseMoved(p, buttons);
    }
    CMouseEventResult up(int x, int y, int32_t buttons) {
        CPoint p(x, y);
        return frame->onMouseUp(p, buttons);
    }
    // Draws what is dirty and answers the frame's image.
    cairo_surface_t* render() {
        frame->idle();
        return frame->getSurface();
    }

    EditorTestEffect effect;
    TestEditor editor{&effect};
    CFrame* frame = nullptr;
};

} // namespace editortest
