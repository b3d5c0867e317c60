// The panel of a CLAP instance (the GUI extension): the effect's editor embedded in the host's
// window, driven by the host's timers or the X connection's file descriptor.
#pragma once

#include "clap_abi.h"

class ClapAdapter;

class ClapPanel {
public:
    // The GUI extension's record, or null in a build without the panel.
    static const clap_plugin_gui* extension();

    virtual ~ClapPanel() = default;
    // [main] Frees the window and unregisters every timer and descriptor (the plug-in goes).
    virtual void destroy() = 0;
    virtual void onTimer(clap_id timer) = 0;
    virtual void onFd(int fd, uint32_t flags) = 0;
    // [main] The host's answer to request_callback (the panel's own idle for a host without timers).
    virtual void onMainThread() = 0;
};
