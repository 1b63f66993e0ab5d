// Plain output over standard output and standard error with write(2), and
// the locale's character set, for what runs without the terminal.
#include "frame/plainoutput.h"

#include <langinfo.h>
#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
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

}  // namespace

bool localeUtf8() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    bool utf8 = codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
    // The game's byte handling must not depend on the player's locale.
    std::setlocale(LC_CTYPE, "C");
    return utf8;
}

bool writeStandardOutput(const char* bytes, int count) {
    if (writeAll(STDOUT_FILENO, bytes, count)) return true;
    outputError = errno;
    return false;
}

const char* outputFailure() { return std::strerror(outputError); }

void writeStandardError(const char* text) { writeAll(STDERR_FILENO, text, static_cast<int>(std::strlen(text))); }
