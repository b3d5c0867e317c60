// The report picture: input and output level in the sibilance band over time (top) and the gain
// reduction the "SR" meter showed (bottom), on a shared time axis with labelled axes.
#pragma once

#include <string>
#include <vector>

struct ReductionPoint {
    double seconds;    // end of the block after which the meter was read
    float reductionDb; // 0 to 20
};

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
