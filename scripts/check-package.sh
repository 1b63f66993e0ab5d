#!/bin/sh
# The Debian package end to end: `make deb`, lintian with no error and no
# warning, the manual page and the desktop entry through their own
# checkers, then the package unpacked into a scratch directory: its
# AppStream metainfo with its desktop entry and icon through appstreamcli,
# its program's --version, and, in a pseudo-terminal from an empty
# directory, section 1 of its manual opened from the instruction menu.
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}

make deb
scripts/install-test-deps.sh lint
deb=$(ls build-deb/keyhaunt_*.deb)
echo "== $deb"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

echo "== lintian"
lintian --display-info --pedantic --fail-on error,warning "$deb"
echo "== mandoc"
mandoc -T lint -W style build-deb/doc/keyhaunt.6
echo "== desktop-file-validate"
desktop-file-validate data/keyhaunt.desktop

scratch=$(mktemp -d "${TMPDIR:-/tmp}/keyhaunt-deb-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch"
echo "== appstreamcli validate-tree (the metainfo in /usr/share/metainfo, its desktop entry and icon)"
ls "$scratch/usr/share/metainfo/"*.metainfo.xml
appstreamcli validate-tree --no-net --pedantic --explain "$scratch"
program="$scratch/usr/games/keyhaunt"
version=$(dpkg-deb --field "$deb" Version)

echo "== $program --version"
"$program" --version
shown=$("$program" --version | sed -n 1p)
if [ "$shown" != "keyhaunt $version" ]; then
  echo "check-package: the program says '$shown', the package is $version" >&2
  exit 1
fi
logged=$(gzip -dc "$scratch/usr/share/doc/keyhaunt/changelog.gz" | sed -n '1s/^keyhaunt (\([^)]*\)).*/\1/p')
if [ "$logged" != "$version" ]; then
  echo "check-package: doc/changelog's latest entry is '$logged', the package is $version" >&2
  exit 1
fi

echo "== the unpacked program's manual, from an empty directory"
scripts/install-test-deps.sh test
cmake -S . -B "$BUILD_DIR" -DKEYHAUNT_TESTS=ON > /dev/null
cmake --build "$BUILD_DIR" --target test_e2e -j "$(nproc 2>/dev/null || echo 2)"
KEYHAUNT_INSTALLED_BINARY="$program" "$BUILD_DIR/test_e2e" \
  --gtest_filter=Installed.TheProgramFindsItsManualFromAnEmptyDirectory
