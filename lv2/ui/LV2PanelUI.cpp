#include "LV2PanelUI.h"

#include "DeEsserEditor.h"

#include <lv2/atom/atom.h>

#include <cmath>
#include <cstring>
#include <new>
#include <string_view>

namespace {

uint32_t bitsOf(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

constexpr int32_t action(ZTHostAction a) {
    return static_cast<int32_t>(a);
}

} // namespace

LV2PanelUI::LV2PanelUI(lv2desc::Variant variant, LV2UI_Write_Function writeIn, LV2UI_Controller controllerIn)
    : model(new LV2PanelModel(variant)), write(writeIn), controller(controllerIn) {
    for (uint32_t& bits : portBits)
        bits = kUnknown;
}

LV2PanelUI* LV2PanelUI::create(const char* pluginUri, LV2UI_Write_Function write, LV2UI_Controller controller,
                               LV2UI_Widget* widget, const LV2_Feature* const* features) {
    if (!pluginUri || !widget) return nullptr;
    lv2desc::Variant variant = lv2desc::Variant::Stereo;
    if (std::string_view(pluginUri) == lv2desc::kMonoUri)
        variant = lv2desc::Variant::Mono;
    else if (std::string_view(pluginUri) != lv2desc::kStereoUri)
        return nullptr;
    std::unique_ptr<LV2PanelUI> ui;
    try {
        ui.reset(new LV2PanelUI(variant, write, controller));
    } catch (...) { // an allocation of the model failed
        return nullptr;
    }
    if (!lv2desc::describe(*ui->model, variant, ui->layout)) return nullptr;
    void* parent = nullptr;
    ui->readFeatures(features, parent);
    if (!parent || !ui->open(parent, widget)) return nullptr;
    return ui.release();
}

LV2PanelUI::~LV2PanelUI() {
    if (editor && editor->isOpen()) editor->close(); // ends a drag in progress, destroys the window
    editor.reset();
}

void LV2PanelUI::readFeatures(const LV2_Feature* const* features, void*& parent) {
    for (const LV2_Feature* const* f = features; f && *f; ++f) {
        const std::string_view uri((*f)->URI ? (*f)->URI : "");
        if (uri == LV2_UI__parent)
            parent = (*f)->data;
        else if (uri == LV2_UI__resize)
            resize = static_cast<LV2UI_Resize*>((*f)->data);
        else if (uri == LV2_UI__touch)
            touchFeature = static_cast<LV2UI_Touch*>((*f)->data);
        else if (uri == LV2_URID__map)
            map = static_cast<LV2_URID_Map*>((*f)->data);
    }
    if (resize && !resize->ui_resize) resize = nullptr;
    if (touchFeature && !touchFeature->touch) touchFeature = nullptr;
    if (map && !map->map) map = nullptr;
    if (map) {
        eventTransfer = map->map(map->handle, LV2_ATOM__eventTransfer);
        noticeType = map->map(map->handle, lv2desc::kNoticeTypeUri);
    }
}

bool LV2PanelUI::open(void* parent, LV2UI_Widget* widget) {
    editor.reset(createDeEsserEditor(model.get()));
    if (!editor) return false;
    editor->setHostRequestHandler(reinterpret_cast<intptr_t>(this), &LV2PanelUI::hostRequest);
    if (!editor->open(parent)) return false;
    CFrame* frame = editor->getFrame();
    void* window = frame && frame->getPort() ? frame->getPort()->getWindowHandle() : nullptr;
    if (!window) return false;
    *widget = window;
    // The window already has its final size; a host that resizes its container to the UI learns it.
    CRect size;
    editor->getRect(size);
    if (resize) resize->ui_resize(resize->handle, size.width(), size.height());
    return true;
}

int LV2PanelUI::idle() {
    if (!editor || !editor->isOpen()) return 1;
    editor->idle();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Panel -> host

bool LV2PanelUI::hostRequest(intptr_t self, int32_t hostAction, int32_t index, float value, intptr_t,
                             int32_t extra) {
    auto* ui = reinterpret_cast<LV2PanelUI*>(self);
    switch (hostAction) {
    case action(ZTHostAction::SetParameter): ui->setParameter(index, value); return true;
    case action(ZTHostAction::BeginEdit): ui->touch(index, true); return true;
    case action(ZTHostAction::EndEdit): ui->touch(index, false); return true;
    case action(ZTHostAction::ResizeWindow): {
        // The panel has one size; should it change, the host's container follows through ui:resize.
        if (!ui->resize) return false;
        const auto width = static_cast<int>(static_cast<uint32_t>(index) >> 16);
        const auto height = static_cast<int>(static_cast<uint32_t>(index) & 0xFFFFu);
        return ui->resize->ui_resize(ui->resize->handle, width, height) == 0;
    }
    default: (void)extra; return false; // the rest as the effect answers them (no host there)
    }
}

void LV2PanelUI::setParameter(int32_t index, float value) {
    if (index < 0 || index >= model->getParameterCount()) return;
    const int32_t edited = layout.portOfParameter(index);
    if (edited < 0) return; // Mode on the mono plug-in
    float before[lv2desc::kMaxControls] = {};
    for (int32_t k = 0; k < layout.controlCount; ++k)
        before[k] = userValue(k);
    model->setParameterNormalized(index, value, false, true);
    // The edited port first, then every other port the edit changed in the model, in port order (a
    // switch of "Setting" brings the other setting's values), so the host's ports follow the panel.
    writePort(layout.ports[edited].userParameter);
    for (int32_t k = 0; k < layout.controlCount; ++k)
        if (layout.parameters[k].index != index && bitsOf(userValue(k)) != bitsOf(before[k])) writePort(k);
}

void LV2PanelUI::touch(int32_t index, bool grabbed) {
    const int32_t port = layout.portOfParameter(index);
    if (port < 0) return;
    if (grabbed)
        model->beginEdit(index);
    else
        model->endEdit(index);
    if (touchFeature) touchFeature->touch(touchFeature->handle, static_cast<uint32_t>(port), grabbed);
}

float LV2PanelUI::userValue(int32_t control) {
    const ZTUserParameter& parameter = layout.parameters[control];
    return parameter.toUser(model->getParameterNormalized(parameter.index));
}

void LV2PanelUI::writePort(int32_t control) {
    const float user = userValue(control);
    portBits[control] = bitsOf(user); // the host shows it now: its echo is no change
    if (write)
        write(controller, static_cast<uint32_t>(layout.portOfParameter(layout.parameters[control].index)),
              sizeof(float), 0, &user);
}

// ---------------------------------------------------------------------------------------------
// Host -> panel

void LV2PanelUI::portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    if (!buffer || port >= static_cast<uint32_t>(layout.portCount)) return;
    const lv2desc::Port& p = layout.ports[port];
    if (format == 0) {
        if (size != sizeof(float)) return;
        float value = 0.0f;
        std::memcpy(&value, buffer, sizeof value);
        switch (p.kind) {
        case lv2desc::PortKind::Control: applyControl(p.userParameter, value); break;
        case lv2desc::PortKind::Enabled:
            if (bitsOf(value) != enabledBits && std::isfinite(value)) {
                enabledBits = bitsOf(value);
                model->setBypass(!(value > 0.5f));
            }
            break;
        case lv2desc::PortKind::Meter: model->setMeterDecibels(value); break;
        case lv2desc::PortKind::Indicator: model->setIndicatorValue(value); break;
        default: break;
        }
    } else if (eventTransfer != 0 && format == eventTransfer && p.kind == lv2desc::PortKind::Notify) {
        applyNotice(buffer, size);
    }
}

void LV2PanelUI::applyControl(int32_t control, float value) {
    if (control < 0 || control >= layout.controlCount) return;
    // As the DSP does: only a port value that changed applies, and only when the model does not hold
    // it already (user units cannot carry every stored value's bits, e.g. those of a restored state).
    const uint32_t bits = bitsOf(value);
    if (bits == portBits[control] || !std::isfinite(value)) return;
    portBits[control] = bits;
    const ZTUserParameter& parameter = layout.parameters[control];
    float user = value < parameter.minimum ? parameter.minimum : value;
    if (user > parameter.maximum) user = parameter.maximum;
    if (parameter.steps > 1) user = std::floor(user + 0.5f);
    if (user == parameter.toUser(model->getParameterNormalized(parameter.index))) return;
    model->setParameterNormalized(parameter.index, parameter.toNormalized(user), false, true);
}

void LV2PanelUI::applyNotice(const void* buffer, uint32_t size) {
    // A whole atom: its header, a generation count and the state record.
    if (size < sizeof(LV2_Atom)) return;
    const auto* atom = static_cast<const LV2_Atom*>(buffer);
    if (atom->type != noticeType || atom->size < sizeof(uint32_t) || atom->size > size - sizeof(LV2_Atom))
        return;
    const auto* body = reinterpret_cast<const uint8_t*>(atom + 1);
    uint32_t generation = 0;
    std::memcpy(&generation, body, sizeof generation);
    if (hasGeneration && generation == appliedGeneration) return;
    const auto length = static_cast<int32_t>(atom->size - sizeof(uint32_t));
    const uint8_t* record = body + sizeof(uint32_t);
    // The DSP sends the effect's own record ("Pmtr", the size writeState gives); anything else, or a
    // record the effect refuses, leaves the model as it is, and the next notice tries again.
    if (length != model->writeState(nullptr, 0) || std::memcmp(record, "Pmtr", 4) != 0) return;
    if (model->readState(record, length, false) <= 0) return;
    hasGeneration = true;
    appliedGeneration = generation;
}
