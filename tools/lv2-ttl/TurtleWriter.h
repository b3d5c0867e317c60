// The Turtle texts of the LV2 bundle, made from the effect's own description (lv2desc).
#pragma once

#include <string>

namespace lv2ttl {

constexpr const char* kManifestFile = "manifest.ttl";
constexpr const char* kPluginFile = "TZMDeEsser.ttl";
constexpr const char* kPresetFile = "presets.ttl";

// The three files' texts; withUi adds the panel's description.
std::string manifestText(bool withUi);
std::string pluginText(bool withUi);
std::string presetText();

// Writes the three files into folder (which must exist); false with a message otherwise.
bool writeBundleFiles(const std::string& folder, bool withUi, std::string& error);

} // namespace lv2ttl
