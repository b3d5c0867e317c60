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
    std::vector<ReductionPoint> reduction;
};

constexpr int kReportWidth = 1200;
constexpr int kReportHeight = 720;

// Draws the picture and writes it as PNG under a temporary name, renamed over path when complete.
// Throws ToolError on failure. commitLater: the caller commits (so that audio and report appear
// together); the returned object then owns the pending file.
class PendingFile;
void drawReport(const ReportData& data, PendingFile& target);
