// The summary of one file and the table of a batch.
#include "Console.h"

#include "AudioFiles.h"
#include "AudioFilesInternal.h"
#include "Engine.h"
#include "Options.h"
#include "Render.h"

#include <algorithm>
#include <cstdio>

using audiofiles::nameOf;

// Turns the results of a run into text. printSummary writes the facts of one file to a stream the
// caller chooses, while printTable writes a row per job and a line of totals to standard output.
// Both derive durations from frames and sample rate and guard their divisions, so a result with a
// rate of 0 shows a length of 0. clock gives the table its short times and also serves the
// progress bar.
std::string clock(double seconds) {
    // Rounds to the nearest second before splitting into fields: 59.6 becomes 60 and prints as
    // 1:00, not 0:60.
    const long s = static_cast<long>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

void printSummary(std::FILE* out, const RenderJob& job, const FileResult& r) {
    const double duration = r.rate > 0 ? static_cast<double>(r.frames) / r.rate : 0;
    const std::string input = isStandardStream(job.input) ? "standard input" : job.input;
    const std::string output = isStandardStream(job.output) ? "standard output" : job.output;
    std::fprintf(out, "%s -> %s\n", input.c_str(), output.c_str());
    std::fprintf(out, "  settings:  %s\n", r.settingsLine.c_str());
    std::fprintf(out, "  engine:    %s\n", r.engineLine.c_str());
    std::fprintf(out, "  frames:    %ld (%.3f s)\n", r.frames, duration);
    std::fprintf(out, "  rate:      %d Hz\n", r.rate);
    std::fprintf(out, "  channels:  %d\n", r.channels);
    std::fprintf(out, "  largest reduction: %.2f dB (\"SR\" meter)\n", r.largestReductionDb);
    std::fprintf(out, "  reducing:  %.1f %% of the time, by %.2f dB on average (meter at %.0f dB or more)\n",
                 100.0 * r.reducingShare, r.meanReductionDb, kReducingDb);
    if (!r.moments.empty()) {
        std::string list;
        for (const ReductionMoment& m : r.moments) {
            char entry[48];
            std::snprintf(entry, sizeof entry, "%s (%.1f dB)", clockText(m.seconds, true).c_str(),
                          m.reductionDb);
            list += (list.empty() ? "" : ", ") + std::string(entry);
        }
        std::fprintf(out, "  largest at: %s\n", list.c_str());
    }
    // A time of 0 or later is the moment of the first overload. A negative time with a positive
    // indicator still reports an overload, only without its moment.
    if (r.firstOverloadSeconds >= 0)
        std::fprintf(out, "  overload:  yes, a sample reached full scale (first at %.3f s)\n",
                     r.firstOverloadSeconds);
    else if (r.worstIndicator > 0)
        std::fprintf(out, "  overload:  yes, a sample reached full scale\n");
    else
        std::fprintf(out, "  overload:  none\n");
    // Without a processing time or frames there is no ratio to show. 60 s of audio rendered in 2 s
    // prints 30.0 x.
    if (r.seconds > 0 && r.frames > 0)
        std::fprintf(out, "  speed:     %.1f x real time\n", duration / r.seconds);
    else
        std::fprintf(out, "  speed:     -\n");
    if (!r.damageLine.empty()) std::fprintf(out, "  damaged:   %s\n", r.damageLine.c_str());
    std::fprintf(out, "  output:    %s (%s)\n", output.c_str(), r.outputDescription.c_str());
    for (const std::string& note : r.notes)
        std::fprintf(out, "  note:      %s\n", note.c_str());
    if (!r.reportPath.empty()) std::fprintf(out, "  report:    %s\n", r.reportPath.c_str());
}

void printTable(const std::vector<RenderJob>& jobs, const std::vector<FileResult>& results,
                double wallSeconds) {
    // Starts at 4, the length of the heading "file", grows to the longest name and stops at 48.
    // Longer names are cut to that width in the rows, so the columns stay aligned.
    size_t width = 4;
    for (const RenderJob& job : jobs)
        width = std::max(width, nameOf(job.input).size());
    width = std::min<size_t>(width, 48);
    std::printf("%-*s  %9s  %8s  %7s  %8s  %8s  %s\n", static_cast<int>(width), "file", "length", "largest",
                "mean", "reducing", "overload", "result");
    int written = 0, skipped = 0, failed = 0, damaged = 0;
    double audioSeconds = 0;
    for (size_t i = 0; i < jobs.size(); ++i) {
        // Results are matched to jobs by position, so results needs an entry for each job, in the
        // same order.
        const FileResult& r = results[i];
        const std::string name = nameOf(jobs[i].input).substr(0, width);
        // Skipped takes precedence: such a result counts as skipped whatever ok says. Neither
        // skipped nor failed files add to the audio total, and both show r.error as the reason.
        if (!r.ok || r.skipped) {
            const bool skip = r.skipped;
            (skip ? skipped : failed) += 1;
            std::printf("%-*s  %9s  %8s  %7s  %8s  %8s  %s: %s\n", static_cast<int>(width), name.c_str(), "-",
                        "-", "-", "-", "-", skip ? "skipped" : "FAILED", r.error.c_str());
            continue;
        }
        ++written;
        // A damaged input that was rendered counts here and among the written files, so this
        // figure is a part of written and not a fourth category.
        damaged += r.damaged;
        const double duration = r.rate > 0 ? static_cast<double>(r.frames) / r.rate : 0;
        audioSeconds += duration;
        char largest[16], mean[16], share[16];
        std::snprintf(largest, sizeof largest, "%.2f dB", r.largestReductionDb);
        std::snprintf(mean, sizeof mean, "%.2f dB", r.meanReductionDb);
        // reducingShare is a fraction of the time: 0.25 prints as 25.0 %.
        std::snprintf(share, sizeof share, "%.1f %%", 100.0 * r.reducingShare);
        std::printf("%-*s  %9s  %8s  %7s  %8s  %8s  %s%s\n", static_cast<int>(width), name.c_str(),
                    clock(duration).c_str(), largest, mean, share, r.worstIndicator > 0 ? "yes" : "none",
                    jobs[i].output.c_str(), r.damaged ? " (damaged input, see the warning)" : "");
        if (!r.reportPath.empty())
            std::printf("%-*s  report %s\n", static_cast<int>(width), "", r.reportPath.c_str());
    }
    const std::string damage = damaged > 0 ? ", " + std::to_string(damaged) + " from damaged input" : "";
    // Each job lands in exactly one of the three counts, so they add up to the number of files. A
    // wall time of 0 prints a speed of 0.0 instead of dividing by it.
    std::printf("%zu files: %d written, %d skipped, %d failed%s; %s of audio in %.1f s (%.1f x real time)\n",
                jobs.size(), written, skipped, failed, damage.c_str(), clock(audioSeconds).c_str(),
                wallSeconds, wallSeconds > 0 ? audioSeconds / wallSeconds : 0.0);
}
