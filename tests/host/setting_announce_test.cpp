// A switch of the setting on the panel changes every parameter whose value differs between A and B:
// the host hears of each one, so that a host's own view of the parameters (a generic form, which
// keeps the values the plug-in last reported) shows what the plug-in holds. Through the built
// TZMDeEsser.so in the test host, its editor in a real X server, clicked with XTest. Skipped
// without $DISPLAY.
#include <gtest/gtest.h> // before Xlib, whose macros clash with gtest's names

#include "HostScreen.h"
#include "VstHost.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kParameters = 6; // Setting, Mode, Active, S-Reduction, Auto Threshold, Filter

class SettingAnnounce : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X server: DISPLAY is not set";
        screen = std::make_unique<HostScreen>();
        ASSERT_NE(screen->display, nullptr) << "cannot reach the X server of DISPLAY";
        std::string error;
        plugin = vsthost::Plugin::load(TZM_PLUGIN_PATH, error);
        ASSERT_NE(plugin, nullptr) << error;
        plugin->setSampleRate(48000);
        plugin->setBlockSize(256);
        ASSERT_EQ(plugin->effect()->numParams, kParameters);
    }
    void TearDown() override {
        if (plugin) plugin->dispatch(effEditClose);
    }

    bool idleUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            screen->sync();
            plugin->dispatch(effEditIdle);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    void click(int x, int y) {
        screen->moveTo(kOriginX + x, kOriginY + y);
        screen->button(1, true);
        screen->button(1, false);
        screen->sync();
    }
    // The host's view: the values it set, then every automation the plug-in reported since.
    void applyAutomation(std::vector<float>& view, size_t from) const {
        for (size_t i = from; i < plugin->events.size(); ++i) {
            const vsthost::HostEvent& e = plugin->events[i];
            if (e.opcode == audioMasterAutomate && e.index >= 0 && e.index < kParameters)
                view[static_cast<size_t>(e.index)] = e.opt;
        }
    }
    std::vector<int32_t> automatedSince(size_t from) const {
        std::vector<int32_t> indexes;
        for (size_t i = from; i < plugin->events.size(); ++i)
            if (plugin->events[i].opcode == audioMasterAutomate) indexes.push_back(plugin->events[i].index);
        return indexes;
    }

    static constexpr int kOriginX = 40;
    static constexpr int kOriginY = 30;
    std::unique_ptr<HostScreen> screen;
    std::unique_ptr<vsthost::Plugin> plugin;
};

TEST_F(SettingAnnounce, EveryParameterTheSwitchChangedIsAutomated) {
    // Setting A as a generic form sets it: Mid, S-Reduction 20, Female; B keeps the defaults.
    plugin->setParameter(1, 1.0f / 3.0f);
    plugin->setParameter(3, 1.0f);
    plugin->setParameter(5, 1.0f);
    std::vector<float> view(kParameters);
    for (int32_t i = 0; i < kParameters; ++i)
        view[static_cast<size_t>(i)] = plugin->getParameter(i);

    const Window parent = screen->makeParent(kOriginX, kOriginY);
    ASSERT_EQ(plugin->dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(parent))),
              1);
    const auto mapped = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    idleUntil([&] { return std::chrono::steady_clock::now() >= mapped; }); // the window maps
    struct Step {
        const char* name;
        int x, y;
        float setting;
        std::vector<int32_t> automated; // in the order the host hears them
    };
    const Step steps[] = {
        {"B: Mode, S-Reduction and Filter go to B's defaults", 456, 50, 1.0f, {0, 1, 3, 5}},
        {"A again: A's values come back", 418, 50, 0.0f, {0, 1, 3, 5}},
        {"A while A is lit: nothing else changes", 418, 50, 0.0f, {0}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const size_t mark = plugin->events.size();
        click(step.x, step.y);
        ASSERT_TRUE(idleUntil([&] {
            const std::vector<int32_t> seen = automatedSince(mark);
            return !seen.empty() && plugin->getParameter(0) == step.setting;
        }));
        EXPECT_EQ(automatedSince(mark), step.automated);
        applyAutomation(view, mark);
        for (int32_t i = 0; i < kParameters; ++i)
            EXPECT_EQ(view[static_cast<size_t>(i)], plugin->getParameter(i)) << "parameter " << i;
    }
}

} // namespace
