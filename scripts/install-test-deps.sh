#!/bin/sh
# Installs what the tests need (GoogleTest, libvterm, pkg-config, CMake, a C++
# compiler) when it is missing: through apt-get when run as root, otherwise it
# prints the one command to run.
set -e
PACKAGES="g++ clang libclang-rt-dev cmake make pkg-config libgtest-dev libgmock-dev libvterm-dev libfaketime"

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
  echo "The tests need:$missing. Install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y$missing" >&2
  exit 1
fi
