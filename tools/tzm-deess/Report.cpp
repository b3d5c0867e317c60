// Cairo drawing of the report. Long files are reduced to pixel columns: levels to the envelope of
// their windows (lowest and highest), reduction to its maximum, so short bursts of de-essing stay
// visible in a file of any length.
#include "Report.h"

#include "AudioFiles.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Margins in pixels around the two plots. kGap has to hold the upper panel's time labels and the
// lower panel's heading line, and kBottom the lower time labels, the axis title and the list of
// moments.
constexpr double kLeft = 90, kRight = 30, kTop = 86, kGap = 70, kBottom = 84;
constexpr double kLevelShare = 0.62; // of the plot height for the level panel
// Bottom of the level axis. envelope() lets values fall one dB further, so that silence lies
// outside the clipped panel and no line is drawn along its lower border.
constexpr double kLevelFloorDb = -80.0;
// Full height of the reduction panel. reductionCurve() and momentMarks() both clamp to it and
// scale by it, which is what puts the marks on the curve.
constexpr double kReductionFullDb = 20.0;

// A plot area in pixels. x and y are its top left corner and y grows downwards, as in cairo.
struct Panel {
    double x, y, width, height;
};

// From a minute on, the time axis counts in minutes and seconds, with steps a clock would use.
bool minutesOnAxis(double duration) {
    return duration >= 60.0;
}

// Picks the smallest clock-like step that needs no more than maxTicks steps: 200 s with 12 ticks
// rejects 15 (13.3 steps) and takes 30. Below a minute it returns 0, a step with which the grid
// loop would not advance, so callers check minutesOnAxis() first.
double timeStep(double duration, int maxTicks) {
    if (!minutesOnAxis(duration)) return 0;
    for (double step : {5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0, 3600.0})
        if (duration / step <= maxTicks) return step;
    // Reached when even hourly steps are too many, with 12 ticks above twelve hours.
    return 7200.0;
}

// Rounds span / maxTicks up to 1, 2, 5 or 10 times a power of ten: 30 s with 12 ticks gives raw
// 2.5 and power 1, so the step is 5. The span must be positive because of the logarithm.
double niceStep(double span, int maxTicks) {
    const double raw = span / maxTicks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw) return m * power;
    // Only rounding errors can lead here, since 10 * power is mathematically above raw.
    return 10.0 * power;
}

// The pattern must hold exactly one conversion for a double. Results are cut at 63 characters.
std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// Draws in the current colour, which the caller sets beforehand. alignX and alignY say which part
// of the inked box lands on (x, y): 0 is the left or top edge, 0.5 the middle, 1 the right or
// bottom edge.
void text(cairo_t* cr, double x, double y, const std::string& s, double alignX, double alignY, double size,
          bool bold = false) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    // The bearings are the offset from the pen position to the ink, so they are taken off as well.
    // With x 100, alignX 1, width 40 and bearing 2 the pen starts at 58 and the ink runs from 60
    // to 100.
    cairo_move_to(cr, x - e.x_bearing - alignX * e.width, y - e.y_bearing - alignY * e.height);
    cairo_show_text(cr, s.c_str());
}

// Text centred on (x, y) that reads from bottom to top. Moving the origin there before turning
// makes the turn pivot on the anchor, and the restore undoes both for later drawing.
void verticalText(cairo_t* cr, double x, double y, const std::string& s, double size) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, -M_PI / 2);
    text(cr, 0, 0, s, 0.5, 0.5, size);
    cairo_restore(cr);
}

// Fills the panel white before it draws the grid, so it must run before any curve of that panel.
// yStep and tStep must be positive, and so must the duration.
void frameAndGrid(cairo_t* cr, const Panel& p, double yMin, double yMax, double yStep, double duration,
                  double tStep, const std::string& yLabel, bool timeLabels) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, p.x, p.y, p.width, p.height);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1);
    // Starts at the first multiple of yStep at or above yMin. The small tolerance keeps the last
    // line when repeated addition ends slightly above yMax.
    for (double v = std::ceil(yMin / yStep) * yStep; v <= yMax + 1e-9; v += yStep) {
        // yMax lies at the top edge. In the level panel (y 86, height 298) the line for -20 dB
        // comes to 86 + 20 / 80 * 298 = 160.5.
        const double y = p.y + (yMax - v) / (yMax - yMin) * p.height;
        cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
        // The half pixel centres the one-pixel line on a pixel row. On a whole coordinate it would
        // be smeared over two rows at half strength.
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
            const std::string label =
                minutesOnAxis(duration) ? clockText(t, false) : format(tStep < 1 ? "%.1f" : "%.0f", t);
            text(cr, x, p.y + p.height + 8, label, 0.5, 0.0, 12);
        }
    }
    // The border comes after the grid so that it covers the line ends, and is inset by half a
    // pixel to stay sharp and inside the panel.
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_rectangle(cr, p.x + 0.5, p.y + 0.5, p.width - 1, p.height - 1);
    cairo_stroke(cr);
    verticalText(cr, p.x - 62, p.y + p.height / 2, yLabel, 13);
}

// The level curves as an envelope: per pixel column the lowest and the highest 10 ms window level,
// so a long file keeps its peaks and its gaps (a mean would flatten both). A short file, with no
// more windows than columns, gives each window its own point (lowest and highest alike).
struct EnvelopePoint {
    double seconds;
    double low, high; // dBFS, clamped to the plot
};

// Both curves must be made with the same columns, duration and window, because removedShade()
// pairs their points by index.
std::vector<EnvelopePoint> envelope(const std::vector<float>& db, size_t columns, double duration,
                                    double window) {
    std::vector<EnvelopePoint> points;
    auto clampDb = [](float v) { return std::clamp(static_cast<double>(v), kLevelFloorDb - 1, 0.0); };
    if (db.size() <= columns) {
        for (size_t i = 0; i < db.size(); ++i) {
            // A window is placed at its middle (window 3 of 10 ms at 0.035 s). The limit keeps a
            // last, partly filled window from landing past the end.
            const double t = std::min((static_cast<double>(i) + 0.5) * window, duration);
            points.push_back({t, clampDb(db[i]), clampDb(db[i])});
        }
        return points;
    }
    for (size_t c = 0; c < columns; ++c) {
        // Neighbouring columns share a bound, so no window is lost or counted twice: 2500 windows
        // over 1080 columns give 0-2, 2-4, 4-6 and so on, with an occasional range of three. There
        // are more windows than columns here, so no range is empty.
        const size_t begin = c * db.size() / columns,
                     end = std::max(begin + 1, (c + 1) * db.size() / columns);
        float low = db[begin], high = db[begin];
        for (size_t i = begin; i < end; ++i) {
            low = std::min(low, db[i]);
            high = std::max(high, db[i]);
        }
        const double t = duration * (static_cast<double>(c) + 0.5) / static_cast<double>(columns);
        points.push_back({t, clampDb(low), clampDb(high)});
    }
    return points;
}

// The duration must not be zero; drawReport() puts 1.0 in place of an empty length.
double levelX(const Panel& p, double seconds, double duration) {
    return p.x + seconds / duration * p.width;
}
// 0 dBFS is the top edge and the floor the bottom one, so -40 dB lies halfway down.
double levelY(const Panel& p, double db) {
    return p.y + (0.0 - db) / (0.0 - kLevelFloorDb) * p.height;
}

// Leaves a cairo_save() open that the caller must close with cairo_restore(), or the clip would
// stay on for everything drawn later. cairo_clip() also empties the path, so callers can begin a
// new one at once.
void clipTo(cairo_t* cr, const Panel& p) {
    cairo_save(cr);
    cairo_rectangle(cr, p.x, p.y, p.width, p.height);
    cairo_clip(cr);
}

// The band between the lowest and the highest level of each column, filled, with its upper edge
// drawn as a line.
void levelBand(cairo_t* cr, const Panel& p, const std::vector<EnvelopePoint>& points, double duration,
               double r, double g, double b, double fillAlpha) {
    if (points.empty()) return;
    clipTo(cr, p);
    // With an empty path the first cairo_line_to() acts as a move. The outline runs forward along
    // the highs and back along the lows to enclose the band.
    for (size_t i = 0; i < points.size(); ++i)
        cairo_line_to(cr, levelX(p, points[i].seconds, duration), levelY(p, points[i].high));
    for (size_t i = points.size(); i-- > 0;)
        cairo_line_to(cr, levelX(p, points[i].seconds, duration), levelY(p, points[i].low));
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, r, g, b, fillAlpha);
    cairo_fill(cr);
    // cairo_fill() used up the path, so the upper edge is traced again. For a short file low and
    // high are equal, the band has no area and this line is all that shows.
    for (size_t i = 0; i < points.size(); ++i)
        cairo_line_to(cr, levelX(p, points[i].seconds, duration), levelY(p, points[i].high));
    cairo_set_source_rgb(cr, r, g, b);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void upperEdge(cairo_t* cr, const Panel& p, const std::vector<EnvelopePoint>& points, double duration,
               double r, double g, double b, double width) {
    if (points.empty()) return;
    clipTo(cr, p);
    for (const EnvelopePoint& point : points)
        cairo_line_to(cr, levelX(p, point.seconds, duration), levelY(p, point.high));
    cairo_set_source_rgb(cr, r, g, b);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Each listed moment: a numbered mark on the meter's curve and a thin line through the levels.
void momentMarks(cairo_t* cr, const Panel& levels, const Panel& reduction,
                 const std::vector<ReductionMoment>& moments, double duration) {
    for (size_t i = 0; i < moments.size(); ++i) {
        // The levels panel supplies x for both marks, which works because the two panels share
        // their left edge and width.
        const double x = std::round(levels.x + moments[i].seconds / duration * levels.width) + 0.5;
        const double y = reduction.y + std::clamp(moments[i].reductionDb, 0.0, kReductionFullDb) /
                                           kReductionFullDb * reduction.height;
        cairo_set_source_rgba(cr, 0.1, 0.1, 0.1, 0.35);
        cairo_set_line_width(cr, 1);
        cairo_move_to(cr, x, levels.y + 1);
        cairo_line_to(cr, x, levels.y + levels.height - 1);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        // The stroke above emptied the path, so the arc starts without a connecting line. The
        // number drawn on the disc is the one drawReport() gives the moment in its list.
        cairo_arc(cr, x, y, 8, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        text(cr, x, y, std::to_string(i + 1), 0.5, 0.5, 10, true);
    }
}

// The gap between the input's and the output's upper edges, where the output is lower: what the
// de-esser took away.
void removedShade(cairo_t* cr, const Panel& p, const std::vector<EnvelopePoint>& in,
                  const std::vector<EnvelopePoint>& out, double duration) {
    const size_t n = std::min(in.size(), out.size());
    if (n == 0) return;
    clipTo(cr, p);
    for (size_t i = 0; i < n; ++i)
        cairo_line_to(cr, levelX(p, in[i].seconds, duration), levelY(p, in[i].high));
    // Taking the lower of the two edges folds the outline onto the input where the output is
    // louder. Input -30 and output -36 shade 6 dB; input -30 and output -28 shade nothing.
    for (size_t i = n; i-- > 0;)
        cairo_line_to(cr, levelX(p, out[i].seconds, duration), levelY(p, std::min(out[i].high, in[i].high)));
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 0.85, 0.25, 0.10, 0.45);
    cairo_fill(cr);
    cairo_restore(cr);
}

// The curve hangs from the top edge: no reduction lies at the top and 20 dB at the bottom.
void reductionCurve(cairo_t* cr, const Panel& p, const std::vector<ReductionPoint>& points, double duration) {
    if (points.empty()) return;
    // Two columns per pixel, so at most 2160 steps are drawn at a plot width of 1080.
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
        // A negative peak means that this column has taken no reading yet; readings themselves
        // start at 0.
        float peak = -1;
        double end = previousEnd;
        // Takes the readings up to the column's end and keeps the largest. The second condition
        // forces one reading per column even if it lies later, so a short file uses up its
        // readings before its columns. In a 216 s file a column spans 0.1 s, about nine blocks of
        // 512 frames at 48 kHz.
        while (i < points.size() && (points[i].seconds <= columnEnd || peak < 0)) {
            peak = std::max(peak, points[i].reductionDb);
            end = points[i].seconds;
            ++i;
        }
        const double y = yOf(peak);
        cairo_line_to(cr, p.x + previousEnd / duration * p.width, y);
        // The last block can end after the audio does, hence the limit to the duration.
        cairo_line_to(cr, p.x + std::min(end, duration) / duration * p.width, y);
        previousEnd = end;
    }
    // Back to the zero line, so that the closed shape can be filled.
    cairo_line_to(cr, p.x + std::min(previousEnd, duration) / duration * p.width, yOf(0));
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 0.80, 0.15, 0.15, 0.25);
    // Keeps the path, which the stroke below needs for the outline.
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.75, 0.1, 0.1);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// The white backing keeps the entry readable over curves. It is 104 pixels wide and must stay
// below the 112 by which drawReport() spaces the entries.
void legendEntry(cairo_t* cr, double x, double y, double r, double g, double b, double alpha,
                 const std::string& label) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, x - 6, y - 10, 104, 20);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, r, g, b, alpha);
    cairo_rectangle(cr, x, y - 5, 24, 10);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
    text(cr, x + 30, y, label, 0.0, 0.5, 12);
}

// Cairo's callback for PNG data. closure points to the descriptor, and the loop goes on after a
// partial write until the whole chunk is out.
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

std::string clockText(double seconds, bool tenths) {
    // Rounds before splitting, so that 59.96 s with tenths becomes 1:00.0; rounding the seconds
    // alone would print 0:60.0.
    const double rounded = tenths ? std::round(seconds * 10) / 10 : std::round(seconds);
    const long whole = static_cast<long>(rounded);
    char text[48];
    // The integer division drops the part below a minute: for 75.3 s, 75 / 60 * 60 is 60 and 15.3
    // s remain.
    const double secondsPart = rounded - static_cast<double>(whole / 60 * 60);
    if (whole >= 3600)
        std::snprintf(text, sizeof text, tenths ? "%ld:%02ld:%04.1f" : "%ld:%02ld:%02.0f", whole / 3600,
                      whole / 60 % 60, secondsPart);
    else
        std::snprintf(text, sizeof text, tenths ? "%ld:%04.1f" : "%ld:%02.0f", whole / 60, secondsPart);
    return text;
}

// Goes through the readings from largest to smallest and accepts one only if it is far enough from
// those already accepted, so the neighbours of a peak do not fill the list.
std::vector<ReductionMoment> largestMoments(const std::vector<ReductionPoint>& points, double duration,
                                            size_t count) {
    std::vector<size_t> order(points.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // The stable sort keeps equal readings in time order, so the earlier of two equal peaks is
    // taken first.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return points[a].reductionDb > points[b].reductionDb; });
    // Ten minutes of audio ask for 20 s between moments; up to 30 s of audio the one-second
    // minimum applies.
    const double apart = std::max(1.0, duration / 30.0);
    std::vector<ReductionMoment> moments;
    for (size_t i : order) {
        // The order is descending, so the first reading under 1 dB ends the search.
        if (moments.size() >= count || points[i].reductionDb < 1.0f) break;
        const bool alone = std::none_of(moments.begin(), moments.end(), [&](const ReductionMoment& m) {
            return std::fabs(m.seconds - points[i].seconds) < apart;
        });
        if (alone) moments.push_back({points[i].seconds, points[i].reductionDb});
    }
    return moments;
}

// Draws from back to front, then writes the PNG to the target's descriptor. It does not commit the
// target, which is left to the caller.
void drawReport(const ReportData& data, PendingFile& target) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kReportWidth, kReportHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.96, 0.96, 0.95);
    cairo_paint(cr);

    // Every time position is divided by the duration, so an empty file is drawn as if it lasted
    // one second.
    const double duration = data.durationSeconds > 0 ? data.durationSeconds : 1.0;
    const double plotWidth = kReportWidth - kLeft - kRight;
    const double plotHeight = kReportHeight - kTop - kGap - kBottom;
    // At 1200 by 720 the plots are 1080 wide and share 480 pixels of height: 298 for the levels
    // and 182 for the reduction.
    const Panel levels{kLeft, kTop, plotWidth, std::round(plotHeight * kLevelShare)};
    const Panel reduction{kLeft, kTop + levels.height + kGap, plotWidth, plotHeight - levels.height};
    const double tStep = minutesOnAxis(duration) ? timeStep(duration, 12) : niceStep(duration, 12);

    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    text(cr, kLeft, 16, data.title, 0.0, 0.0, 17, true);
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    // The subtitle shrinks to fit the plot width.
    double subtitleSize = 12;
    // Goes down in half points and stops at 8, whatever the width is then.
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
    // One column per pixel: with 10 ms windows a file longer than 10.8 s is drawn as an envelope.
    const size_t columns = static_cast<size_t>(levels.width);
    const std::vector<EnvelopePoint> in = envelope(data.inputDb, columns, duration, data.windowSeconds);
    const std::vector<EnvelopePoint> out = envelope(data.outputDb, columns, duration, data.windowSeconds);
    // The order matters: the later, half-transparent layers tint the earlier ones.
    levelBand(cr, levels, in, duration, 0.55, 0.55, 0.60, 0.35);
    removedShade(cr, levels, in, out, duration);
    levelBand(cr, levels, out, duration, 0.05, 0.35, 0.75, 0.30);
    // The input's upper edge once more on top, so that it stays visible where the output covers it.
    upperEdge(cr, levels, in, duration, 0.30, 0.30, 0.34, 1.0);
    const double legendX = levels.x + levels.width - 336;
    legendEntry(cr, legendX, levels.y + 16, 0.30, 0.30, 0.34, 0.8, "input");
    legendEntry(cr, legendX + 112, levels.y + 16, 0.05, 0.35, 0.75, 0.8, "output");
    legendEntry(cr, legendX + 224, levels.y + 16, 0.85, 0.25, 0.10, 0.6, "removed");
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    // Must match the test in envelope() that decides between single windows and ranges, or the
    // caption would describe the wrong drawing.
    const bool envelopeShown = data.inputDb.size() > columns;
    std::string about =
        "RMS in " + format("%.0f ms", data.windowSeconds * 1000) + " windows, " + data.channels;
    if (envelopeShown) about += "; bands span each pixel's lowest to highest window";
    if (!data.written.empty()) about += "; the output file holds the " + data.written;
    text(cr, levels.x, levels.y - 8, about, 0.0, 1.0, 12);

    // The axis is labelled 0 to -20 while the readings are positive amounts; a reading of 5 dB
    // falls on the line marked -5.
    frameAndGrid(cr, reduction, -kReductionFullDb, 0, 5, duration, tStep, "gain reduction (dB)", true);
    reductionCurve(cr, reduction, data.reduction, duration);
    // Drawn after the curve so that the discs lie on top of it.
    momentMarks(cr, levels, reduction, data.moments, duration);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    text(cr, reduction.x, reduction.y - 8, "\"SR\" meter", 0.0, 1.0, 12);
    const std::string figures = format("largest %.2f dB", data.largestReductionDb) +
                                format("   mean %.2f dB while reducing", data.meanReductionDb) +
                                format("   reducing %.1f %% of the time", 100.0 * data.reducingShare);
    text(cr, reduction.x + reduction.width, reduction.y - 8, figures, 1.0, 1.0, 12, true);
    text(cr, kLeft + plotWidth / 2, kReportHeight - 46, minutesOnAxis(duration) ? "time (m:ss)" : "time (s)",
         0.5, 0.5, 13);
    std::string list =
        data.moments.empty() ? "no moment of 1 dB of reduction or more" : "largest reductions:";
    for (size_t i = 0; i < data.moments.size(); ++i)
        list += "   " + std::to_string(i + 1) + ": " + clockText(data.moments[i].seconds, true) +
                format(" (%.1f dB)", data.moments[i].reductionDb);
    cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
    text(cr, kLeft, kReportHeight - 18, list, 0.0, 0.5, 12, true);

    cairo_destroy(cr);
    // From here on the descriptor is closed by this function, on success and on failure alike.
    int fd = target.releaseDescriptor();
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface, writeToDescriptor, &fd);
    cairo_surface_destroy(surface);
    // Some write errors show up only on closing, so the result counts as part of the write.
    const bool closed = ::close(fd) == 0;
    // Thrown only after the surface and the descriptor have been given back, so a failure leaks
    // neither.
    if (status != CAIRO_STATUS_SUCCESS || !closed)
        throw ToolError("cannot write the report \"" + target.target() + "\": " +
                        (status != CAIRO_STATUS_SUCCESS ? cairo_status_to_string(status) : "close failed"));
}

// Cairo goes first because its font caches hold fontconfig objects. No thread may be using cairo
// at this point, and all surfaces must have been destroyed.
void releaseReportFonts() {
    cairo_debug_reset_static_data();
    FcFini();
}
