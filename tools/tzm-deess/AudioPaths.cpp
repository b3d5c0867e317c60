// Paths (where an output really leads, whether two paths are one file) and the safe-output rule:
// an output is written under a temporary name in its final folder and renamed over the target only
// when complete.
#include "AudioFiles.h"
#include "AudioFilesInternal.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

// Resolves and compares paths, rewords library errors, and moves finished data onto its target.
// PendingFile opens the file in its constructor, lends out duplicates through releaseDescriptor,
// gives the file its final name in commit, and cleans up in its destructor whatever was not
// committed. Its hidden names and the search in leftoverTemporaries share one pattern, the prefix
// ".NAME.tmp-" and six characters, so the two must change together. Error texts read errno, so
// they must be built before another call can change it.
std::string audiofiles::systemError() {
    return std::strerror(errno);
}

// "a/b.wav" gives "a". The root is a case of its own because cutting at its slash would leave an
// empty string.
std::string audiofiles::folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A path that ends in a slash gives an empty name, which resolveOutputPath refuses.
std::string audiofiles::nameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

using namespace audiofiles;

namespace {

// With a null buffer realpath allocates the result, which is copied and freed here. An empty
// string means failure, with errno left for the caller's message.
std::string realPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return {};
    std::string result(resolved);
    std::free(resolved);
    return result;
}

} // namespace

bool isStandardStream(const std::string& path) {
    return path == "-";
}

std::string plainSndfileError(const std::string& message) {
    static const struct {
        const char* says;
        const char* means;
    } plain[] = {
        {"Format not recognised", "it is no audio file libsndfile knows, or its header is damaged"},
        {"unknown format", "it is no audio file libsndfile knows, or its header is damaged"},
        {"SF_INFO struct incomplete",
         "the header gives no usable sample rate, channel count or format (or the output format does not "
         "take them)"},
        {"does not support pipe write",
         "this format cannot be streamed: its header is completed at the end; write to a file, or stream "
         "FLAC, Ogg or Opus (--format flac, ogg, opus)"},
        {"not able to operate on", "this format cannot be streamed through a pipe; use a file"},
        {"Unsupported encoding", "libsndfile does not decode the file's sample encoding"},
        {"Malformed file", "the file is damaged"},
        {"No space left on device", "the disk is full"},
        {"Bad format field in SF_INFO struct", "libsndfile does not write this combination of format, "
                                               "channels and sample rate"},
    };
    // Fragments are searched anywhere in the message and the first match wins, so a more specific
    // fragment has to stand before a general one.
    for (const auto& p : plain)
        if (message.find(p.says) != std::string::npos) return p.means;
    std::string text = message;
    // Messages without a plain wording lose libsndfile's prefix and the closing full stop or
    // newline: "Error : Some text." becomes "Some text".
    for (const char* prefix : {"Internal error : ", "System error : ", "Error : "})
        if (text.rfind(prefix, 0) == 0) text = text.substr(std::strlen(prefix));
    while (!text.empty() && (text.back() == '.' || text.back() == '\n'))
        text.pop_back();
    return text;
}

std::string resolveOutputPath(const std::string& path) {
    if (isStandardStream(path)) return path;
    struct stat status {};
    // lstat also succeeds on a symbolic link that leads nowhere. Such a link then fails in
    // realPath and is reported; with stat it would pass for a new file, and the rename would
    // replace the link.
    if (::lstat(path.c_str(), &status) == 0) {
        const std::string resolved = realPath(path);
        if (resolved.empty()) throw ToolError("cannot follow \"" + path + "\": " + systemError());
        struct stat target {};
        if (::stat(resolved.c_str(), &target) == 0 && S_ISDIR(target.st_mode))
            throw ToolError("\"" + path + "\" is a folder, not a file");
        // The finished file is renamed over the target, which would replace a device or a pipe.
        if (::stat(resolved.c_str(), &target) == 0 && !S_ISREG(target.st_mode))
            throw ToolError("\"" + path +
                            "\" is not a regular file; write to a file (or \"-\" for standard "
                            "output)");
        // Returning the link's destination makes the later rename replace the file behind the link
        // and keep the link itself.
        return resolved;
    }
    const std::string folder = realPath(folderOf(path));
    if (folder.empty()) throw ToolError("the folder of \"" + path + "\" does not exist");
    const std::string name = nameOf(path);
    // An empty path arrives here too, since its folder resolves as ".".
    if (name.empty() || name == "." || name == "..") throw ToolError("\"" + path + "\" names no file");
    return folder == "/" ? "/" + name : folder + "/" + name;
}

bool sameExistingFile(const std::string& a, const std::string& b) {
    // "-" stands for a stream here, so a file that happens to bear that name must not be compared.
    if (isStandardStream(a) || isStandardStream(b)) return false;
    struct stat first {
    }, second{};
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
    // Inode numbers are unique only within one device, so both values have to agree.
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

namespace {

// The suffix only has to avoid collisions, so process id and time are enough when getrandom fails;
// commit tries another suffix when a name is taken.
std::string randomSuffix() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits))
        bits = static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^
               static_cast<uint64_t>(::time(nullptr));
    std::string suffix;
    // Writes the number in base 62, lowest digit first: 125 gives the digits 1, 2, 0, 0, 0, 0 and
    // so "bcaaaa".
    for (int i = 0; i < 6; ++i, bits /= 62)
        suffix += letters[bits % 62];
    return suffix;
}

} // namespace

std::vector<std::string> leftoverTemporaries(const std::string& target) {
    std::vector<std::string> found;
    const std::string prefix = "." + nameOf(target) + ".tmp-";
    DIR* folder = ::opendir(folderOf(target).c_str());
    if (folder == nullptr) return found;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        // The exact length keeps out longer names that merely begin the same way. For "out.wav"
        // the match is ".out.wav.tmp-" and six more characters.
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
            found.push_back(folderOf(target) + "/" + name);
    }
    ::closedir(folder);
    // readdir returns entries in no fixed order; sorting makes the report repeatable.
    std::sort(found.begin(), found.end());
    return found;
}

PendingFile::PendingFile(const std::string& target, bool noClobber)
    : targetPath(target), keepExisting(noClobber) {
    // The mask can be read only by setting it, so the next line puts it back at once. A mask of
    // 022 gives the new file mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // An unnamed file in the target's folder: it has no name until it is complete, so even a
    // process killed outright leaves nothing behind.
    descriptor = ::open(folderOf(target).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666 & ~mask);
    // temporary stays empty here, which tells commit that the file still needs a name and the
    // destructor that there is nothing to unlink.
    if (descriptor >= 0) return;
    // File systems without unnamed files: a hidden name beside the target.
    std::string pattern = folderOf(target) + "/." + nameOf(target) + ".tmp-XXXXXX";
    // mkostemp writes the chosen characters over the X's, so it needs a writable buffer with a
    // closing null.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    descriptor = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (descriptor < 0)
        throw ToolError("cannot create a file in the folder of \"" + target + "\": " + systemError());
    temporary = buffer.data();
    // mkstemp makes the file private; give it the mode a newly created file would get.
    ::fchmod(descriptor, 0666 & ~mask);
}

PendingFile::~PendingFile() {
    if (descriptor >= 0) ::close(descriptor);
    // Only the hidden file this object created goes; an unnamed one vanishes with its descriptor.
    if (!committed && !temporary.empty()) ::unlink(temporary.c_str());
}

// The caller owns the duplicate and must close it. The original stays open because commit needs it
// for fsync and for linking the unnamed file.
int PendingFile::releaseDescriptor() {
    const int copy = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) throw ToolError("cannot write \"" + targetPath + "\": " + systemError());
    return copy;
}

void PendingFile::commit() {
    // The writer must have flushed its data before this, as fsync cannot reach what is still
    // buffered in the process. EINVAL is let through because it means that the file does not
    // support syncing.
    if (::fsync(descriptor) != 0 && errno != EINVAL)
        throw ToolError("cannot write \"" + targetPath + "\": " + systemError());
    if (temporary.empty()) {
        // Give the unnamed file a name: the target itself where nothing may be replaced (linking
        // never replaces), else a hidden name renamed over the target.
        const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
        // The link in /proc leads to the open file itself, and AT_SYMLINK_FOLLOW makes linkat name
        // that file instead of the link.
        if (keepExisting) {
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, targetPath.c_str(), AT_SYMLINK_FOLLOW) != 0)
                throw ToolError(
                    errno == EEXIST
                        ? "\"" + targetPath + "\" appeared meanwhile; left as it is (--no-clobber)"
                        : "cannot name the finished file \"" + targetPath + "\": " + systemError());
            committed = true;
            return;
        }
        // Linking fails on a name in use, so another suffix is tried; any other error, or a long
        // run of collisions, ends the loop with a ToolError.
        for (int attempt = 0; temporary.empty(); ++attempt) {
            const std::string name =
                folderOf(targetPath) + "/." + nameOf(targetPath) + ".tmp-" + randomSuffix();
            // Storing the name ends the loop and also lets the destructor remove the file if the
            // rename below fails.
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                temporary = name;
            else if (errno != EEXIST || attempt > 100)
                throw ToolError("cannot name the finished file \"" + targetPath + "\": " + systemError());
        }
    }
    if (keepExisting) {
        // Renamed only where no file is: a file that appeared meanwhile is kept as well.
        if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, targetPath.c_str(), RENAME_NOREPLACE) != 0)
            throw ToolError(errno == EEXIST
                                ? "\"" + targetPath + "\" appeared meanwhile; left as it is (--no-clobber)"
                                : "cannot rename the finished file to \"" + targetPath +
                                      "\": " + systemError());
    } else if (::rename(temporary.c_str(), targetPath.c_str()) != 0) {
        throw ToolError("cannot rename the finished file to \"" + targetPath + "\": " + systemError());
    }
    // Set only after the rename has succeeded, so an error thrown earlier leaves the hidden file
    // for the destructor to remove.
    committed = true;
}
