// The report picture: input and output level in the sibilance band over time (top) and the gain
// reduction the "SR" meter showed (bottom), on a shared time axis with labelled axes.
#pragma once

#include <string>
#include <vector>

struct ReductionPoint {
    double seconds;    // end of the block after which the meter was read
    float reductionDb; // 0 to 20
};

// A moment of large reduction: a peak of the meter, apart from the other moments listed.
struct ReductionMoment {
    double seconds;
    double reductionDb;
};
// The largest peaks of the meter (at most count, each at least 1 dB and apart from the others by a
// thirtieth of the duration or one second), largest first.
std::vector<ReductionMoment> largestMoments(const std::vector<ReductionPoint>& points, double duration,
                                            size_t count);
// A time as m:ss.s (or h:mm:ss.s).
std::string clockText(double seconds, bool tenths);

struct ReportData {
    std::string title;    // e.g. the input file name
    std::string subtitle; // settings and engine
    double durationSeconds = 0;
    double windowSeconds = 0.01;
    double lowHz = 4000;
    double highHz = 10000;
    std::vector<float> inputDb;
    std::vector<float> outputDb;
    std::string channels; // which channel or combination the levels show ("mono", ...)
    std::string written;  // what the output holds when not the de-essed signal ("delta ...")
    std::vector<ReductionPoint> reduction;
    std::vector<ReductionMoment> moments; // marked and listed
    double largestReductionDb = 0;
    double meanReductionDb = 0; // while reducing
    double reducingShare = 0;   // of the time, 0..1
};

constexpr int kReportWidth = 1200;
constexpr int kReportHeight = 720;

// Draws the picture and writes it as PNG under a temporary name, renamed over path when complete.
// Throws ToolError on failure. commitLater: the caller commits (so that audio and report appear
// together); the returned object then owns the pending file.
class PendingFile;
void drawReport(const ReportData& data, PendingFile& target);

// Gives back cairo's and fontconfig's caches; called once when the program ends.
void releaseReportFonts();
