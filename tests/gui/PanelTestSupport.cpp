// Shared fixture of the panel tests (see PanelTestSupport.h).
#include "PanelTestSupport.h"

#include "BitmapDecoder.h"
#include "os.h"
#include "ZTEffect.h"

#include <fstream>
#include <iterator>

namespace paneltest {

// The fixture's clock in milliseconds: SetUp() starts it at 1000 and idle() moves it on, so timing
// in these tests does not depend on how fast they run.
uint32_t fakeNow = 1000;

std::unique_ptr<kit::FramePort> OffscreenDeEsserEditor::createFramePort(void*, int32_t width,
                                                                        int32_t height) {
    return std::make_unique<kit::OffscreenFramePort>(width, height);
}

kit::PixelBuffer loadSkin(const char* name) {
    std::ifstream in(std::string(TZM_RESOURCE_DIR) + "/" + name, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return kit::decodePng(bytes.data(), bytes.size());
}

void PrintTo(const HostRequest& request, std::ostream* out) {
    *out << "{action " << request.action << ", index " << request.index << ", value " << request.value << "}";
}

// The pictures of a skin are stacked from top to bottom at equal height, picture 0 at the top. In
// a skin 72 pixels high with 2 pictures, picture 1 starts at (0, 36).
CPoint pictureOf(const kit::PixelBuffer& skin, int picture, int pictures) {
    return CPoint(0, picture * (skin.height() / pictures));
}

int differingPixels(const kit::PixelView& frameImage, const CRect& area, const kit::PixelBuffer& skin,
                    CPoint source) {
    const kit::PixelView b = skin.view();
    // An empty skin counts as different everywhere, so a test that expects 0 fails instead of
    // passing with nothing compared.
    if (b.isEmpty()) return area.width() * area.height();
    int differing = 0;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) {
            const uint32_t pa = frameImage.pixel(area.left + x, area.top + y);
            // The area's top left corner lies on source: with area at (268, 68) and source (0,
            // 36), frame pixel (270, 70) is compared with skin pixel (2, 38).
            const uint32_t pb = b.pixel(source.h + x, source.v + y);
            if ((pa & kit::kPixelRgbMask) != (pb & kit::kPixelRgbMask)) ++differing;
        }
    return differing;
}

void PanelTest::SetUp() {
    fakeNow = 1000;
    os::setTickSource([] { return fakeNow; });
    effect = std::make_unique<MeterDeEsser>();
    effect->setChannelConfig(2, 2); // as the adapter configures it
    effect->setHostCallback(this, &PanelTest::hostCallback);
    editor = std::make_unique<OffscreenDeEsserEditor>(effect.get());
}

void PanelTest::TearDown() {
    // The editor was built on a raw pointer to the effect, so it goes while the effect still
    // exists.
    editor.reset();
    effect.reset();
    os::setTickSource(nullptr);
}

int32_t PanelTest::hostCallback(void* context, int32_t action, int32_t index, float value, intptr_t,
                                int32_t) {
    PanelTest* self = static_cast<PanelTest*>(context);
    self->requests.push_back({action, index, value});
    // As the adapter does: a SetParameter request takes effect at once.
    if (action == static_cast<int32_t>(ZTHostAction::SetParameter))
        self->effect->setParameterNormalized(index, value, false, true);
    return action <= static_cast<int32_t>(ZTHostAction::EndEdit) ? 1 : 0;
}

void PanelTest::openEditor() {
    // Any non-null parent: without a window system the frame draws off screen.
    ASSERT_TRUE(editor->open(reinterpret_cast<void*>(0x1)));
    ASSERT_NE(frame(), nullptr);
    idle();
}

void PanelTest::idle(uint32_t milliseconds) {
    // The clock moves first, so the editor's idle work already sees the new time.
    fakeNow += milliseconds;
    editor->idle();
}

void PanelTest::click(int32_t x, int32_t y, int32_t buttons) {
    // The cast holds because createFramePort() makes an OffscreenFramePort. The editor must be
    // open, as frame() is null after a close.
    auto* port = static_cast<kit::OffscreenFramePort*>(frame()->getPort());
    port->setPointer(CPoint(x, y), buttons);
    port->getClient()->portMouseDown(CPoint(x, y), buttons);
    port->getClient()->portMouseUp(CPoint(x, y), buttons);
    port->setPointer(CPoint(x, y), 0);
}

// Keeps the order of arrival, so a test can expect BeginEdit at the front and EndEdit at the back
// once the leading ModifierClick query is dropped.
std::vector<HostRequest> PanelTest::gestureRequests() const {
    std::vector<HostRequest> found;
    for (const HostRequest& r : requests)
        if (r.action != static_cast<int32_t>(ZTHostAction::ModifierClick)) found.push_back(r);
    return found;
}

std::vector<HostRequest> PanelTest::requestsOf(int32_t action) const {
    std::vector<HostRequest> found;
    for (const HostRequest& r : requests)
        if (r.action == action) found.push_back(r);
    return found;
}

} // namespace paneltest
