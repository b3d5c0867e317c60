// Shared fixture of the panel tests (see PanelTestSupport.h).
#include "PanelTestSupport.h"

#include "os.h"
#include "ZTEffect.h"

namespace paneltest {

uint32_t fakeNow = 1000;

cairo_surface_t* loadSkin(const char* name) {
    const std::string path = std::string(TZM_RESOURCE_DIR) + "/" + name;
    return cairo_image_surface_create_from_png(path.c_str());
}

void PrintTo(const HostRequest& request, std::ostream* out) {
    *out << "{action " << request.action << ", index " << request.index << ", value " << request.value << "}";
}

CPoint pictureOf(cairo_surface_t* skin, int picture, int pictures) {
    return CPoint(0, picture * (cairo_image_surface_get_height(skin) / pictures));
}

int differingPixels(cairo_surface_t* frameImage, const CRect& area, cairo_surface_t* skin, CPoint source) {
    cairo_surface_flush(frameImage);
    const unsigned char* a = cairo_image_surface_get_data(frameImage);
    const unsigned char* b = cairo_image_surface_get_data(skin);
    const int strideA = cairo_image_surface_get_stride(frameImage);
    const int strideB = cairo_image_surface_get_stride(skin);
    int differing = 0;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) {
            const uint32_t pa =
                reinterpret_cast<const uint32_t*>(a + (area.top + y) * strideA)[area.left + x];
            const uint32_t pb = reinterpret_cast<const uint32_t*>(b + (source.v + y) * strideB)[source.h + x];
            if ((pa & 0xFFFFFF) != (pb & 0xFFFFFF)) ++differing;
        }
    return differing;
}

void PanelTest::SetUp() {
    fakeNow = 1000;
    os::setTickSource([] { return fakeNow; });
    kit::setFramePortFactory(nullptr);
    effect = std::make_unique<MeterDeEsser>();
    effect->setChannelConfig(2, 2); // as the adapter configures it
    effect->setHostCallback(this, &PanelTest::hostCallback);
    editor = std::make_unique<DeEsserEditor>(effect.get());
}

void PanelTest::TearDown() {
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
    fakeNow += milliseconds;
    editor->idle();
}

void PanelTest::click(int32_t x, int32_t y, int32_t buttons) {
    auto* port = static_cast<kit::OffscreenFramePort*>(frame()->getPort());
    port->setPointer(CPoint(x, y), buttons);
    port->getClient()->portMouseDown(CPoint(x, y), buttons);
    port->getClient()->portMouseUp(CPoint(x, y), buttons);
    port->setPointer(CPoint(x, y), 0);
}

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
