// Scratch directories under the system's temporary directory (TMPDIR when it
// is set) and their removal. Free of the test framework, so that the
// benchmark and the fuzzers make theirs the same way.
#pragma once

#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace scratch {

inline bool sawUnreadable = false;
inline bool removalFailed = false;

// Directories get their owner's bits back before they are read, so what a
// test made read-only or unreadable can be emptied.
inline int reopenEntry(const char* path, const struct stat* info, int kind, FTW*) {
    if (kind == FTW_D || kind == FTW_DNR) chmod(path, (info->st_mode & 07777) | S_IRWXU);
    if (kind == FTW_DNR) sawUnreadable = true;
    return 0;
}

inline int removeEntry(const char* path, const struct stat*, int kind, FTW*) {
    if ((kind == FTW_DP ? rmdir(path) : unlink(path)) != 0) removalFailed = true;
    return 0;
}

// Removes the tree at path, symbolic links as links; true when it is gone.
inline bool removeTree(const std::string& path) {
    // What an unreadable directory holds is seen only on the pass after the
    // one that reopened it.
    for (int pass = 0; pass < 64; pass++) {
        sawUnreadable = false;
        if (nftw(path.c_str(), reopenEntry, 16, FTW_PHYS) != 0) return false;
        if (!sawUnreadable) break;
    }
    removalFailed = false;
    return nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS) == 0 && !removalFailed;
}

inline std::string systemTempDir() {
    const char* dir = getenv("TMPDIR");
    return dir != nullptr && dir[0] != '\0' ? dir : "/tmp";
}

// A fresh directory named after prefix; "" when none could be made.
inline std::string makeDir(const std::string& prefix) {
    std::string pattern = systemTempDir() + "/" + prefix + "-XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : "";
}

}  // namespace scratch
