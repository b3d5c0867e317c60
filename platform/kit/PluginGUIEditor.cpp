#include "PluginGUIEditor.h"
