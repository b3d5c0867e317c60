// Stand-in used while the program is built without the plug-in loader: only --direct renders.
#include "Engine.h"
#include "Options.h"

bool pluginEngineAvailable() {
    return false;
}

std::unique_ptr<RenderEngine> makePluginEngine(const std::string&, const EffectSettings&, const StreamFormat&,
                                               bool) {
    throw ToolError("this build of tzm-deess cannot load plug-ins; render with --direct");
}
