// What the command-line test hosts (claphost, vst3host) share for sound files: libsndfile's frame
// reads and writes in either precision, and the bit-for-bit comparison of two files behind their
// compare command.
#pragma once

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace soundfiles {

template <typename Sample>
sf_count_t readFrames(SNDFILE* file, Sample* data, sf_count_t frames) {
    if constexpr (sizeof(Sample) == sizeof(float))
        return sf_readf_float(file, data, frames);
    else
        return sf_readf_double(file, data, frames);
}

template <typename Sample>
sf_count_t writeFrames(SNDFILE* file, const Sample* data, sf_count_t frames) {
    if constexpr (sizeof(Sample) == sizeof(float))
        return sf_writef_float(file, data, frames);
    else
        return sf_writef_double(file, data, frames);
}

// Prints whether two sound files hold the same samples, bit for bit (or how they differ): 0 when
// they do, 1 when they differ; -1 with error set when either cannot be read.
inline int compare(const std::string& a, const std::string& b, std::string& error) {
    SF_INFO ia{}, ib{};
    SNDFILE* fa = sf_open(a.c_str(), SFM_READ, &ia);
    SNDFILE* fb = sf_open(b.c_str(), SFM_READ, &ib);
    if (!fa || !fb) {
        if (fa) sf_close(fa);
        if (fb) sf_close(fb);
        error = "cannot read both files";
        return -1;
    }
    int rc = 0;
    if (ia.channels != ib.channels || ia.frames != ib.frames || ia.samplerate != ib.samplerate) {
        std::printf("differ: %lld x %d at %d Hz against %lld x %d at %d Hz\n",
                    static_cast<long long>(ia.frames), ia.channels, ia.samplerate,
                    static_cast<long long>(ib.frames), ib.channels, ib.samplerate);
        rc = 1;
    } else {
        std::vector<double> da(static_cast<size_t>(ia.frames * ia.channels)), db(da.size());
        sf_readf_double(fa, da.data(), ia.frames);
        sf_readf_double(fb, db.data(), ib.frames);
        size_t differing = 0, first = 0;
        double peak = 0;
        for (size_t i = 0; i < da.size(); ++i)
            if (std::memcmp(&da[i], &db[i], sizeof(double)) != 0) {
                if (differing++ == 0) first = i;
                peak = std::fmax(peak, std::fabs(da[i] - db[i]));
            }
        if (differing) {
            std::printf("differ: %zu of %zu samples, first at frame %zu, largest difference %g\n", differing,
                        da.size(), first / static_cast<size_t>(ia.channels), peak);
            rc = 1;
        } else {
            std::printf("identical: %lld frames x %d channels, bit for bit\n",
                        static_cast<long long>(ia.frames), ia.channels);
        }
    }
    sf_close(fa);
    sf_close(fb);
    return rc;
}

} // namespace soundfiles
