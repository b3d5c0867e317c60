// Cairo drawing of the report. Long files are reduced to about two points per pixel column: levels
// by their power mean, reduction by its maximum, so short bursts of de-essing stay visible.
#include "Report.h"

#include "AudioFiles.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kLeft = 90, kRight = 30, kTop = 70, kGap = 70, kBottom = 60;
constexpr double kLevelShare = 0.62; // of the plot height for the level panel
constexpr double kLevelFloorDb = -80.0;
constexpr double kReductionFullDb = 20.0;

struct Panel {
    double x, y, width, height;
};

double niceStep(double span, int maxTicks) {
    const double raw = span / maxTicks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw) return m * power;
    return 10.0 * power;
}

std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

void text(cairo_t* cr, double x, double y, const std::string& s, double alignX, double alignY, double size,
          bool bold = false) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    cairo_move_to(cr, x - e.x_bearing - alignX * e.width, y - e.y_bearing - alignY * e.height);
    cairo_show_text(cr, s.c_str());
}

void verticalText(cairo_t* cr, double x, double y, const std::string& s, double size) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, -M_PI / 2);
    text(cr, 0, 0, s, 0.5, 0.5, size);
    cairo_restore(cr);
}

void frameAndGrid(cairo_t* cr, const Panel& p, double yMin, double yMax, double yStep, double duration,
                  double tStep, const std::string& yLabel, bool timeLabels) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, p.x, p.y, p.width, p.height);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1);
    for (double v = std::ceil(yMin / yStep) * yStep; v <= yMax + 1e-9; v += yStep) {
        const double y = p.y + (yMax - v) / (yMax - yMin) * p.height;
        cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
        cairo_move_to(cr, p.x, std::round(y) + 0.5);
        cairo_line_to(cr, p.x + p.width, std::round(y) + 0.5);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        text(cr, p.x - 8, y, format("%.0f", v), 1.0, 0.5, 12);
    }
    for (double t = 0; t <= duration + 1e-9; t += tStep) {
        const double x = p.x + t / duration * p.width;
        cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
        cairo_move_to(cr, std::round(x) + 0.5, p.y);
        cairo_line_to(cr, std::round(x) + 0.5, p.y + p.height);
        cairo_stroke(cr);
        if (timeLabels) {
            cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
            text(cr, x, p.y + p.height + 8, format(tStep < 1 ? "%.1f" : "%.0f", t), 0.5, 0.0, 12);
        }
    }
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_rectangle(cr, p.x + 0.5, p.y + 0.5, p.width - 1, p.height - 1);
    cairo_stroke(cr);
    verticalText(cr, p.x - 62, p.y + p.height / 2, yLabel, 13);
}

// Points per pixel column for the curves: at most two, combining windows as described above.
std::vector<float> reduceLevels(const std::vector<float>& db, size_t columns) {
    if (db.size() <= columns) return db;
    std::vector<float> out(columns);
    for (size_t c = 0; c < columns; ++c) {
        const size_t begin = c * db.size() / columns,
                     end = std::max(begin + 1, (c + 1) * db.size() / columns);
        double power = 0;
        for (size_t i = begin; i < end; ++i)
            power += std::pow(10.0, db[i] / 10.0);
        out[c] =
            static_cast<float>(10.0 * std::log10(std::max(power / static_cast<double>(end - begin), 1e-12)));
    }
    return out;
}

void levelCurve(cairo_t* cr, const Panel& p, const std::vector<float>& db, double duration, double window) {
    if (db.empty()) return;
    const std::vector<float> points = reduceLevels(db, static_cast<size_t>(p.width * 2));
    const double secondsPerPoint =
        window * static_cast<double>(db.size()) / static_cast<double>(points.size());
    cairo_save(cr);
    cairo_rectangle(cr, p.x, p.y, p.width, p.height);
    cairo_clip(cr);
    for (size_t i = 0; i < points.size(); ++i) {
        const double t = (static_cast<double>(i) + 0.5) * secondsPerPoint;
        const double v = std::clamp(static_cast<double>(points[i]), kLevelFloorDb - 1, 0.0);
        const double x = p.x + std::min(t, duration) / duration * p.width;
        const double y = p.y + (0.0 - v) / (0.0 - kLevelFloorDb) * p.height;
        if (i == 0)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

void reductionCurve(cairo_t* cr, const Panel& p, const std::vector<ReductionPoint>& points, double duration) {
    if (points.empty()) return;
    const size_t columns = static_cast<size_t>(p.width * 2);
    auto yOf = [&](double reduction) {
        return p.y + std::clamp(reduction, 0.0, kReductionFullDb) / kReductionFullDb * p.height;
    };
    cairo_save(cr);
    cairo_rectangle(cr, p.x, p.y, p.width, p.height);
    cairo_clip(cr);
    cairo_move_to(cr, p.x, yOf(0));
    double previousEnd = 0;
    // Step curve: each reading holds from the end of the previous block to the end of its own.
    for (size_t c = 0, i = 0; c < columns && i < points.size(); ++c) {
        const double columnEnd = duration * static_cast<double>(c + 1) / static_cast<double>(columns);
        float peak = -1;
        double end = previousEnd;
        while (i < points.size() && (points[i].seconds <= columnEnd || peak < 0)) {
            peak = std::max(peak, points[i].reductionDb);
            end = points[i].seconds;
            ++i;
        }
        const double y = yOf(peak);
        cairo_line_to(cr, p.x + previousEnd / duration * p.width, y);
        cairo_line_to(cr, p.x + std::min(end, duration) / duration * p.width, y);
        previousEnd = end;
    }
    cairo_line_to(cr, p.x + std::min(previousEnd, duration) / duration * p.width, yOf(0));
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 0.80, 0.15, 0.15, 0.25);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.75, 0.1, 0.1);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void legendEntry(cairo_t* cr, double x, double y, double r, double g, double b, const std::string& label) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, x - 6, y - 10, 92, 20);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_set_line_width(cr, 3);
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + 24, y);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
    text(cr, x + 30, y, label, 0.0, 0.5, 12);
}

cairo_status_t writeToDescriptor(void* closure, const unsigned char* data, unsigned int length) {
    const int fd = *static_cast<int*>(closure);
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written <= 0) return CAIRO_STATUS_WRITE_ERROR;
        data += written;
        length -= static_cast<unsigned int>(written);
    }
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

void drawReport(const ReportData& data, PendingFile& target) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kReportWidth, kReportHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.96, 0.96, 0.95);
    cairo_paint(cr);

    const double duration = data.durationSeconds > 0 ? data.durationSeconds : 1.0;
    const double plotWidth = kReportWidth - kLeft - kRight;
    const double plotHeight = kReportHeight - kTop - kGap - kBottom;
    const Panel levels{kLeft, kTop, plotWidth, std::round(plotHeight * kLevelShare)};
    const Panel reduction{kLeft, kTop + levels.height + kGap, plotWidth, plotHeight - levels.height};
    const double tStep = niceStep(duration, 12);

    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    text(cr, kLeft, 16, data.title, 0.0, 0.0, 17, true);
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    // The subtitle shrinks to fit the plot width.
    double subtitleSize = 12;
    for (; subtitleSize > 8; subtitleSize -= 0.5) {
        cairo_set_font_size(cr, subtitleSize);
        cairo_text_extents_t e;
        cairo_text_extents(cr, data.subtitle.c_str(), &e);
        if (e.x_advance <= plotWidth) break;
    }
    text(cr, kLeft, 42, data.subtitle, 0.0, 0.0, subtitleSize);

    frameAndGrid(
        cr, levels, kLevelFloorDb, 0, 10, duration, tStep,
        format("band level %.1f", data.lowHz / 1000) + format("-%.1f kHz (dBFS)", data.highHz / 1000), true);
    cairo_set_line_width(cr, 1.2);
    cairo_set_source_rgba(cr, 0.55, 0.55, 0.60, 0.9);
    levelCurve(cr, levels, data.inputDb, duration, data.windowSeconds);
    cairo_set_source_rgb(cr, 0.05, 0.35, 0.75);
    levelCurve(cr, levels, data.outputDb, duration, data.windowSeconds);
    legendEntry(cr, levels.x + levels.width - 200, levels.y + 16, 0.55, 0.55, 0.60, "input");
    legendEntry(cr, levels.x + levels.width - 100, levels.y + 16, 0.05, 0.35, 0.75, "output");
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);

    frameAndGrid(cr, reduction, -kReductionFullDb, 0, 5, duration, tStep, "gain reduction (dB)", true);
    reductionCurve(cr, reduction, data.reduction, duration);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    text(cr, reduction.x, reduction.y - 8, "\"SR\" meter", 0.0, 1.0, 12);
    text(cr, kLeft + plotWidth / 2, kReportHeight - 22, "time (s)", 0.5, 0.5, 13);

    cairo_destroy(cr);
    int fd = target.releaseDescriptor();
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface, writeToDescriptor, &fd);
    cairo_surface_destroy(surface);
    // Hand back the font caches of cairo and fontconfig: a renderer draws one picture per run, and a
    // leak checker should see a clean exit.
    cairo_debug_reset_static_data();
    FcFini();
    const bool closed = ::close(fd) == 0;
    if (status != CAIRO_STATUS_SUCCESS || !closed)
        throw ToolError("cannot write the report \"" + target.target() + "\": " +
                        (status != CAIRO_STATUS_SUCCESS ? cairo_status_to_string(status) : "close failed"));
}
