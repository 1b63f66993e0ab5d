// Plain output over standard output and standard error with write(2), and
// the locale's character set, for what runs without the terminal.
#include "frame/plainoutput.h"

#include <langinfo.h>
#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

int outputError = 0;  // errno of the last failed writeStandardOutput

// Writes all count bytes to fd; false, with errno set, when it stops taking them.
bool writeAll(int fd, const char* bytes, int count) {
    while (count > 0) {
        ssize_t n = write(fd, bytes, static_cast<size_t>(count));
        if (n > 0) {
            bytes += n;
            count -= static_cast<int>(n);
        } else if (n < 0 && errno == EAGAIN) {
            struct pollfd output = {fd, POLLOUT, 0};
            if (poll(&output, 1, -1) < 0 && errno != EINTR) return false;
        } else if (n == 0) {
            errno = EIO;
            return false;
        } else if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

// Terminal types of no colour at all: the DEC terminals and the "-m" and
// "-mono" entries of terminfo.
bool endsWith(const char* text, const char* end) {
    size_t length = std::strlen(text), endLength = std::strlen(end);
    return length >= endLength && std::strcmp(text + length - endLength, end) == 0;
}

bool monochrome(const char* term) {
    return std::strncmp(term, "vt", 2) == 0 || endsWith(term, "-m") || endsWith(term, "-mono");
}

bool setAndNotEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != 0;
}

}  // namespace

bool localeUtf8() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    bool utf8 = codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
    // The game's byte handling must not depend on the player's locale.
    std::setlocale(LC_CTYPE, "C");
    return utf8;
}

int outputColours() {
    const char* term = std::getenv("TERM");
    if (!isatty(STDOUT_FILENO) || setAndNotEmpty("NO_COLOR")) return 0;
    if (term == nullptr || term[0] == 0 || std::strcmp(term, "dumb") == 0 || monochrome(term)) return 0;
    if (std::strstr(term, "256color") != nullptr || std::strstr(term, "direct") != nullptr) return 256;
    return setAndNotEmpty("COLORTERM") ? 256 : 8;
}

void endByClosedPipe() {
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(SIGPIPE, &byDefault, nullptr);
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigprocmask(SIG_UNBLOCK, &pipeSignal, nullptr);
}

const char* layoutVariable() { return setAndNotEmpty("KEYHAUNT_LAYOUT") ? std::getenv("KEYHAUNT_LAYOUT") : nullptr; }

bool writeStandardOutput(const char* bytes, int count) {
    if (writeAll(STDOUT_FILENO, bytes, count)) return true;
    outputError = errno;
    return false;
}

const char* outputFailure() { return std::strerror(outputError); }

void writeStandardError(const char* text) { writeAll(STDERR_FILENO, text, static_cast<int>(std::strlen(text))); }
