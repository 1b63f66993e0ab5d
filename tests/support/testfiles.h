// Files for the tests: fresh temporary directories, whole-file reads and
// writes, and the little-endian numbers of the player file.
#pragma once

#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace testfiles {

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
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && dir[0] != '\0' ? dir : "/tmp";
}

}  // namespace testfiles

// A fresh directory under the system's temporary directory, removed with
// what it holds on destruction.
struct ScratchDir {
    std::string path;

    ScratchDir() {
        std::string pattern = testfiles::systemTempDir() + "/keyhaunt-test-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "no temporary directory under " << testfiles::systemTempDir();
            return;
        }
        path = pattern;
    }
    ~ScratchDir() {
        if (!path.empty()) {
            EXPECT_TRUE(testfiles::removeTree(path)) << path;
        }
    }
    std::string file(const char* name) const { return path + "/" + name; }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
};

// A scratch directory as the current one; on destruction the previous one is
// current again and this one is gone.
struct TempDir : ScratchDir {
    char previous[PATH_MAX] = {};

    TempDir() {
        EXPECT_NE(getcwd(previous, sizeof previous), nullptr);
        if (!path.empty()) {
            EXPECT_EQ(chdir(path.c_str()), 0);
        }
    }
    ~TempDir() { EXPECT_EQ(chdir(previous), 0); }
};

// The whole file, or nothing where it cannot be opened.
inline std::string fileBytes(const std::string& path) {
    std::string bytes;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
    close(fd);
    return bytes;
}

// Makes the file hold exactly bytes.
inline void writeFileBytes(const std::string& path, const std::string& bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << path;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    ASSERT_EQ(done, bytes.size()) << path;
}

// Little-endian numbers at offset of a file's bytes.
inline int32_t int32At(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
    return static_cast<int32_t>(value);
}

inline int16_t int16At(const std::string& bytes, size_t offset) {
    return static_cast<int16_t>(static_cast<unsigned char>(bytes[offset]) |
                                static_cast<unsigned char>(bytes[offset + 1]) << 8);
}
