// Off-screen drawing of the de-esser panel (see PanelSnapshot.h).
#include "PanelSnapshot.h"

#include "DeEsser.h"
#include "DeEsserEditor.h"
#include "kit.h"
#include "os.h"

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
    explicit SnapshotDeEsser(float meterValue) : DeEsser(2, 0), meter(meterValue) {}
    float getMeterNormalized(int32_t index) override {
        return index == 0 ? meter : DeEsser::getMeterNormalized(index);
    }

private:
    float meter;
};

uint32_t clock = 1000;
uint32_t snapshotTicks() {
    return clock;
}

bool parseUnitNumber(const std::string& text, float& value) {
    if (text.empty()) return false;
    char* end = nullptr;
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
    DeEsser names(2, 0);
    int32_t index = -1;
    if (key.find_first_not_of("0123456789") == std::string::npos && key.size() < 4) {
        index = std::atoi(key.c_str());
    } else {
        for (int32_t i = 0; i < names.getParameterCount(); ++i) {
            char name[64] = {};
            names.getParameterName(i, name, 63);
            if (strcasecmp(name, key.c_str()) == 0) index = i;
        }
    }
    if (index < 0 || index >= names.getParameterCount()) {
        error = "no parameter \"" + key + "\"";
        return false;
    }
    parameter = {index, value};
    return true;
}

cairo_surface_t* renderPanel(const PanelState& state, std::string& error) {
    // Off screen: no window system, a clock of our own so that refresh passes are not skipped.
    kit::FramePortFactory previousFactory = kit::getFramePortFactory();
    kit::setFramePortFactory(nullptr);
    os::setTickSource(&snapshotTicks);
    cairo_surface_t* result = nullptr;
    {
        SnapshotDeEsser effect(state.meter);
        if (!effect.setChannelConfig(state.inputs, state.inputs)) {
            error = "the effect does not run with " + std::to_string(state.inputs) + " inputs";
        } else {
            for (const auto& [index, value] : state.parameters)
                effect.setParameterNormalized(index, value, false, true);
            DeEsserEditor editor(&effect);
            if (!editor.open(reinterpret_cast<void*>(0x1))) {
                error = "the editor did not open";
            } else {
                CFrame* frame = editor.getFrame();
                if (state.about) {
                    CPoint logo(540, 60);
                    frame->onMouseDown(logo, kLButton);
                    frame->onMouseUp(logo, kLButton);
                }
                clock += 1000;
                editor.idle();
                cairo_surface_t* image = frame->getSurface();
                cairo_surface_flush(image);
                const int width = cairo_image_surface_get_width(image);
                const int height = cairo_image_surface_get_height(image);
                result = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
                cairo_t* cr = cairo_create(result);
                cairo_set_source_surface(cr, image, 0, 0);
                cairo_paint(cr);
                cairo_destroy(cr);
                editor.close();
            }
        }
    }
    os::setTickSource(nullptr);
    kit::setFramePortFactory(previousFactory);
    return result;
}

bool writePng(cairo_surface_t* image, const std::string& path, std::string& error) {
    const std::string temporary = path + ".tmp" + std::to_string(getpid());
    if (cairo_surface_write_to_png(image, temporary.c_str()) != CAIRO_STATUS_SUCCESS) {
        std::remove(temporary.c_str());
        error = "cannot write " + path;
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot rename " + temporary + " to " + path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace snapshot
