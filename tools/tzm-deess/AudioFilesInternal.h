// Helpers that the parts of the audio-file code share: the C library's last error in words, the
// parts of a path, and the format table's checks that the writer repeats when it opens a file.
#pragma once

#include <string>

namespace audiofiles {

// strerror(errno).
std::string systemError();
// The folder of a path ("." for a bare name, "/" for the root) and its last component.
std::string folderOf(const std::string& path);
std::string nameOf(const std::string& path);
// True when libsndfile can write the format with this channel count and rate.
bool valid(int format, int channels, int rate);
// The container's name as the summary shows it, with its encoding where it has one.
std::string majorLabel(int major, int subtype);
// Word length of the integer formats that the quantizer writes (those a float holds more finely); 0
// for the others.
int wordBitsOf(int subtype);

} // namespace audiofiles
