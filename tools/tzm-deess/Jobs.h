// What a run of the renderer works on, taken from its options: the plug-in module, the preset, the
// effect's settings, and in a batch the list of inputs with their outputs.
#pragma once

#include "Engine.h"
#include "Options.h"
#include "Render.h"

#include <string>
#include <vector>

// Presets are numbered 1 to 9 for users, as hosts list them after program "Default". Number 0 was
// the first preset in earlier versions of this program; it is refused rather than read as
// another preset, so an old script stops with a message instead of rendering something else.
int resolvePreset(const std::string& text, const std::vector<PresetInfo>& presets);
EffectSettings settingsFrom(const Options& options, int preset);
// The plug-in module to render through: the one chosen, or the one installed beside the program.
std::string findPlugin(const std::string& chosen);
// Frames announced by a file's header, for the progress bar (0 when unknown).
long announcedFrames(const std::string& path);
// The jobs of a batch (--out-dir): one for each input, its output in the folder (made if missing).
std::vector<RenderJob> batchJobs(const Options& options);
