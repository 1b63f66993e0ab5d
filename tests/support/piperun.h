// Runs the built program with no terminal at all: standard input an empty
// pipe, standard output and standard error read through pipes (or standard
// output handed over), in a chosen directory and locale. For the options and
// the reports that must work in pipes and scripts.
#pragma once

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

// How the program is started.
struct PipeOptions {
    std::vector<std::string> args = {};  // command-line arguments after the program's name
    std::string workDir = ".";
    std::vector<std::string> env = {};  // entries "NAME=value" over LANG=C.UTF-8, LC_ALL and LC_CTYPE unset
    int output = -1;                    // standard output; -1: a pipe that is read
    bool ignorePipeSignal = false;      // SIGPIPE ignored, so that a write to a closed pipe fails with EPIPE
};

// A started program and the read sides of its pipes (-1 once read to the end).
struct PipeRun {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};

// What it wrote and how it ended.
struct PipeOutcome {
    std::string out, err;
    int status = -1;        // the exit status; -1 when it did not exit by itself
    int signal = 0;         // the signal that ended it, 0 for none
    bool timedOut = false;  // killed because it did not end in time
};

inline long long pipeMillis() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

inline PipeRun pipeStart(const PipeOptions& how) {
    int in[2], out[2], err[2];
    PipeRun run;
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return run;
    std::vector<std::string> words = {KEYHAUNT_BINARY};
    words.insert(words.end(), how.args.begin(), how.args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> entries = how.env;
    run.pid = fork();
    if (run.pid == 0) {
        dup2(in[0], 0);
        dup2(how.output >= 0 ? how.output : out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        signal(SIGPIPE, how.ignorePipeSignal ? SIG_IGN : SIG_DFL);
        if (chdir(how.workDir.c_str()) != 0) _exit(126);
        unsetenv("LC_ALL");
        unsetenv("LC_CTYPE");
        setenv("LANG", "C.UTF-8", 1);
        for (std::string& entry : entries) putenv(entry.data());
        execv(argv[0], argv.data());
        _exit(127);
    }
    for (int fd : {in[0], in[1], out[1], err[1]}) close(fd);
    run.out = out[0];
    run.err = err[0];
    return run;
}

// Reads both pipes to their end and waits for the program, killing it when
// it has not ended within timeoutMillis.
inline PipeOutcome pipeFinish(PipeRun& run, int timeoutMillis = 5000) {
    PipeOutcome outcome;
    struct pollfd fds[2] = {{run.out, POLLIN, 0}, {run.err, POLLIN, 0}};
    std::string* texts[2] = {&outcome.out, &outcome.err};
    long long deadline = pipeMillis() + timeoutMillis;
    int open = 2;
    while (open > 0) {
        long long left = deadline - pipeMillis();
        if (left <= 0 || poll(fds, 2, static_cast<int>(left)) <= 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                texts[i]->append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& fd : fds) {
        if (fd.fd >= 0) close(fd.fd);
    }
    run.out = run.err = -1;
    int status = 0;
    while (waitpid(run.pid, &status, WNOHANG) == 0) {
        if (pipeMillis() >= deadline) {
            outcome.timedOut = true;
            kill(run.pid, SIGKILL);
            waitpid(run.pid, &status, 0);
            break;
        }
        usleep(1000);
    }
    if (WIFEXITED(status) && !outcome.timedOut) outcome.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status) && !outcome.timedOut) outcome.signal = WTERMSIG(status);
    return outcome;
}

inline PipeOutcome runWithPipes(const PipeOptions& how, int timeoutMillis = 5000) {
    PipeRun run = pipeStart(how);
    return pipeFinish(run, timeoutMillis);
}
