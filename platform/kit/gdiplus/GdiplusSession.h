// GDI+ for the kit on Windows: started when the first user needs it and shut down when the last one
// goes (never from DllMain, where GDI+ must not be started or stopped). Devices, decoders and frame
// ports hold a session for as long as they use GDI+.
#pragma once

namespace kit {

class GdiplusSession {
public:
    GdiplusSession();  // [UI]
    ~GdiplusSession(); // [UI]
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;
    bool isRunning() const { return running; } // [any]

private:
    bool running = false;
};

} // namespace kit
