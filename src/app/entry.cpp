// The program's entry: the options, then the terminal, the console over it
// and the player loop.
#include "app/main.h"
#include "app/options.h"
#include "frame/console.h"
#include "frame/platform.h"

// The options come first: they must work without a terminal.
int main(int argc, char** argv) {
    int status = handleOptions(argc, argv);
    if (status >= 0) return status;
    platformOpen();
    consoleOpen();
    runProgram();
    consoleClose();
    return 0;
}
