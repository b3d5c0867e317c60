// The bundle's panel (ui:X11UI) in a real X server, hosted through suil (the UI host library Ardour
// and jalv use) found through lilv from the bundle's own description: the UI is instantiated in an X
// window of the test as ui:parent, fed port values, meter, indicator and the DSP's notices through
// port_event, driven through the idle interface, and clicked and dragged with real (XTest) events.
// Checked: the description (no instance access, the idle interface), the child window and its size,
// the pixels against the off-screen render of the same state, the write function's values with
// ui:touch around each gesture, notices applied only on a new generation, and cleanup. Skipped
// without $DISPLAY.
#include <gtest/gtest.h> // before Xlib, whose macros clash with gtest's names

#include "DeEsser.h"
#include "DeEsserParameterIndex.h"
#include "HostScreen.h"
#include "LV2Description.h"
#include "Lv2TestHost.h"
#include "PanelSnapshot.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/ui/ui.h>
#include <suil/suil.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the UI sent the host, in order: "w<port>=<value>" for a write, "t<port>+" / "t<port>-" for
// ui:touch, "r<w>x<h>" for ui:resize.
struct HostLog {
    std::vector<std::string> events;
    std::vector<std::pair<uint32_t, float>> writes;
    int badWrites = 0; // writes of another size or protocol than a float

    void clear() {
        events.clear();
        writes.clear();
    }
};

void writePort(SuilController controller, uint32_t port, uint32_t size, uint32_t protocol,
               const void* buffer) {
    auto* log = static_cast<HostLog*>(controller);
    if (size != sizeof(float) || protocol != 0 || buffer == nullptr) {
        ++log->badWrites;
        return;
    }
    float value = 0.0f;
    std::memcpy(&value, buffer, sizeof value);
    log->writes.emplace_back(port, value);
    char text[64];
    std::snprintf(text, sizeof text, "w%u=%g", port, static_cast<double>(value));
    log->events.emplace_back(text);
}

void touchPort(SuilController controller, uint32_t port, bool grabbed) {
    static_cast<HostLog*>(controller)->events.push_back("t" + std::to_string(port) + (grabbed ? "+" : "-"));
}

int resizeUi(LV2UI_Feature_Handle handle, int width, int height) {
    static_cast<HostLog*>(handle)->events.push_back("r" + std::to_string(width) + "x" +
                                                    std::to_string(height));
    return 0;
}

std::string nodePath(const LilvNode* node) {
    char* path = lilv_file_uri_parse(lilv_node_as_uri(node), nullptr);
    std::string out = path ? path : "";
    lilv_free(path);
    return out;
}

// The bundle's UI as a host finds it: its class, binary and bundle folder.
struct UiEntry {
    std::string uri, typeUri, binary, bundle;
};

UiEntry findUi(Lv2World& world, const char* pluginUri) {
    UiEntry entry;
    const LilvPlugin* plugin = world.plugin(pluginUri);
    if (!plugin) return entry;
    LilvUIs* uis = lilv_plugin_get_uis(plugin);
    LILV_FOREACH(uis, i, uis) {
        const LilvUI* ui = lilv_uis_get(uis, i);
        entry.uri = lilv_node_as_uri(lilv_ui_get_uri(ui));
        const LilvNodes* classes = lilv_ui_get_classes(ui);
        LILV_FOREACH(nodes, c, classes)
        entry.typeUri = lilv_node_as_uri(lilv_nodes_get(classes, c));
        entry.binary = nodePath(lilv_ui_get_binary_uri(ui));
        entry.bundle = nodePath(lilv_ui_get_bundle_uri(ui));
    }
    lilv_uis_free(uis);
    return entry;
}

uint32_t portIndex(const lv2desc::Layout& layout, const char* symbol) {
    for (int32_t p = 0; p < layout.portCount; ++p)
        if (std::strcmp(layout.ports[p].symbol, symbol) == 0) return layout.ports[p].index;
    ADD_FAILURE() << "no port " << symbol;
    return 0;
}

// The state record of a de-esser switched to setting B, then given these values.
std::vector<uint8_t> recordWithB(float reduction, float filter) {
    std::unique_ptr<ZTEffect> effect(createDeEsser(2, 0));
    effect->setParameterNormalized(kParamSetting, 1.0f, false, true);
    effect->setParameterNormalized(kParamReduction, reduction, false, true);
    effect->setParameterNormalized(kParamFilter, filter, false, true);
    std::vector<uint8_t> record(static_cast<size_t>(effect->writeState(nullptr, 0)));
    effect->writeState(record.data(), static_cast<int32_t>(record.size()));
    return record;
}

class Lv2UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X server: DISPLAY is not set";
        screen = std::make_unique<HostScreen>();
        ASSERT_NE(screen->display, nullptr) << "cannot reach the X server of DISPLAY";
        host = suil_host_new(&writePort, nullptr, nullptr, nullptr);
        ASSERT_NE(host, nullptr);
        std::unique_ptr<ZTEffect> effect(createDeEsser(2, 0));
        ASSERT_TRUE(lv2desc::describe(*effect, lv2desc::Variant::Stereo, stereo));
        ASSERT_TRUE(lv2desc::describe(*effect, lv2desc::Variant::Mono, mono));
    }
    void TearDown() override {
        if (instance) suil_instance_free(instance);
        if (host) suil_host_free(host);
    }

    // Instantiates the UI of pluginUri in a new parent window at (originX, originY), with the
    // features the test names (ui:parent unless withParent is false).
    SuilInstance* instantiate(const char* pluginUri, bool withParent = true, bool withResize = true,
                              bool withMap = true) {
        const UiEntry ui = findUi(world, pluginUri);
        EXPECT_EQ(ui.typeUri, LV2_UI__X11UI);
        if (ui.typeUri != LV2_UI__X11UI) return nullptr;
        parent = screen->makeParent(originX, originY);
        parentFeature = {LV2_UI__parent, reinterpret_cast<void*>(static_cast<uintptr_t>(parent))};
        resizeFeature = {&log, &resizeUi};
        resizeEntry = {LV2_UI__resize, &resizeFeature};
        idleEntry = {LV2_UI__idleInterface, nullptr};
        std::vector<const LV2_Feature*> list;
        if (withParent) list.push_back(&parentFeature);
        if (withResize) list.push_back(&resizeEntry);
        if (withMap) list.push_back(world.features()[0]);
        list.push_back(&idleEntry);
        list.push_back(nullptr);
        SuilInstance* made =
            suil_instance_new(host, &log, LV2_UI__X11UI, pluginUri, ui.uri.c_str(), ui.typeUri.c_str(),
                              ui.bundle.c_str(), ui.binary.c_str(), list.data());
        if (made) {
            idle = static_cast<const LV2UI_Idle_Interface*>(
                suil_instance_extension_data(made, LV2_UI__idleInterface));
            EXPECT_NE(idle, nullptr) << "the UI offers the idle interface";
        }
        return made;
    }

    void sendFloat(uint32_t port, float value) {
        suil_instance_port_event(instance, port, sizeof value, 0, &value);
    }
    void sendNotice(uint32_t port, uint32_t generation, const std::vector<uint8_t>& record) {
        std::vector<uint8_t> buffer(sizeof(LV2_Atom) + sizeof generation + record.size());
        LV2_Atom atom{static_cast<uint32_t>(sizeof generation + record.size()),
                      world.urid(lv2desc::kNoticeTypeUri)};
        std::memcpy(buffer.data(), &atom, sizeof atom);
        std::memcpy(buffer.data() + sizeof atom, &generation, sizeof generation);
        std::memcpy(buffer.data() + sizeof atom + sizeof generation, record.data(), record.size());
        suil_instance_port_event(instance, port, static_cast<uint32_t>(buffer.size()),
                                 world.urid(LV2_ATOM__eventTransfer), buffer.data());
    }

    // Idle calls, as a host's timer makes them, for the given time (the panel refreshes at most
    // every 20 ms of its own clock).
    void idleFor(int milliseconds) {
        idleUntil([] { return false; }, milliseconds);
    }
    bool idleUntil(const std::function<bool()>& done, int milliseconds = 5000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            screen->sync();
            EXPECT_EQ(idle->idle(suil_instance_get_handle(instance)), 0) << "idle keeps an open panel alive";
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    Window panelWindow() {
        const std::vector<Window> children = screen->children(parent);
        return children.size() == 1 ? children[0] : 0;
    }
    // Pixels of the panel's window that differ from the off-screen render of state (RGB compared).
    int differingPixels(const snapshot::PanelState& state) {
        std::string error;
        const kit::PixelBuffer image = snapshot::renderPanel(state, error);
        EXPECT_FALSE(image.isEmpty()) << error;
        const Window window = panelWindow();
        if (image.isEmpty() || window == 0) return kPanelWidth * kPanelHeight;
        XImage* shot =
            XGetImage(screen->display, window, 0, 0, kPanelWidth, kPanelHeight, AllPlanes, ZPixmap);
        if (shot == nullptr) return kPanelWidth * kPanelHeight;
        int differing = 0;
        for (int y = 0; y < kPanelHeight; ++y)
            for (int x = 0; x < kPanelWidth; ++x)
                if ((XGetPixel(shot, x, y) & 0xFFFFFF) != (image.view().pixel(x, y) & kit::kPixelRgbMask))
                    ++differing;
        XDestroyImage(shot);
        return differing;
    }
    // Idles until the window shows state, at most three seconds (a sanitizer build paints slowly);
    // the differing pixels then.
    int settleOn(const snapshot::PanelState& state) {
        int differing = 0;
        idleUntil([&] { return (differing = differingPixels(state)) == 0; }, 3000);
        return differing;
    }
    void click(int x, int y) {
        screen->moveTo(originX + x, originY + y);
        screen->button(1, true);
        screen->button(1, false);
        screen->sync();
    }

    Lv2World world;
    std::unique_ptr<HostScreen> screen;
    SuilHost* host = nullptr;
    SuilInstance* instance = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    HostLog log;
    Window parent = 0;
    LV2_Feature parentFeature{}, resizeEntry{}, idleEntry{};
    LV2UI_Resize resizeFeature{};
    lv2desc::Layout stereo, mono;
    const int originX = 60;
    const int originY = 50;
};

TEST_F(Lv2UiTest, BothPluginsNameThePanelWhichNeedsNoInstanceAccess) {
    LilvNode* instanceAccess = world.uri("http://lv2plug.in/ns/ext/instance-access");
    LilvNode* idleInterface = world.uri(LV2_UI__idleInterface);
    LilvNode* parentNode = world.uri(LV2_UI__parent);
    LilvNode* required = world.uri(LV2_CORE__requiredFeature);
    LilvNode* extensionData = world.uri(LV2_CORE__extensionData);
    for (const char* pluginUri : {lv2desc::kStereoUri, lv2desc::kMonoUri}) {
        SCOPED_TRACE(pluginUri);
        const UiEntry ui = findUi(world, pluginUri);
        EXPECT_EQ(ui.uri, lv2desc::kUiUri);
        EXPECT_EQ(ui.typeUri, LV2_UI__X11UI);
        EXPECT_EQ(ui.binary, std::string(TZM_LV2_BUNDLE) + "/" + lv2desc::kUiBinary);
        LilvNode* uiNode = world.uri(lv2desc::kUiUri);
        LilvNodes* needs = lilv_world_find_nodes(world.world(), uiNode, required, nullptr);
        std::vector<std::string> names;
        LILV_FOREACH(nodes, n, needs)
        names.emplace_back(lilv_node_as_uri(lilv_nodes_get(needs, n)));
        EXPECT_EQ(names.size(), 2u);
        EXPECT_TRUE(lilv_nodes_contains(needs, parentNode));
        EXPECT_TRUE(lilv_nodes_contains(needs, idleInterface));
        EXPECT_FALSE(lilv_nodes_contains(needs, instanceAccess)) << "the UI runs apart from the DSP";
        lilv_nodes_free(needs);
        EXPECT_TRUE(lilv_world_ask(world.world(), uiNode, extensionData, idleInterface));
        lilv_node_free(uiNode);
    }
    for (LilvNode* node : {instanceAccess, idleInterface, parentNode, required, extensionData})
        lilv_node_free(node);
}

TEST_F(Lv2UiTest, OpensAtItsSizeShowsThePortsAndGivesClicksAndADragToTheHostWithTouch) {
    suil_host_set_touch_func(host, &touchPort);
    instance = instantiate(lv2desc::kStereoUri);
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(idle, nullptr);
    // A child window of ui:parent at the panel's size, which is the widget; announced by ui:resize.
    const Window window = panelWindow();
    ASSERT_NE(window, 0u) << "the panel's own window inside ui:parent";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(suil_instance_get_widget(instance)), window);
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(screen->display, window, &attributes));
    EXPECT_EQ(attributes.width, 588);
    EXPECT_EQ(attributes.height, 120);
    EXPECT_EQ(log.events, (std::vector<std::string>{"r588x120"}));

    // The host's port values (as at instantiation), the meter at 10 dB (five lamps) and the indicator.
    sendFloat(portIndex(stereo, "s_reduction"), 14.0f);
    sendFloat(portIndex(stereo, "mode"), 3.0f);
    sendFloat(portIndex(stereo, "filter"), 1.0f);
    sendFloat(portIndex(stereo, "sr"), 10.0f);
    sendFloat(portIndex(stereo, "overload"), 2.0f);
    snapshot::PanelState state;
    state.parameters = {{kParamReduction, 0.7f}, {kParamMode, 1.0f}, {kParamFilter, 1.0f}};
    state.meter = 0.5f;
    EXPECT_EQ(settleOn(state), 0) << "the panel shows the ports and the meter";
    sendFloat(portIndex(stereo, "sr"), 0.0f);
    state.meter = 0.0f;
    EXPECT_EQ(settleOn(state), 0) << "the meter follows the port down";
    EXPECT_TRUE(log.writes.empty()) << "values from the host are not written back";

    // A real click on B: Setting 1 inside its gesture. B has its own values (the defaults), which
    // the host's ports do not show: the switch writes those that differ, so the ports follow the panel.
    log.clear();
    const std::string setting = std::to_string(portIndex(stereo, "setting"));
    click(456, 50);
    ASSERT_TRUE(idleUntil([&] { return !log.events.empty() && log.events.back() == "t" + setting + "-"; }));
    EXPECT_EQ(log.events, (std::vector<std::string>{
                              "t" + setting + "+", "w" + setting + "=1",
                              "w" + std::to_string(portIndex(stereo, "s_reduction")) + "=0",
                              "w" + std::to_string(portIndex(stereo, "filter")) + "=0",
                              "w" + std::to_string(portIndex(stereo, "mode")) + "=0", "t" + setting + "-"}));

    // A drag up the knob: writes of S-Reduction between its touch, the last where the drag ended.
    log.clear();
    const uint32_t reduction = portIndex(stereo, "s_reduction");
    screen->moveTo(originX + 125, originY + 64);
    screen->button(1, true);
    screen->sync();
    idleFor(30);
    for (int step = 1; step <= 5; ++step) {
        screen->moveTo(originX + 125, originY + 64 - 6 * step);
        screen->sync();
        idleFor(15);
    }
    screen->button(1, false);
    screen->sync();
    const std::string r = std::to_string(reduction);
    ASSERT_TRUE(idleUntil([&] { return !log.events.empty() && log.events.back() == "t" + r + "-"; }));
    ASSERT_GE(log.events.size(), 3u);
    EXPECT_EQ(log.events.front(), "t" + r + "+");
    float last = -1.0f;
    for (const auto& [port, value] : log.writes) {
        EXPECT_EQ(port, reduction) << "only S-Reduction changes in a knob drag";
        EXPECT_GE(value, 0.0f);
        EXPECT_LE(value, 20.0f);
        last = value;
    }
    ASSERT_GE(log.writes.size(), 2u) << "the drag moves the knob step by step";
    EXPECT_GT(last, 0.0f);
    EXPECT_EQ(log.badWrites, 0);

    // After the held control's 500 ms the window shows B with the knob where the drag left it.
    idleFor(600);
    state.parameters = {{kParamSetting, 1.0f}, {kParamReduction, last / 20.0f}};
    EXPECT_EQ(settleOn(state), 0);

    // Cleanup takes the window down.
    suil_instance_free(instance);
    instance = nullptr;
    screen->sync();
    EXPECT_TRUE(screen->children(parent).empty()) << "cleanup destroys the panel's window";
}

TEST_F(Lv2UiTest, NoticesApplyOnlyWhenTheirGenerationChanges) {
    instance = instantiate(lv2desc::kStereoUri);
    ASSERT_NE(instance, nullptr);
    const uint32_t notify = portIndex(stereo, "notify");
    const uint32_t reduction = portIndex(stereo, "s_reduction");
    sendFloat(reduction, 4.0f);
    // The first notice brings the DSP's state: B current, with its own values.
    sendNotice(notify, 7, recordWithB(0.35f, 1.0f));
    snapshot::PanelState state;
    state.parameters = {{kParamSetting, 1.0f}, {kParamReduction, 0.35f}, {kParamFilter, 1.0f}};
    EXPECT_EQ(settleOn(state), 0) << "the first notice's record";
    // The repeat of the same generation with other values (as while an edit is under way) and a
    // host port that shows its old value again change nothing.
    sendNotice(notify, 7, recordWithB(0.9f, 0.0f));
    sendFloat(reduction, 4.0f);
    idleFor(60);
    EXPECT_EQ(differingPixels(state), 0) << "same generation: ignored";
    // A restore in the DSP bumps the generation: applied.
    sendNotice(notify, 8, recordWithB(0.9f, 0.0f));
    state.parameters = {{kParamSetting, 1.0f}, {kParamReduction, 0.9f}, {kParamFilter, 0.0f}};
    EXPECT_EQ(settleOn(state), 0) << "a new generation's record";
    // A port the host changes applies on top.
    sendFloat(reduction, 2.0f);
    state.parameters = {{kParamSetting, 1.0f}, {kParamReduction, 0.1f}, {kParamFilter, 0.0f}};
    EXPECT_EQ(settleOn(state), 0);
    // Atoms that are no notice, cut short or with a record the effect refuses change nothing.
    const std::vector<uint8_t> garbage(40, 0xAB);
    sendNotice(notify, 9, garbage);
    std::vector<uint8_t> shortAtom(sizeof(LV2_Atom) + 2, 0);
    suil_instance_port_event(instance, notify, static_cast<uint32_t>(shortAtom.size()),
                             world.urid(LV2_ATOM__eventTransfer), shortAtom.data());
    suil_instance_port_event(instance, notify, 3, world.urid(LV2_ATOM__eventTransfer), garbage.data());
    suil_instance_port_event(instance, reduction, 2, 0, garbage.data());
    idleFor(60);
    EXPECT_EQ(differingPixels(state), 0);
    EXPECT_TRUE(log.writes.empty());
}

TEST_F(Lv2UiTest, TheDspsOwnNoticeBringsTheOtherSetting) {
    // The DSP switched to B with S-Reduction 7 there; the panel, opened on ports showing A, learns it
    // from the first notice the DSP sends on "notify".
    Lv2Instance dsp(world, lv2desc::kStereoUri, 48000.0, true);
    ASSERT_TRUE(dsp.ok());
    dsp.connectNotify(true);
    dsp.activate();
    dsp.set("setting", 1.0f);
    dsp.set("s_reduction", 7.0f);
    dsp.run(256);
    const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*>(dsp.notifyBuffer());
    ASSERT_GT(sequence->atom.size, sizeof(LV2_Atom_Sequence_Body)) << "a notice with the first run";
    const auto* event = lv2_atom_sequence_begin(&sequence->body);
    ASSERT_EQ(event->body.type, world.urid(lv2desc::kNoticeTypeUri));

    instance = instantiate(lv2desc::kStereoUri);
    ASSERT_NE(instance, nullptr);
    suil_instance_port_event(instance, portIndex(stereo, "notify"),
                             static_cast<uint32_t>(sizeof(LV2_Atom) + event->body.size),
                             world.urid(LV2_ATOM__eventTransfer), &event->body);
    snapshot::PanelState state;
    state.parameters = {{kParamSetting, 1.0f}, {kParamReduction, 0.35f}};
    EXPECT_EQ(settleOn(state), 0);
    dsp.deactivate();
}

TEST_F(Lv2UiTest, TheMonoPanelHidesTheModePairAndRunsWithoutOptionalFeatures) {
    instance = instantiate(lv2desc::kMonoUri, true, false, false);
    ASSERT_NE(instance, nullptr) << "ui:resize, ui:touch and urid:map are optional";
    EXPECT_TRUE(log.events.empty()) << "no ui:resize offered, none called";
    sendFloat(portIndex(mono, "s_reduction"), 10.0f);
    sendFloat(portIndex(mono, "sr"), 4.0f);
    // Without urid:map a notice cannot be told from other atoms: ignored.
    const std::vector<uint8_t> record = recordWithB(0.9f, 1.0f);
    std::vector<uint8_t> buffer(sizeof(LV2_Atom) + 4 + record.size(), 0);
    suil_instance_port_event(instance, portIndex(mono, "notify"), static_cast<uint32_t>(buffer.size()), 1,
                             buffer.data());
    snapshot::PanelState state;
    state.parameters = {{kParamReduction, 0.5f}};
    state.meter = 0.2f;
    state.inputs = 1;
    EXPECT_EQ(settleOn(state), 0);
    click(322 + 10, 78); // Active off, written without touch
    ASSERT_TRUE(idleUntil([&] { return !log.writes.empty(); }));
    EXPECT_EQ(log.events, (std::vector<std::string>{"w" + std::to_string(portIndex(mono, "active")) + "=0"}));
}

TEST_F(Lv2UiTest, RefusesWithoutAParentOrForAnotherPlugin) {
    EXPECT_EQ(instantiate(lv2desc::kStereoUri, false), nullptr) << "ui:parent is required";
    EXPECT_TRUE(screen->children(parent).empty());
    const UiEntry ui = findUi(world, lv2desc::kStereoUri);
    parent = screen->makeParent(originX, originY);
    parentFeature = {LV2_UI__parent, reinterpret_cast<void*>(static_cast<uintptr_t>(parent))};
    const LV2_Feature* features[] = {&parentFeature, nullptr};
    EXPECT_EQ(suil_instance_new(host, &log, LV2_UI__X11UI, "urn:example:other", ui.uri.c_str(),
                                ui.typeUri.c_str(), ui.bundle.c_str(), ui.binary.c_str(), features),
              nullptr);
    EXPECT_TRUE(screen->children(parent).empty());
    // A parent that is no window: the panel cannot be made there, and the host lives on.
    parentFeature.data = reinterpret_cast<void*>(uintptr_t{0x7ffffff0});
    EXPECT_EQ(suil_instance_new(host, &log, LV2_UI__X11UI, lv2desc::kStereoUri, ui.uri.c_str(),
                                ui.typeUri.c_str(), ui.bundle.c_str(), ui.binary.c_str(), features),
              nullptr);
}

} // namespace
