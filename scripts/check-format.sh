#!/bin/sh
# Fails when a tracked C++ file differs from what clang-format makes of it
# with the project's .clang-format; prints the files and how they differ.
set -e
cd "$(dirname "$0")/.."
scripts/install-test-deps.sh format
files=$(git ls-files '*.cpp' '*.h')
# shellcheck disable=SC2086
clang-format --dry-run --Werror $files
