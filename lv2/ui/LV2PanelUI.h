// The LV2 UI of the de-esser (ui:X11UI): the panel in a child window of the host's ui:parent, at its
// final size (also announced through ui:resize when the host offers it), driven by the host's calls
// of the idle interface. The panel edits a parameter model (LV2PanelModel), never the DSP: its edits
// go to the host through the write function in the ports' user units, wrapped in ui:touch where the
// host offers it; the host's port values, the meter and the indicator come back through port_event.
// The DSP's notice on the "notify" port (a generation count and the state record) brings what the
// ports cannot carry (the other setting's values): a notice is applied only when its generation
// differs from the last one applied (the DSP bumps it when a state is restored), so the repeats every
// quarter second never fight an edit in progress. Needs no instance access. Every operation runs on
// the host's UI thread.
#pragma once

#include "LV2Description.h"
#include "LV2PanelModel.h"

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <memory>

class ZTEditor;

class LV2PanelUI {
public:
    // [UI] Null when the plug-in URI is not one of the bundle's, ui:parent is missing, or the panel's
    // window cannot be made there. widget receives the panel's own X window.
    static LV2PanelUI* create(const char* pluginUri, LV2UI_Write_Function write, LV2UI_Controller controller,
                              LV2UI_Widget* widget, const LV2_Feature* const* features);
    ~LV2PanelUI(); // [UI] closes the panel: its window is destroyed
    LV2PanelUI(const LV2PanelUI&) = delete;
    LV2PanelUI& operator=(const LV2PanelUI&) = delete;

    // [UI] A port's value (format 0, a float) or an atom (format atom:eventTransfer) from the host.
    void portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer);
    // [UI] Drains the window's events and refreshes the panel; 0 while the panel is open, 1 once it
    // has closed (the idle interface's answer).
    int idle();

    ZTEditor* getEditor() const { return editor.get(); } // [UI]
    LV2PanelModel& getModel() { return *model; }         // [UI]

private:
    LV2PanelUI(lv2desc::Variant variant, LV2UI_Write_Function write, LV2UI_Controller controller);
    void readFeatures(const LV2_Feature* const* features, void*& parent);
    bool open(void* parent, LV2UI_Widget* widget);
    // [UI] The editor's requests towards the host; true when handled here.
    static bool hostRequest(intptr_t self, int32_t action, int32_t index, float value, intptr_t pointer,
                            int32_t extra);
    void setParameter(int32_t index, float value);
    void touch(int32_t index, bool grabbed);
    float userValue(int32_t control); // [UI] the model's value of a control port, in user units
    void writePort(int32_t control);  // [UI] the model's value to the host
    void applyControl(int32_t control, float value);
    void applyNotice(const void* atom, uint32_t size);

    lv2desc::Layout layout;
    std::unique_ptr<LV2PanelModel> model;
    std::unique_ptr<ZTEditor> editor;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    LV2UI_Resize* resize = nullptr;
    LV2UI_Touch* touchFeature = nullptr;
    LV2_URID_Map* map = nullptr;
    LV2_URID eventTransfer = 0, noticeType = 0;
    // The port values as the host last showed them (or the UI wrote them), as float bits; kUnknown
    // before the first.
    static constexpr uint32_t kUnknown = 0x7FA0DEADu;
    uint32_t portBits[lv2desc::kMaxControls] = {};
    uint32_t enabledBits = kUnknown;
    bool hasGeneration = false;
    uint32_t appliedGeneration = 0;
};
