// A build without the editor: the plug-in offers no GUI extension.
#include "ClapPanel.h"

const clap_plugin_gui* ClapPanel::extension() {
    return nullptr;
}
