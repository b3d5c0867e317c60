// Off-screen drawing of the de-esser panel (see PanelSnapshot.h).
#include "PanelSnapshot.h"

#include "DeEsser.h"
#include "DeEsserEditor.h"
#include "kit.h"
#include "os.h"

#include <cairo.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>

namespace snapshot {
namespace {

// The effect with its meter held at the value asked for.
class SnapshotDeEsser : public DeEsser {
public:
    // Two is the channel count that parseParameter uses as well, so names and indices found there
    // fit this effect.
    explicit SnapshotDeEsser(float meterValue) : DeEsser(2, 0), meter(meterValue) {}
    // Only meter 0 is held; other indices still get the effect's own answer. No audio runs here,
    // so the level has to come from outside.
    float getMeterNormalized(int32_t index) override {
        return index == 0 ? meter : DeEsser::getMeterNormalized(index);
    }

private:
    float meter;
};

// The panel drawn off screen: its frame gets a port without a window.
class SnapshotEditor : public DeEsserEditor {
public:
    using DeEsserEditor::DeEsserEditor;
    std::unique_ptr<kit::FramePort> createFramePort(void*, int32_t width, int32_t height) override {
        return std::make_unique<kit::OffscreenFramePort>(width, height);
    }
};

// The time in milliseconds as the kit sees it while a panel is drawn. It moves only when
// renderPanel advances it, and it keeps its value from one call to the next.
uint32_t clock = 1000;
uint32_t snapshotTicks() {
    return clock;
}

// Accepts a text only if all of it is one number from 0 to 1, and leaves value untouched
// otherwise. "0.5x" fails on the leftover character, "1e999" on the range error in errno, and
// "nan", which strtod does read, on the isfinite test.
bool parseUnitNumber(const std::string& text, float& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old error would
    // be taken for one of this call.
    errno = 0;
    const double parsed = std::strtod(text.c_str(), &end);
    if (errno != 0 || end == text.c_str() || *end != 0 || !std::isfinite(parsed)) return false;
    if (parsed < 0.0 || parsed > 1.0) return false;
    value = static_cast<float>(parsed);
    return true;
}

} // namespace

bool parseParameter(const std::string& text, std::pair<int32_t, float>& parameter, std::string& error) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
        error = "expected INDEX=VALUE or NAME=VALUE, got \"" + text + "\"";
        return false;
    }
    const std::string key = text.substr(0, equals);
    float value = 0.0f;
    if (!parseUnitNumber(text.substr(equals + 1), value)) {
        error = "the value of \"" + key + "\" must be a number from 0 to 1";
        return false;
    }
    // Made only to ask for the parameter names and their count.
    DeEsser names(2, 0);
    int32_t index = -1;
    // Up to three digits are read as an index, which atoi cannot overflow; "5=1" gives index 5 and
    // value 1. A longer run of digits is looked up as a name.
    if (key.find_first_not_of("0123456789") == std::string::npos && key.size() < 4) {
        index = std::atoi(key.c_str());
    } else {
        for (int32_t i = 0; i < names.getParameterCount(); ++i) {
            // Zeroed and filled up to 63 characters, so the last byte always ends the string for
            // strcasecmp.
            char name[64] = {};
            names.getParameterName(i, name, 63);
            if (strcasecmp(name, key.c_str()) == 0) index = i;
        }
    }
    // Catches both a name that matched nothing, with index still -1, and a number beyond the last
    // parameter.
    if (index < 0 || index >= names.getParameterCount()) {
        error = "no parameter \"" + key + "\"";
        return false;
    }
    parameter = {index, value};
    return true;
}

// Sets up an effect, opens its editor on an off-screen port, lets it refresh once and copies the
// picture out. Failures set the message and fall through to the end instead of returning, so the
// tick source is always put back.
kit::PixelBuffer renderPanel(const PanelState& state, std::string& error) {
    // A clock of our own, so that refresh passes are not skipped.
    os::setTickSource(&snapshotTicks);
    kit::PixelBuffer result;
    {
        // Declared before the editor, which holds a pointer to it, and therefore destroyed after
        // it. Both are gone before the tick source is reset.
        SnapshotDeEsser effect(state.meter);
        if (!effect.setChannelConfig(state.inputs, state.inputs)) {
            error = "the effect does not run with " + std::to_string(state.inputs) + " inputs";
        } else {
            for (const auto& [index, value] : state.parameters)
                effect.setParameterNormalized(index, value, false, true);
            SnapshotEditor editor(&effect);
            // The handle is not a real window; createFramePort above ignores its pointer argument
            // and draws into memory.
            if (!editor.open(reinterpret_cast<void*>(0x1))) {
                error = "the editor did not open";
            } else {
                CFrame* frame = editor.getFrame();
                if (state.about) {
                    // A press and release inside the logo, which spans 513 to 582 across and 37 to
                    // 82 down, opens the version panel the way a user would.
                    CPoint logo(540, 60);
                    frame->onMouseDown(logo, kLButton);
                    frame->onMouseUp(logo, kLButton);
                }
                // Without this step no time would have passed since the editor opened, and idle
                // could skip the refresh that brings the meter and the controls up to date.
                clock += 1000;
                editor.idle();
                const kit::PixelView image = frame->getImage();
                // A copy of our own, because the view belongs to the frame and the editor is
                // closed before the result is returned. Rows are copied one at a time since the
                // two buffers may differ in stride.
                result = kit::PixelBuffer(image.width, image.height);
                if (result.isEmpty()) error = "no memory for the picture";
                for (int32_t y = 0; y < image.height && !result.isEmpty(); ++y)
                    std::memcpy(result.view().row(y), image.row(y), static_cast<size_t>(image.width) * 4);
                editor.close();
            }
        }
    }
    os::setTickSource(nullptr);
    return result;
}

bool writePng(const kit::PixelView& image, const std::string& path, std::string& error) {
    if (image.isEmpty()) {
        error = "no picture to write";
        return false;
    }
    // The colours alone: the picture laid onto an opaque surface, written by cairo's PNG writer.
    cairo_surface_t* source = cairo_image_surface_create_for_data(image.data, CAIRO_FORMAT_ARGB32,
                                                                  image.width, image.height, image.stride);
    // A new surface starts out black, so translucent pixels would come out darkened over black;
    // the format has no alpha to write.
    cairo_surface_t* opaque = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height);
    cairo_t* cr = cairo_create(opaque);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // The source surface only borrowed the pixels of image, so releasing it leaves the caller's
    // buffer alone.
    cairo_surface_destroy(source);
    // The process number keeps two runs writing to the same path from sharing a temporary file.
    const std::string temporary = path + ".tmp" + std::to_string(getpid());
    const cairo_status_t written = cairo_surface_write_to_png(opaque, temporary.c_str());
    cairo_surface_destroy(opaque);
    if (written != CAIRO_STATUS_SUCCESS) {
        std::remove(temporary.c_str());
        error = "cannot write " + path;
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        // The message is built before the remove, which could overwrite errno.
        error = "cannot rename " + temporary + " to " + path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace snapshot
