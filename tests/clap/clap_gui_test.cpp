// The CLAP plug-in's panel in a real X server, through the GUI extension in our test host: the window
// exists right after set_parent, the host's timer and descriptor drive it (or, for a host with
// neither, its own idle through request_callback), every timer goes with the panel, the orders hosts
// use work many times over, and a real (XTest) click on B and a knob drag reach the host as gesture
// and value events, through flush while inactive and through process while active. Skipped without
// $DISPLAY.
#include <gtest/gtest.h> // before Xlib, whose macros clash with gtest's names

#include "ClapFixture.h"

#include "HostScreen.h" // after the declarations: Xlib's macros clash with their names

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using claphost::Host;
using claphost::HostOptions;
using claphost::Instance;
using claphost::OutputEvents;

constexpr int kParentX = 60, kParentY = 80;

const clap_plugin_gui* guiOf(Instance& plugin) {
    return plugin.extension<clap_plugin_gui>(CLAP_EXT_GUI);
}

clap_window x11Window(Window w) {
    clap_window window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = w;
    return window;
}

// Runs the host's timers and descriptors (or on_main_thread) for a while, as a host's event loop does.
void pump(Host& host, Instance& plugin, int milliseconds, bool mainThreadCalls = false) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        host.runFds(plugin.plugin());
        host.runTimers(plugin.plugin());
        if (mainThreadCalls) plugin.plugin()->on_main_thread(plugin.plugin());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The same until `done` holds (or 60 s pass, on a machine however busy): the X server and the
// panel's refresh pass take real time.
bool pumpUntil(Host& host, Instance& plugin, const std::function<bool()>& done,
               bool mainThreadCalls = false) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        pump(host, plugin, 10, mainThreadCalls);
        if (done()) return true;
    }
    return false;
}

// A press held until the panel has seen it (the pointer state is read back while a control tracks).
void pressAndRelease(HostScreen& screen, Host& host, Instance& plugin, bool mainThreadCalls) {
    screen.button(1, true);
    pump(host, plugin, 300, mainThreadCalls);
    screen.button(1, false);
}

uint32_t readBE(const std::vector<uint8_t>& b, size_t at) {
    return (static_cast<uint32_t>(b[at]) << 24) | (static_cast<uint32_t>(b[at + 1]) << 16) |
           (static_cast<uint32_t>(b[at + 2]) << 8) | b[at + 3];
}

std::vector<std::pair<uint16_t, clap_id>> gestures(const OutputEvents& out) {
    std::vector<std::pair<uint16_t, clap_id>> list;
    for (const auto& e : out.events)
        list.emplace_back(e.type, e.id);
    return list;
}

class ClapGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no X server: DISPLAY is not set";
        screen = std::make_unique<HostScreen>();
        ASSERT_NE(screen->display, nullptr);
        module = loadModule();
        ASSERT_TRUE(module);
    }
    std::unique_ptr<HostScreen> screen;
    std::unique_ptr<claphost::Module> module;
};

TEST_F(ClapGuiTest, EmbeddedAtSetParentAndDrivenByTheHostsTimerAndDescriptor) {
    Host host;
    auto plugin = makeInstance(*module, host);
    ASSERT_TRUE(plugin);
    const clap_plugin_gui* gui = guiOf(*plugin);
    ASSERT_NE(gui, nullptr);
    const clap_plugin* p = plugin->plugin();
    EXPECT_TRUE(gui->is_api_supported(p, "x11", false));
    EXPECT_FALSE(gui->is_api_supported(p, "x11", true));
    EXPECT_FALSE(gui->is_api_supported(p, "wayland", false));
    EXPECT_FALSE(gui->is_api_supported(p, "win32", false));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(gui->get_preferred_api(p, &api, &floating));
    EXPECT_STREQ(api, "x11");
    EXPECT_FALSE(floating);
    EXPECT_FALSE(gui->create(p, "x11", true));
    ASSERT_TRUE(gui->create(p, "x11", false));
    EXPECT_FALSE(gui->set_scale(p, 2.0));
    EXPECT_FALSE(gui->can_resize(p));
    clap_gui_resize_hints hints{};
    EXPECT_FALSE(gui->get_resize_hints(p, &hints));
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(gui->get_size(p, &w, &h));
    EXPECT_EQ(w, 588u);
    EXPECT_EQ(h, 120u);
    EXPECT_FALSE(gui->set_size(p, 600, 130));
    EXPECT_TRUE(gui->set_size(p, 588, 120));
    const Window parent = screen->makeParent(kParentX, kParentY);
    const clap_window window = x11Window(parent);
    ASSERT_TRUE(gui->set_parent(p, &window));
    // The child exists, mapped, before show (some hosts look for it right after set_parent).
    const auto children = screen->children(parent);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_TRUE(screen->mappedOfPanelSize(children[0]));
    ASSERT_EQ(host.timers().size(), 1u);
    EXPECT_EQ(host.timers().begin()->second, 40u);
    ASSERT_EQ(host.fds().size(), 1u);
    EXPECT_EQ(host.fds().begin()->second, CLAP_POSIX_FD_READ);
    EXPECT_TRUE(gui->show(p));
    pump(host, *plugin, 100);
    EXPECT_TRUE(gui->hide(p));
    EXPECT_TRUE(gui->show(p));
    gui->destroy(p);
    EXPECT_TRUE(host.timers().empty());
    EXPECT_TRUE(host.fds().empty());
    EXPECT_TRUE(screen->children(parent).empty());
    screen->destroy(parent);
    EXPECT_TRUE(host.violations().empty());
}

// Real clicks and drags: B on the Setting pair, then the knob, as gesture begin, values and end.
TEST_F(ClapGuiTest, ClickOnBAndKnobDragArriveAsGesturesAndValues) {
    Host host;
    auto plugin = makeInstance(*module, host);
    ASSERT_TRUE(plugin);
    const clap_plugin_gui* gui = guiOf(*plugin);
    const clap_plugin* p = plugin->plugin();
    ASSERT_TRUE(gui->create(p, "x11", false));
    const Window parent = screen->makeParent(kParentX, kParentY);
    const clap_window window = x11Window(parent);
    ASSERT_TRUE(gui->set_parent(p, &window));
    ASSERT_TRUE(gui->show(p));
    pump(host, *plugin, 150);

    // Inactive: the main thread applies the edit; the host hears of it at its next flush.
    host.clearCalls();
    screen->moveTo(parent, 455, 50);
    pressAndRelease(*screen, host, *plugin, false);
    EXPECT_TRUE(pumpUntil(host, *plugin, [&] { return plugin->value(kSettingId) == 1.0; }));
    pump(host, *plugin, 100);
    EXPECT_GE(host.count("params.request_flush"), 1);
    EXPECT_GE(host.count("params.rescan 1"), 1); // the other values are setting B's
    OutputEvents out;
    plugin->flush(nullptr, &out);
    const std::vector<std::pair<uint16_t, clap_id>> clickB = {{CLAP_EVENT_PARAM_GESTURE_BEGIN, kSettingId},
                                                              {CLAP_EVENT_PARAM_VALUE, kSettingId},
                                                              {CLAP_EVENT_PARAM_GESTURE_END, kSettingId}};
    EXPECT_EQ(gestures(out), clickB);
    ASSERT_EQ(out.events.size(), 3u);
    EXPECT_EQ(out.events[1].value, 1.0);

    // Active and processing: the audio thread applies the drag and reports it in process.
    ASSERT_TRUE(plugin->activate(48000, 1, 256));
    ASSERT_TRUE(plugin->startProcessing());
    auto audio = testSignal<float>(2, 256);
    auto ptr = pointers(audio);
    screen->moveTo(parent, 147, 80);
    screen->button(1, true);
    pump(host, *plugin, 300);
    for (int y = 78; y >= 30; y -= 6) {
        screen->moveTo(parent, 147, y);
        pump(host, *plugin, 40);
    }
    pump(host, *plugin, 200);
    screen->button(1, false);
    pump(host, *plugin, 400);
    OutputEvents drag;
    ASSERT_EQ(plugin->process(256, ptr.data(), ptr.data(), 2, nullptr, &drag), CLAP_PROCESS_CONTINUE);
    ASSERT_GE(drag.events.size(), 3u);
    EXPECT_EQ(drag.events.front().type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(drag.events.back().type, CLAP_EVENT_PARAM_GESTURE_END);
    double last = 0;
    for (size_t i = 0; i < drag.events.size(); ++i) {
        EXPECT_EQ(drag.events[i].id, kReductionId);
        if (i > 0 && i + 1 < drag.events.size()) {
            EXPECT_EQ(drag.events[i].type, CLAP_EVENT_PARAM_VALUE);
            EXPECT_GE(drag.events[i].value, last);
            last = drag.events[i].value;
        }
    }
    EXPECT_GT(last, 0.5);
    EXPECT_EQ(plugin->value(kReductionId), last);
    gui->destroy(p);
    screen->destroy(parent);
    EXPECT_TRUE(host.violations().empty());
}

// Qtractor, clap-host and Bitwig orders, many times; destroy without hide; the host's window gone
// before destroy; the plug-in destroyed with its panel alive.
TEST_F(ClapGuiTest, TheOrdersHostsUseManyTimes) {
    Host host;
    auto plugin = makeInstance(*module, host);
    ASSERT_TRUE(plugin);
    const clap_plugin_gui* gui = guiOf(*plugin);
    const clap_plugin* p = plugin->plugin();
    uint32_t w = 0, h = 0;
    for (int round = 0; round < 5; ++round) {
        const Window parent = screen->makeParent(kParentX, kParentY);
        const clap_window window = x11Window(parent);
        switch (round % 3) {
        case 0: // Qtractor
            ASSERT_TRUE(gui->is_api_supported(p, "x11", false));
            ASSERT_TRUE(gui->create(p, "x11", false));
            ASSERT_TRUE(gui->set_parent(p, &window));
            gui->can_resize(p);
            gui->get_size(p, &w, &h);
            ASSERT_TRUE(gui->show(p));
            pump(host, *plugin, 30);
            gui->hide(p);
            gui->destroy(p);
            break;
        case 1: // clap-host: no hide before destroy
            ASSERT_TRUE(gui->create(p, "x11", false));
            gui->get_size(p, &w, &h);
            ASSERT_TRUE(gui->set_parent(p, &window));
            ASSERT_TRUE(gui->show(p));
            for (int i = 0; i < 3; ++i) {
                gui->hide(p);
                gui->show(p);
            }
            pump(host, *plugin, 30);
            gui->destroy(p);
            break;
        default: // Bitwig; the host's window goes first
            const char* api = nullptr;
            bool floating = false;
            gui->get_preferred_api(p, &api, &floating);
            ASSERT_TRUE(gui->create(p, api, floating));
            gui->is_api_supported(p, api, floating);
            gui->get_size(p, &w, &h);
            gui->can_resize(p);
            ASSERT_TRUE(gui->set_parent(p, &window));
            ASSERT_TRUE(gui->show(p));
            pump(host, *plugin, 30);
            screen->destroy(parent);
            pump(host, *plugin, 30);
            gui->destroy(p);
            break;
        }
        EXPECT_TRUE(host.timers().empty()) << round;
        EXPECT_TRUE(host.fds().empty()) << round;
        if (round % 3 != 2) screen->destroy(parent);
    }
    // Destroyed with its panel alive and shown.
    const Window parent = screen->makeParent(kParentX, kParentY);
    const clap_window window = x11Window(parent);
    ASSERT_TRUE(gui->create(p, "x11", false));
    ASSERT_TRUE(gui->set_parent(p, &window));
    ASSERT_TRUE(gui->show(p));
    plugin.reset();
    EXPECT_TRUE(host.timers().empty());
    screen->destroy(parent);
    EXPECT_TRUE(host.violations().empty());
}

// ---------------------------------------------------------------------------------------------
// Active and never processed (a host with the transport stopped and the track unmonitored): the
// panel, get_value and state.save hold what was loaded and edited, and the first block sounds as
// the renderer does with the saved record.

// The panel's pixels, once it has drawn.
std::vector<uint8_t> panelPixels(HostScreen& screen, Host& host, Instance& plugin, Window parent) {
    pump(host, plugin, 300);
    XSync(screen.display, False);
    const auto children = screen.children(parent);
    if (children.size() != 1) return {};
    XImage* image =
        XGetImage(screen.display, children[0], 0, 0, kPanelWidth, kPanelHeight, AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<uint8_t> pixels;
    for (int y = 0; y < kPanelHeight; ++y)
        for (int x = 0; x < kPanelWidth; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            pixels.push_back(static_cast<uint8_t>(pixel >> 16));
            pixels.push_back(static_cast<uint8_t>(pixel >> 8));
            pixels.push_back(static_cast<uint8_t>(pixel));
        }
    XDestroyImage(image);
    return pixels;
}

// The panel of an instance (inactive, nothing pending) that loaded record: what it must look like.
std::vector<uint8_t> referencePanel(HostScreen& screen, const claphost::Module& module,
                                    const std::vector<uint8_t>* record) {
    Host host;
    auto plugin = makeInstance(module, host);
    if (!plugin || (record && !plugin->load(*record))) return {};
    const clap_plugin_gui* gui = guiOf(*plugin);
    const Window parent = screen.makeParent(kParentX, kParentY);
    const clap_window window = x11Window(parent);
    std::vector<uint8_t> pixels;
    if (gui->create(plugin->plugin(), "x11", false) && gui->set_parent(plugin->plugin(), &window) &&
        gui->show(plugin->plugin()))
        pixels = panelPixels(screen, host, *plugin, parent);
    gui->destroy(plugin->plugin());
    screen.destroy(parent);
    return pixels;
}

// A record of the effect linked in: factory preset number (0: the defaults) with S-Reduction at user
// value reduction.
std::vector<uint8_t> presetWithReduction(int number, float reduction) {
    DirectEffect direct(2, 48000, 512);
    if (number > 0) {
        const auto preset = presetRecord(number);
        direct.effect->readState(preset.data(), static_cast<int32_t>(preset.size()), false);
    }
    direct.effect->setParameterNormalized(3, reduction / 20.0f, false, true);
    std::vector<uint8_t> record(static_cast<size_t>(direct.effect->writeState(nullptr, 0)));
    direct.effect->writeState(record.data(), static_cast<int32_t>(record.size()));
    return record;
}

// The record holds preset number's values (0: the defaults) in every parameter but S-Reduction, and
// S-Reduction at user value reduction.
::testing::AssertionResult holdsPresetWithReduction(const std::vector<uint8_t>& record, int number,
                                                    double reduction) {
    DirectEffect holder(2, 48000, 512, &record);
    DirectEffect preset(2, 48000, 512);
    if (number > 0) {
        const auto stored = presetRecord(number);
        preset.effect->readState(stored.data(), static_cast<int32_t>(stored.size()), false);
    }
    if (record.size() != 96) return ::testing::AssertionFailure() << record.size() << " bytes";
    const int32_t current = holder.effect->getCurrentSetting();
    for (int32_t setting = 0; setting < 2; ++setting) {
        holder.effect->selectSetting(setting, false);
        preset.effect->selectSetting(setting, false);
        for (int32_t i = 1; i < 6; ++i) {
            const float held = holder.effect->getParameterNormalized(i);
            const float wanted = i == 3 && setting == current ? static_cast<float>(reduction / 20.0)
                                                              : preset.effect->getParameterNormalized(i);
            if (i == 3 ? std::fabs(held - wanted) > 1e-6f : held != wanted)
                return ::testing::AssertionFailure() << "parameter " << i << " of setting " << setting << ": "
                                                     << held << ", not " << wanted;
        }
    }
    return ::testing::AssertionSuccess();
}

// The plug-in's next blocks equal the effect linked in set up with record before its first block.
bool rendersAsTheRenderer(Instance& plugin, const std::vector<uint8_t>& record) {
    DirectEffect direct(2, 48000, 512, &record);
    auto input = testSignal<float>(2, 512 * 8);
    auto viaPlugin = input, viaEffect = input;
    for (size_t at = 0; at < input[0].size(); at += 512) {
        auto in = pointers(input, at);
        auto out = pointers(viaPlugin, at);
        auto reference = pointers(viaEffect, at);
        if (plugin.process(512, in.data(), out.data(), 2) != CLAP_PROCESS_CONTINUE) return false;
        direct.process(in.data(), reference.data(), 512);
    }
    return bitsEqual(viaPlugin, viaEffect);
}

TEST_F(ClapGuiTest, LoadedNeverProcessedThenEditedOnThePanelIsWhatSaveWritesAndWhatSounds) {
    const auto loaded = presetWithReduction(2, 13.5f);
    const auto defaults = referencePanel(*screen, *module, nullptr);
    const auto loadedPanel = referencePanel(*screen, *module, &loaded);
    ASSERT_FALSE(loadedPanel.empty());
    ASSERT_NE(loadedPanel, defaults);

    Host host;
    auto plugin = makeInstance(*module, host);
    ASSERT_TRUE(plugin);
    ASSERT_TRUE(plugin->activate(48000, 1, 512)); // the order Qtractor uses, and then no process
    ASSERT_TRUE(plugin->load(loaded));
    const clap_plugin_gui* gui = guiOf(*plugin);
    const clap_plugin* p = plugin->plugin();
    ASSERT_TRUE(gui->create(p, "x11", false));
    const Window parent = screen->makeParent(kParentX, kParentY);
    const clap_window window = x11Window(parent);
    ASSERT_TRUE(gui->set_parent(p, &window));
    ASSERT_TRUE(gui->show(p));
    EXPECT_EQ(panelPixels(*screen, host, *plugin, parent), loadedPanel);
    EXPECT_FLOAT_EQ(static_cast<float>(plugin->value(kReductionId)), 13.5f);

    // A drag up on the knob, while still unprocessed.
    screen->moveTo(parent, 147, 80);
    screen->button(1, true);
    pump(host, *plugin, 300);
    for (int y = 78; y >= 40; y -= 6) {
        screen->moveTo(parent, 147, y);
        pump(host, *plugin, 40);
    }
    screen->button(1, false);
    screen->moveTo(parent, kPanelWidth + 100, kPanelHeight + 100);
    pump(host, *plugin, 200);
    const double edited = plugin->value(kReductionId);
    EXPECT_NE(edited, 13.5);
    std::vector<uint8_t> saved;
    ASSERT_TRUE(plugin->save(saved));
    EXPECT_TRUE(holdsPresetWithReduction(saved, 2, edited));
    EXPECT_EQ(readBE(saved, 20), 0u); // setting A, as loaded
    const auto shown = panelPixels(*screen, host, *plugin, parent);
    gui->destroy(p);
    screen->destroy(parent);
    EXPECT_EQ(shown, referencePanel(*screen, *module, &saved));

    ASSERT_TRUE(plugin->startProcessing());
    EXPECT_TRUE(rendersAsTheRenderer(*plugin, saved));
    EXPECT_TRUE(host.violations().empty());
}

// Active and unprocessed, the panel's edits overflow the queue to the audio thread; a load follows,
// then a refused one, then a click on B: nothing is lost, the refused load changes nothing, and the
// first processed blocks sound as the saved record does; the host then hears of the edits.
TEST_F(ClapGuiTest, AFullEditQueueThenALoadARefusedLoadAndPanelEdits) {
    Host host;
    auto plugin = makeInstance(*module, host);
    ASSERT_TRUE(plugin);
    ASSERT_TRUE(plugin->activate(48000, 1, 512));
    const clap_plugin_gui* gui = guiOf(*plugin);
    const clap_plugin* p = plugin->plugin();
    ASSERT_TRUE(gui->create(p, "x11", false));
    const Window parent = screen->makeParent(kParentX, kParentY);
    const clap_window window = x11Window(parent);
    ASSERT_TRUE(gui->set_parent(p, &window));
    ASSERT_TRUE(gui->show(p));
    pump(host, *plugin, 150);

    // Up and down on the knob until well over the queue's 1024 edits have been made.
    host.clearCalls();
    screen->moveTo(parent, 147, 60);
    screen->button(1, true);
    pump(host, *plugin, 300);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int i = 0; host.count("params.request_flush") < 1300 && std::chrono::steady_clock::now() < deadline;
         ++i) {
        screen->moveTo(parent, 147, 60 - (i % 2) * 4 - (i % 7));
        host.runFds(p);
        host.runTimers(p);
    }
    screen->moveTo(parent, 147, 30);
    pump(host, *plugin, 100);
    screen->button(1, false);
    screen->moveTo(parent, kPanelWidth + 100, kPanelHeight + 100);
    pump(host, *plugin, 200);
    ASSERT_GE(host.count("params.request_flush"), 1300);
    const double dragged = plugin->value(kReductionId);
    std::vector<uint8_t> afterDrag;
    ASSERT_TRUE(plugin->save(afterDrag));
    EXPECT_NE(dragged, 0.0);
    EXPECT_TRUE(holdsPresetWithReduction(afterDrag, 0, dragged));

    // A load is accepted; a refused one after it changes nothing.
    ASSERT_TRUE(plugin->load(presetRecord(5)));
    EXPECT_FALSE(plugin->load({0, 0, 1})); // shorter than any record
    std::vector<uint8_t> afterLoads;
    ASSERT_TRUE(plugin->save(afterLoads));
    EXPECT_EQ(afterLoads, presetRecord(5));

    // A click on B.
    screen->moveTo(parent, 455, 50);
    pressAndRelease(*screen, host, *plugin, false);
    EXPECT_TRUE(pumpUntil(host, *plugin, [&] { return plugin->value(kSettingId) == 1.0; }));
    std::vector<uint8_t> expected;
    ASSERT_TRUE(plugin->save(expected));
    EXPECT_EQ(readBE(expected, 20), 1u); // setting B, with preset 5's values in A and B
    EXPECT_TRUE(holdsPresetWithReduction(expected, 5, plugin->value(kReductionId)));

    // The first blocks sound as the saved record; the host hears of the edits in the first process.
    ASSERT_TRUE(plugin->startProcessing());
    DirectEffect direct(2, 48000, 512, &expected);
    auto input = testSignal<float>(2, 512 * 4);
    auto viaPlugin = input, viaEffect = input;
    OutputEvents out;
    for (size_t at = 0; at < input[0].size(); at += 512) {
        auto in = pointers(input, at);
        auto o = pointers(viaPlugin, at);
        auto r = pointers(viaEffect, at);
        ASSERT_EQ(plugin->process(512, in.data(), o.data(), 2, nullptr, at == 0 ? &out : nullptr),
                  CLAP_PROCESS_CONTINUE);
        direct.process(in.data(), r.data(), 512);
    }
    EXPECT_TRUE(bitsEqual(viaPlugin, viaEffect));
    std::vector<uint8_t> afterProcess;
    ASSERT_TRUE(plugin->save(afterProcess));
    EXPECT_EQ(afterProcess, expected);
    const std::vector<std::pair<uint16_t, clap_id>> heard = gestures(out);
    for (clap_id id : {kReductionId, kSettingId}) {
        const auto at = [&](uint16_t type) {
            return std::find(heard.begin(), heard.end(), std::pair<uint16_t, clap_id>{type, id}) -
                   heard.begin();
        };
        const auto size = static_cast<long>(heard.size());
        const long begin = at(CLAP_EVENT_PARAM_GESTURE_BEGIN), value = at(CLAP_EVENT_PARAM_VALUE),
                   end = at(CLAP_EVENT_PARAM_GESTURE_END);
        EXPECT_TRUE(begin < value && value < end && end < size) << id;
    }
    for (const auto& e : out.events) {
        if (e.type == CLAP_EVENT_PARAM_VALUE) {
            EXPECT_EQ(e.value, plugin->value(e.id)) << e.id;
        }
    }
    gui->destroy(p);
    screen->destroy(parent);
    EXPECT_TRUE(host.violations().empty());
}

// A host without timer and descriptor support: the panel keeps itself going through
// request_callback and on_main_thread, and a click still arrives.
TEST_F(ClapGuiTest, AHostWithoutTimersGetsTheOwnIdle) {
    HostOptions options;
    options.timers = options.fds = false;
    Host host(options);
    auto plugin = makeInstance(*module, host);
    ASSERT_TRUE(plugin);
    const clap_plugin_gui* gui = guiOf(*plugin);
    const clap_plugin* p = plugin->plugin();
    ASSERT_TRUE(gui->create(p, "x11", false));
    const Window parent = screen->makeParent(kParentX, kParentY);
    const clap_window window = x11Window(parent);
    ASSERT_TRUE(gui->set_parent(p, &window));
    EXPECT_GE(host.count("request_callback"), 1);
    ASSERT_TRUE(gui->show(p));
    pump(host, *plugin, 150, true);
    screen->moveTo(parent, 455, 50);
    pressAndRelease(*screen, host, *plugin, true);
    EXPECT_TRUE(pumpUntil(
        host, *plugin, [&] { return plugin->value(kSettingId) == 1.0; }, true));
    EXPECT_GT(host.count("request_callback"), 10);
    gui->destroy(p);
    host.clearCalls();
    plugin->plugin()->on_main_thread(p);
    EXPECT_EQ(host.count("request_callback"), 0); // the chain ends with the panel
    screen->destroy(parent);
}

} // namespace
