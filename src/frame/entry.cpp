// The program's entry: the terminal, the console over it, the player loop.
#include "frame/console.h"
#include "frame/main.h"
#include "frame/platform.h"

// Arguments and environment are not read: the game takes none.
int main(int, char**) {
    platformOpen();
    consoleOpen();
    runProgram();
    consoleClose();
    return 0;
}
