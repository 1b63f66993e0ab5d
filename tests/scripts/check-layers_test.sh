#!/usr/bin/env bash
# The layer check on small source trees of one file each: every way of
# reaching the machine outside src/frame/, of reaching up out of src/frame/,
# of src/records/ using more than the frame's file layer and of reaching into
# src/app/ from below is caught, and what only looks like one (game
# functions, members, comments, texts) is not.
# Usage: check-layers_test.sh CHECK_SCRIPT
set -uo pipefail
check="$1"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/keyhaunt-layers-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0

# expect caught|clean PATH LINE...: a tree holding PATH with the lines.
expect() {
    local want="$1" path="$2"
    shift 2
    rm -rf "$scratch/src"
    mkdir -p "$scratch/src/$(dirname "$path")"
    printf '%s\n' "$@" >"$scratch/src/$path"
    local got=clean
    "$check" "$scratch/src" >/dev/null 2>&1 || got=caught
    if [ "$got" != "$want" ]; then
        echo "FAIL: $path with '$*' was $got, not $want"
        failures=$((failures + 1))
    fi
}

expect caught players/a.cpp '#include <unistd.h>'
expect caught players/a.cpp '#include <fcntl.h>'
expect caught game/a.h '#  include <sys/stat.h>'
expect caught boards/a.cpp '#include <termios.h>'
expect caught game/a.cpp '#include <poll.h>'
expect caught game/a.cpp '#include <signal.h>'
expect caught game/a.cpp '#include <csignal>'
expect caught players/a.cpp 'int fd = open("Names", 0);'
expect caught players/a.cpp '    n = ::read(fd, bytes, 10);'
expect caught players/a.cpp 'if (close(fd) != 0) return;'
expect caught players/a.cpp 'lseek (fd, 0, 0);'
expect caught players/a.cpp 'flock(fd, 2);'
expect caught instructions/a.cpp 'std::exit(1);'
expect caught instructions/a.cpp 'printf("%d", 1);'
expect caught game/a.cpp 'x = 1; /* done */ write(1, "a", 1);'
expect caught frame/console.cpp '#include "game/gamestate.h"'
expect caught frame/terminal.cpp '#include "app/main.h"'
expect caught frame/options.cpp '#include "players/scoretable.h"'
expect caught frame/main.cpp '#include "players/signin.h"'
expect caught frame/files.cpp '#include "records/playerfile.h"'
expect caught records/a.cpp '#include "game/gamestate.h"'
expect caught records/a.h '#include "frame/console.h"'
expect caught records/a.cpp '#include "players/report.h"'
expect caught records/a.cpp '#include "frame/platform.h"'
expect caught records/a.cpp '#include <unistd.h>'
expect caught records/a.cpp 'int fd = open("Names", 0);'
expect caught game/a.cpp '#include "app/main.h"'
expect caught players/a.h '#include "app/options.h"'
expect caught app/options.cpp 'std::fputs(text, stdout);'
expect caught app/entry.cpp '#include <unistd.h>'
expect caught game/a.cpp '#include "frame/consoleparts.h"'

expect clean players/a.cpp 'int n = fileRead(fd, bytes, RECORD_SIZE);'
expect clean players/a.cpp 'if (!fileClose(fd)) fail(-1, "can'"'"'t close Names");'
expect clean players/a.cpp 'readWord(answer, ANSWER_SIZE);'
expect clean players/a.cpp 'std::snprintf(junk, sizeof junk, "%d", count);'
expect clean players/a.cpp 'writeLine("Can'"'"'t Open file NAMES (read) to open( it");'
expect clean players/a.cpp '// close(fd) is the file layer'"'"'s'
expect clean players/a.cpp '/* open(' ' read( */ int x = 0;'
expect clean players/a.cpp 'record.open(1); holder->close();'
expect clean players/a.cpp '#include <cstdio>' '#include <cstring>' '#include "frame/files.h"'
expect clean frame/files.cpp '#include <unistd.h>' 'int fd = open(".", 0);'
expect clean app/main.cpp '#include "players/signin.h"' '#include "app/main.h"'
expect clean app/entry.cpp '#include "app/main.h"'
expect clean app/options.cpp '#include "app/main.h"'
expect clean app/main.cpp '#include "records/playerfile.h"' '#include "frame/console.h"'
expect clean records/a.cpp '#include <cstring>' '#include "frame/files.h"' '#include "records/playerrecord.h"'
expect clean records/a.cpp 'int n = fileRead(fd, bytes, RECORD_SIZE);'
expect clean players/a.cpp '#include "records/playerfile.h"' '#include "frame/console.h"'
expect clean frame/keyboard.cpp '#include "frame/consoleparts.h"'

if [ "$failures" -ne 0 ]; then
    echo "$failures case(s) failed"
    exit 1
fi
echo "layer check: every case as expected"
