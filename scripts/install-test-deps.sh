#!/bin/sh
# Installs what a task needs when it is missing: through apt-get when run as
# root, otherwise it prints the one command to run. The arguments name the
# tasks; with none, the tests.
#   test: the tests (GoogleTest, libvterm, libfaketime, CMake, a C++
#         compiler)
#   fuzz: the fuzz targets (clang and its sanitizer and libFuzzer runtime)
#   deb:  building the Debian package (dpkg-shlibdeps finds its dependencies)
#   install: the README's install and its manual page read with man
#   lint: checking the package and its documents
#   format: checking the code's layout against .clang-format
#   bench: the benchmark's peer, gtypist, whose waiting drill idle play is
#          measured beside (the benchmark skips it when it is missing)
set -e
[ $# -eq 0 ] && set -- test

PACKAGES=""
for task in "$@"; do
  case "$task" in
    test) PACKAGES="$PACKAGES g++ cmake make pkg-config libgtest-dev libvterm-dev libfaketime" ;;
    fuzz) PACKAGES="$PACKAGES clang libclang-rt-dev" ;;
    deb) PACKAGES="$PACKAGES g++ cmake make dpkg-dev file gzip" ;;
    install) PACKAGES="$PACKAGES g++ cmake make gzip man-db groff-base" ;;
    lint) PACKAGES="$PACKAGES lintian mandoc desktop-file-utils appstream" ;;
    format) PACKAGES="$PACKAGES clang-format" ;;
    bench) PACKAGES="$PACKAGES gtypist" ;;
    *) echo "install-test-deps.sh: unknown task '$task' (test, fuzz, deb, install, lint, format or bench)" >&2; exit 2 ;;
  esac
done

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends $missing
else
  echo "This needs:$missing. Install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y$missing" >&2
  exit 1
fi
