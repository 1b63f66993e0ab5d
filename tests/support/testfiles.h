// Files for the tests: fresh temporary directories, whole-file reads and
// writes, the descriptors a process holds, and a body run in a child.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <string>

#include "scratch.h"

// A fresh directory under the system's temporary directory, removed with
// what it holds on destruction.
struct ScratchDir {
    std::string path;

    ScratchDir() : path(scratch::makeDir("keyhaunt-test")) {
        if (path.empty()) ADD_FAILURE() << "no temporary directory under " << scratch::systemTempDir();
    }
    ~ScratchDir() {
        if (!path.empty()) {
            EXPECT_TRUE(scratch::removeTree(path)) << path;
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

// The permissions a file made now with 0666 has: 0666 less the umask.
inline mode_t newFileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// How many descriptors this process holds open.
inline int openDescriptors() {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
    return count;
}

// Whether another process could take the directory's lock and the file's
// (where there is one) now.
inline bool locksFree(const char* file) {
    pid_t child = fork();
    if (child == 0) {
        int dirFd = open(".", O_RDONLY | O_DIRECTORY);
        int fileFd = open(file, O_RDONLY | O_NONBLOCK);
        bool free = dirFd >= 0 && flock(dirFd, LOCK_EX | LOCK_NB) == 0;
        if (fileFd >= 0 && flock(fileFd, LOCK_EX | LOCK_NB) != 0) free = false;
        _exit(free ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The exit status of body run in a child process, -1 when it did not exit.
inline int inChild(const std::function<int()>& body) {
    pid_t child = fork();
    if (child == 0) _exit(body());
    int status = -1;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
