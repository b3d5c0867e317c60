// Shared pieces of the editor tests: an effect with six parameters that records what reaches
// the host, an injected clock, an editor on an off-screen frame, and generated strip bitmaps whose
// pictures are told apart by colour.
#pragma once

#include "CZTControls.h"
#include "CZTVersionSplashScreen.h"
#include "os.h"
#include "ZTEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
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

// An opaque pixel of the colour.
inline uint32_t opaque(int r, int g, int b) {
    return 0xFF000000u | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) |
           static_cast<uint32_t>(b);
}

// Picture i of a strip is filled with the colour (i * 4, 255 - i * 4, 100): the red channel tells
// the picture.
inline CBitmap* makeStrip(int32_t width, int32_t pictureHeight, int32_t pictures) {
    kit::PixelBuffer pixels(width, pictureHeight * pictures);
    const kit::PixelView view = pixels.view();
    for (int32_t y = 0; y < view.height; ++y) {
        const int32_t i = y / pictureHeight;
        for (int32_t x = 0; x < view.width; ++x)
            view.row(y)[x] = opaque(i * 4, 255 - i * 4, 100);
    }
    return new CBitmap(std::move(pixels));
}

// The bytes of a PNG of width x height transparent pixels (RGBA, deflate in stored blocks).
inline std::vector<uint8_t> transparentPng(int width, int height) {
    auto crc = [](const uint8_t* p, size_t n) {
        uint32_t c = 0xFFFFFFFFu;
        for (size_t i = 0; i < n; ++i) {
            c ^= p[i];
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return c ^ 0xFFFFFFFFu;
    };
    auto be32 = [](std::vector<uint8_t>& out, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<uint8_t>(v >> shift));
    };
    auto chunk = [&](std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
        be32(out, static_cast<uint32_t>(data.size()));
        std::vector<uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        out.insert(out.end(), body.begin(), body.end());
        be32(out, crc(body.data(), body.size()));
    };
    std::vector<uint8_t> header;
    be32(header, static_cast<uint32_t>(width));
    be32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA, deflate, no filter, no interlace
    const std::vector<uint8_t> raw(static_cast<size_t>(height) * (1 + 4 * static_cast<size_t>(width)), 0);
    std::vector<uint8_t> zlib{0x78, 0x01};
    for (size_t at = 0; at < raw.size() || raw.empty(); at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        zlib.push_back(at + n >= raw.size() ? 1 : 0);
        zlib.insert(zlib.end(), {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                                 static_cast<uint8_t>(~n), static_cast<uint8_t>(~n >> 8)});
        zlib.insert(zlib.end(), raw.begin() + static_cast<ptrdiff_t>(at),
                    raw.begin() + static_cast<ptrdiff_t>(at + n));
        if (raw.empty()) break;
    }
    uint32_t a = 1, b = 0; // Adler-32 of the raw rows
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    be32(zlib, (b << 16) | a);
    std::vector<uint8_t> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", zlib);
    chunk(png, "IEND", {});
    return png;
}

struct Pixel {
    int r, g, b;
};
inline Pixel pixelAt(const kit::PixelView& s, int x, int y) {
    const uint32_t p = s.pixel(x, y);
    return {kit::pixelRed(p), kit::pixelGreen(p), kit::pixelBlue(p)};
}
inline int pictureShownAt(const kit::PixelView& s, int x, int y) {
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
    // Draws what is dirty and answers the frame's picture.
    kit::PixelView render() {
        frame->idle();
        return frame->getImage();
    }

    EditorTestEffect effect;
    TestEditor editor{&effect};
    CFrame* frame = nullptr;
};

} // namespace editortest
