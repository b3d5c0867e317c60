// The UI module's entry point: the panel (ui:X11UI urn:tzm:deesser:ui) for both plug-ins, with the
// idle interface the host drives it through.
#include "LV2PanelUI.h"

#include <lv2/ui/ui.h>

#include <string_view>

namespace {

// The cast checks nothing: the handle must be one that instantiate returned, with cleanup not yet
// called on it.
LV2PanelUI* uiOf(LV2UI_Handle handle) {
    return static_cast<LV2PanelUI*>(handle);
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*,
                         LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                         const LV2_Feature* const* features) {
    // A null result tells the host that the panel could not be opened.
    return LV2PanelUI::create(pluginUri, write, controller, widget, features);
}

void cleanup(LV2UI_Handle handle) {
    delete uiOf(handle);
}

void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    uiOf(handle)->portEvent(port, size, format, buffer);
}

int idle(LV2UI_Handle handle) {
    return uiOf(handle)->idle();
}

const LV2UI_Idle_Interface idleInterface = {idle};

const void* extensionData(const char* uri) {
    // Wrapping uri in a string_view compares text, not addresses, because the host passes its own
    // copy. The null test must come first, as a string_view cannot be built from null.
    if (uri && std::string_view(uri) == LV2_UI__idleInterface) return &idleInterface;
    return nullptr;
}

const LV2UI_Descriptor descriptor = {lv2desc::kUiUri, instantiate, cleanup, portEvent, extensionData};

} // namespace

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
    // Hosts count up from 0 until they get null, so index 1 ends the listing.
    return index == 0 ? &descriptor : nullptr;
}
