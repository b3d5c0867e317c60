// The kit beneath the framework: embedded skin resources, PNG decoding of good and hostile
// bytes, the frame's mouse routing and modal view, the knob's point-to-value conversion, fonts.
#include "BitmapDecoder.h"
#include "EditorFixture.h"

#include <cmath>
#include <numbers>

using namespace editortest;

namespace {

// Each picture is measured twice, once decoded into a bitmap and once through the header-only
// query, so the two ways of finding and sizing a resource have to agree. The mixed capitals in the
// table, such as knob.PNG, exercise the lookup without regard to case.
TEST(Resources, SkinPicturesAreEmbeddedAndFoundWithoutRegardToCase) {
    struct Case {
        const char* name;
        int width, height;
    };
    for (const Case& c :
         {Case{"Background.png", 588, 120}, Case{"knob.PNG", 75, 4575}, Case{"BUTTON.PNG", 36, 72},
          Case{"MeterGR.png", 69, 209}, Case{"About.png", 588, 120}}) {
        CBitmap* bitmap = new CBitmap(CResourceDescription(c.name));
        EXPECT_TRUE(bitmap->isLoaded()) << c.name;
        EXPECT_EQ(bitmap->getWidth(), c.width) << c.name;
        EXPECT_EQ(bitmap->getHeight(), c.height) << c.name;
        // The bitmap is reference counted and this gives up the test's reference, so every check
        // on it has to come before.
        bitmap->forget();
        // The size from the header alone, as an editor takes it before it is opened.
        int32_t width = 0, height = 0;
        EXPECT_TRUE(CBitmap::resourceSize(CResourceDescription(c.name), width, height)) << c.name;
        EXPECT_EQ(width, c.width) << c.name;
        EXPECT_EQ(height, c.height) << c.name;
    }
    CBitmap* missing = new CBitmap(CResourceDescription("Nothing.png"));
    EXPECT_FALSE(missing->isLoaded());
    EXPECT_EQ(missing->getWidth(), 0);
    missing->forget();
    // Both start at 1 so that the zeros below show the failed lookup overwriting its outputs
    // instead of leaving them alone.
    int32_t width = 1, height = 1;
    EXPECT_FALSE(CBitmap::resourceSize(CResourceDescription("Nothing.png"), width, height));
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}

// The header is read without decoding: its answer must be the decoder's for every header it accepts
// and a refusal for bytes the decoder would refuse by their header.
TEST(Png, SizeFromTheHeaderAloneRefusesWhatIsNoPngHeader) {
    const uint8_t* data = nullptr;
    size_t size = 0;
    ASSERT_TRUE(os::findResource("BUTTON.PNG", data, size));
    const std::vector<uint8_t> bytes(data, data + size);
    // Works on a copy, so the damage of one case does not reach the next. In a PNG, bytes 0 to 7
    // are the signature, 8 to 11 the length of the first chunk, 12 to 15 its type, 16 to 19 the
    // width and 20 to 23 the height, high byte first.
    auto changed = [&bytes](size_t at, uint8_t value) {
        std::vector<uint8_t> b = bytes;
        b[at] = value;
        return b;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t width, height; // 0 x 0: refused
    };
    // Twenty-four bytes are just enough, because the height ends at byte 23; with one byte fewer
    // the size must be refused.
    const std::vector<Case> cases{
        {"whole picture", bytes, 36, 72},
        {"header only", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 24), 36, 72},
        {"empty", {}, 0, 0},
        {"cut inside the height", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 23), 0, 0},
        {"signature damaged", changed(1, 'Q'), 0, 0},
        {"first chunk not IHDR", changed(12, 'i'), 0, 0},
        {"header length not 13", changed(11, 14), 0, 0},
        {"zero width",
         [&] {
             auto b = bytes;
             // The height bytes still say 72, so the refusal comes from the width alone and must
             // still set both outputs to 0.
             b[16] = b[17] = b[18] = b[19] = 0;
             return b;
         }(),
         0, 0},
        {"width over the largest side", changed(17, 0x01), 0, 0}, // 65536 + 36
        {"largest side",
         [&] {
             // The width bytes become 00 00 40 00. This size has to be accepted, while 65572 in
             // the case before is refused.
             auto b = bytes;
             b[18] = 0x40; // 16384
             b[19] = 0x00;
             return b;
         }(),
         16384, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A start value of -1 is neither a valid size nor the 0 of a refusal, so an output left
        // unwritten fails the test.
        int32_t width = -1, height = -1;
        EXPECT_EQ(CBitmap::pngSize(c.bytes.data(), c.bytes.size(), width, height), c.width != 0);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
    int32_t width = -1, height = -1;
    // The length claims 100 bytes, so the null pointer has to be noticed before anything is read.
    EXPECT_FALSE(CBitmap::pngSize(nullptr, 100, width, height));
}

// A failed decode is reported by an empty buffer of width 0, not by a partly filled picture, so
// callers need only test isEmpty().
TEST(Png, HostileBytesGiveAnEmptyBitmap) {
    const uint8_t* data = nullptr;
    size_t size = 0;
    ASSERT_TRUE(os::findResource("BUTTON.PNG", data, size));
    std::vector<uint8_t> bytes(data, data + size);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases{
        {"empty", {}},
        {"signature only", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8)},
        {"truncated", std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2)},
        {"not a png", std::vector<uint8_t>(200, 0x5A)}};
    // A header that claims a huge picture.
    std::vector<uint8_t> huge = bytes;
    // The width becomes 0x7F000024, which is still positive as a signed 32-bit number, so a check
    // for negative sizes would not catch it.
    huge[16] = 0x7F; // width, most significant byte
    cases.push_back({"huge", huge});
    // Damaged picture data (the header stays valid).
    std::vector<uint8_t> damaged = bytes;
    // Starting at 60 skips the signature and the header chunk, which end at byte 33, and stopping
    // 20 bytes early spares the 12-byte end chunk. XOR with a non-zero value changes every byte it
    // touches.
    for (size_t i = 60; i < damaged.size() - 20; i += 7)
        damaged[i] ^= 0xA5;
    cases.push_back({"damaged", damaged});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const kit::PixelBuffer pixels = kit::decodePng(c.bytes.data(), c.bytes.size());
        EXPECT_TRUE(pixels.isEmpty());
        EXPECT_EQ(pixels.width(), 0);
    }
    // The untouched bytes must still decode; otherwise the empty results above could come from a
    // decoder that refuses everything.
    const kit::PixelBuffer good = kit::decodePng(bytes.data(), bytes.size());
    ASSERT_FALSE(good.isEmpty());
    EXPECT_EQ(good.width(), 36);
    EXPECT_EQ(good.height(), 72);
}

// A 2 x 1 RGBA picture: one pixel red at half alpha (255, 0, 0, 128), one green and opaque.
const uint8_t kHalfRedPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0xf4,
    0x22, 0x7f, 0x8a, 0x00, 0x00, 0x00, 0x11, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8,
    0xcf, 0xc0, 0xd0, 0xc0, 0xf0, 0x9f, 0xe1, 0x3f, 0x00, 0x0e, 0x7d, 0x03, 0x7e, 0xea, 0xf6,
    0x93, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82,
};

TEST(Png, AlphaIsPremultipliedAndTransparentDrawSkipsTheKeyColour) {
    const kit::PixelBuffer decoded = kit::decodePng(kHalfRedPng, sizeof kHalfRedPng);
    ASSERT_EQ(decoded.width(), 2);
    // Pixels are read as alpha, red, green, blue from the high byte down. Red is 255 * 128 / 255 =
    // 128, or 0x80, next to an alpha of 0x80.
    EXPECT_EQ(decoded.view().pixel(0, 0), 0x80800000u) << "red 255 at alpha 128 is stored as 128";
    EXPECT_EQ(decoded.view().pixel(1, 0), 0xFF00FF00u);

    kit::PixelBuffer source(2, 1);
    source.view().row(0)[0] = opaque(255, 0, 255); // the key colour
    source.view().row(0)[1] = opaque(0, 255, 0);
    CBitmap bitmap(std::move(source));
    kit::PixelBuffer target(2, 1);
    {
        // The inner block ends the context's life before the target's pixels are read.
        CDrawContext context(target.view());
        context.setFillColor({0, 0, 255, 255});
        context.fillRect(CRect(0, 0, 2, 1));
        bitmap.drawTransparent(&context, CRect(0, 0, 2, 1));
    }
    EXPECT_EQ(pixelAt(target.view(), 0, 0).b, 255); // the backdrop shows through
    // The key colour has blue 255 as well, so it is the zero red that proves the key pixel was
    // skipped.
    EXPECT_EQ(pixelAt(target.view(), 0, 0).r, 0);
    EXPECT_EQ(pixelAt(target.view(), 1, 0).g, 255);
}

// A view that counts the mouse calls it receives. The test chooses the answer to a mouse down,
// because that code decides whether the frame passes the click on and whether it sends the moves
// and the up afterwards.
class RecordingView : public CView {
public:
    RecordingView(const CRect& r, CMouseEventResult result) : CView(r), answer(result) {}
    CMouseEventResult onMouseDown(CPoint&, const int32_t&) override {
        ++downs;
        return answer;
    }
    CMouseEventResult onMouseMoved(CPoint&, const int32_t&) override {
        ++moves;
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseUp(CPoint&, const int32_t&) override {
        ++ups;
        return kMouseEventHandled;
    }
    CMouseEventResult answer;
    int downs = 0, moves = 0, ups = 0;
};

TEST(Frame, MouseRoutingFollowsTheResultCodes) {
    CFrame* frame = new CFrame(CRect(0, 0, 100, 100), nullptr, nullptr);
    // The first two views cover the same rectangle, so a click at (10, 10) hits both; the third
    // lies apart from x = 60.
    auto* below = new RecordingView(CRect(0, 0, 50, 50), kMouseEventHandled);
    auto* passing = new RecordingView(CRect(0, 0, 50, 50), kMouseEventNotHandled);
    auto* once = new RecordingView(CRect(60, 0, 100, 50), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    frame->addView(below);
    frame->addView(passing); // on top, but passes the click on
    frame->addView(once);
    EXPECT_FALSE(frame->addView(below)); // each view once
    CPoint p(10, 10);
    // The view added last is asked first. It answers not handled, so the click goes on to the one
    // below, and both count one down.
    EXPECT_EQ(frame->onMouseDown(p, kLButton), kMouseEventHandled);
    EXPECT_EQ(passing->downs, 1);
    EXPECT_EQ(below->downs, 1);
    // Moves and the up go to the view that handled the down, until the up ends that link.
    frame->onMouseMoved(p, kLButton);
    frame->onMouseUp(p, 0);
    EXPECT_EQ(below->moves, 1);
    EXPECT_EQ(below->ups, 1);
    frame->onMouseMoved(p, kLButton); // after the up, moves reach nobody
    EXPECT_EQ(below->moves, 1);

    CPoint q(70, 10);
    EXPECT_EQ(frame->onMouseDown(q, kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    frame->onMouseMoved(q, kLButton);
    frame->onMouseUp(q, 0);
    // Neither counter can fall, so a sum of 0 means that both are 0.
    EXPECT_EQ(once->moves + once->ups, 0);

    // Hiding a view and disabling its mouse input each take it out of the routing, which leaves
    // nobody at (10, 10).
    below->setVisible(false);
    passing->setMouseEnabled(false);
    EXPECT_EQ(frame->onMouseDown(p, kLButton), kMouseEventNotHandled);
    CPoint outside(90, 90);
    EXPECT_EQ(frame->onMouseDown(outside, kLButton), kMouseEventNotHandled);
    frame->forget(); // releases the views
}

TEST(Frame, ModalViewIsExclusiveAndDrawnOnTop) {
    CFrame* frame = new CFrame(CRect(0, 0, 20, 10), nullptr, nullptr);
    // This view fills the whole frame, so without a modal view it would take both clicks made
    // below.
    auto* view = new RecordingView(CRect(0, 0, 20, 10), kMouseEventHandled);
    frame->addView(view);
    CBitmap* strip = makeStrip(10, 10, 2);
    auto* modal = new CView(CRect(0, 0, 10, 10));
    modal->setBackground(strip);
    // The view holds its own reference to the background, so the test can give up its own at once.
    strip->forget();
    EXPECT_TRUE(frame->setModalView(modal));
    auto* other = new CView(CRect(0, 0, 5, 5));
    EXPECT_FALSE(frame->setModalView(other)); // one at a time
    // A refused view is not taken over by the frame, so the test still has to release it.
    other->forget();
    CPoint inside(5, 5), beside(15, 5);
    frame->onMouseDown(inside, kLButton);
    frame->onMouseDown(beside, kLButton);
    EXPECT_EQ(view->downs, 0);
    // Drawing is deferred to idle(), so it must run before the image is read.
    frame->idle();
    EXPECT_EQ(pixelAt(frame->getImage(), 5, 5).g, 255); // picture 0 of the strip
    EXPECT_TRUE(frame->setModalView(nullptr));
    frame->onMouseDown(beside, kLButton);
    EXPECT_EQ(view->downs, 1);
    // Ending the modal state leaves the test's reference to the modal view in place, so it is
    // released here, whereas the added view goes with the frame.
    modal->forget();
    frame->forget();
}

TEST(Frame, IdleRedrawsOnlyWhatChanged) {
    CFrame* frame = new CFrame(CRect(0, 0, 100, 50), nullptr, nullptr);
    // The cast is unchecked and relies on this frame drawing into an offscreen port.
    auto* port = static_cast<kit::OffscreenFramePort*>(frame->getPort());
    auto* control = new CControl(CRect(10, 10, 20, 20));
    frame->addView(control);
    frame->idle();
    // Taken after the first idle, which has already presented what adding the control made dirty.
    const int presents = port->presentCount;
    frame->idle();
    EXPECT_EQ(port->presentCount, presents); // nothing dirty
    control->setValue(0.3f);
    frame->idle();
    EXPECT_EQ(port->presentCount, presents + 1);
    // Only the control's rectangle is presented, not the whole 100 x 50 frame.
    EXPECT_EQ(port->lastPresented, CRect(10, 10, 20, 20));
    control->setVisible(false);
    frame->idle();
    EXPECT_EQ(port->lastPresented, CRect(10, 10, 20, 20));
    frame->forget();
}

TEST(Knob, PointToValueFollowsStartAndRangeAngles) {
    CKnob knob(CRect(0, 0, 100, 100), nullptr, 0, nullptr);
    // Angles grow anticlockwise from the right-hand side around the centre (50, 50). The top point
    // is at pi/2, so its value is (pi/2 - pi) / -pi = 0.5.
    knob.setStartAngle(static_cast<float>(std::numbers::pi));  // left
    knob.setRangeAngle(static_cast<float>(-std::numbers::pi)); // clockwise over the top to the right
    struct Case {
        CPoint p;
        float value;
    };
    // The range covers only the upper half. A point below it takes the value of the nearer end:
    // (85, 85) gives 1 and (15, 85) gives 0.
    for (const Case& c : {Case{{0, 50}, 0.0f}, Case{{50, 0}, 0.5f}, Case{{100, 50}, 1.0f},
                          Case{{85, 85}, 1.0f} /* dead zone near the end */, Case{{15, 85}, 0.0f}}) {
        EXPECT_NEAR(knob.valueFromPoint(c.p), c.value, 0.01) << c.p.h << "," << c.p.v;
    }
    knob.setRangeAngle(static_cast<float>(std::numbers::pi)); // anticlockwise: under the bottom
    // The bottom point is at 3 pi/2, so its value is (3 pi/2 - pi) / pi = 0.5.
    EXPECT_NEAR(knob.valueFromPoint(CPoint(50, 100)), 0.5f, 0.01);
}

TEST(Fonts, ArialResolvesToAnInstalledFace) {
    EXPECT_EQ(kNormalFont->getSize(), 12);
    EXPECT_EQ(kNormalFontSmall->getSize(), 11);
    kit::PixelBuffer s(100, 20);
    CDrawContext context(s.view());
    context.setFont(kNormalFont);
    const int32_t normal = context.getStringWidth("Version 1.1");
    context.setFont(kNormalFont, 0, kBoldFace);
    // Widths are whole numbers, so this asks that bold text be at least as wide as normal text.
    EXPECT_GT(context.getStringWidth("Version 1.1"), normal - 1);
    // The bounds are loose because the exact width depends on the font found on the machine.
    EXPECT_GT(normal, 40);
    EXPECT_LT(normal, 90);
}

} // namespace
