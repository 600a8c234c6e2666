#pragma once

#include <string>
#include <sys/stat.h>

namespace orv {

// Whether this user may change a file, by its mode bits: one rule for the writer and for the sweep that
// puts a file back. A file made read-only is the user's word that it must not change, whatever its
// folder allows; root would pass every access check, so it is judged as the file's owner is (the
// owner's write bit) and writes only a file whose owner may write it.
class WriteRight {
public:
    enum class Verdict {
        kMay,
        kReadOnlyFile, // the file's mode makes it read-only
        kNotThisUsers, // the file's mode lets others write it, not this user
        kReadOnlyDisk, // the file system is mounted read-only
    };

    // The verdict for the file `name` of the folder open as `folder` (AT_FDCWD: a path), never through a
    // link of that name; `info` is its status. errno is set when it is not kMay.
    static Verdict Judge(int folder, const std::string& name, const struct stat& info);
};

} // namespace orv
