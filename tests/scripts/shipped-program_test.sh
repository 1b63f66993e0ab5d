#!/usr/bin/env bash
# The program as built for shipping holds none of the tests' fault injection:
# no function that arms a failure of the file layer, none that counts its
# calls. Skipped (77) where nm is missing.
# Usage: shipped-program_test.sh PROGRAM
set -uo pipefail
program="$1"
command -v nm >/dev/null || { echo "nm is not installed: nothing to look with"; exit 77; }
symbols=$(nm -C "$program") || { echo "nm cannot read $program"; exit 1; }
found=$(printf '%s\n' "$symbols" | grep -E '\b(injectFileFault|injectAnyFileFault|fileCalls)\(' || true)
if [ -n "$found" ]; then
    echo "FAIL: the program holds the tests' fault injection:"
    printf '%s\n' "$found"
    exit 1
fi
# The check looks where the names would be: the program keeps its symbols.
if ! printf '%s\n' "$symbols" | grep -qE '\bfileOpen\('; then
    echo "FAIL: no symbol of the file layer in $program, so nothing was checked"
    exit 1
fi
echo "shipped program: no fault injection"
