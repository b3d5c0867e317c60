// Loads the built TZMDeEsser.so through the test host, as a host does. The module's path comes from
// the environment (TZM_PLUGIN, set by ctest) or, when run by hand, from the build that made the test.
#pragma once

#include "VstHost.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>

inline std::string pluginPath() {
    if (const char* path = std::getenv("TZM_PLUGIN"); path && *path) return path;
    return TZM_PLUGIN_DEFAULT_PATH;
}

inline std::unique_ptr<vsthost::Plugin> loadPlugin(vsthost::HostConfig config = {}) {
    std::string error;
    auto plugin = vsthost::Plugin::load(pluginPath(), error, std::move(config));
    EXPECT_TRUE(plugin) << error;
    return plugin;
}

class PluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        plugin = loadPlugin();
        ASSERT_TRUE(plugin);
    }
    std::unique_ptr<vsthost::Plugin> plugin;
};
