// Plain input from standard input with read(2), a byte at a time so that
// nothing past the answer's line is taken from what follows it.
#include "frame/plaininput.h"

#include <unistd.h>

#include <cerrno>

bool inputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool readInputLine(char* buffer, int capacity) {
    int length = 0;
    bool ended = false;
    for (;;) {
        char byte = 0;
        ssize_t n = read(STDIN_FILENO, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (byte == '\n') {
            ended = true;
            break;
        }
        if (length < capacity - 1) buffer[length++] = byte;
    }
    if (capacity > 0) buffer[length < capacity ? length : capacity - 1] = 0;
    return ended;
}
