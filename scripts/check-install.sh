#!/bin/sh
# The README's install as a new user follows it: the commands of its
# Install section, as they stand, in a fresh copy of the tree with HOME a
# scratch directory. Then every file the section names is under the prefix
# and nothing else is, the installed program runs, and with the section's
# MANPATH `man keyhaunt` reads the installed page with no warning at all
# from groff, in the C locale (ASCII only) and in C.UTF-8.
set -eu
cd "$(dirname "$0")/.."
scripts/install-test-deps.sh install

scratch=$(mktemp -d "${TMPDIR:-/tmp}/keyhaunt-install-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/home" "$scratch/tree"
git ls-files -z | tar --null -T - -cf - | tar -C "$scratch/tree" -xf -

# The section's text, and its indented blocks one after the other (the
# blocks are shell commands, run in order).
section=$(awk '/^## Install$/ { on = 1; next } on && /^#/ { exit } on' README.md)
blocks=$(printf '%s\n' "$section" | sed -n 's/^    //p')
documented=$(printf '%s\n' "$section" | grep -o '`[^`]*`' | tr -d '`' | grep -E '^(bin|share)/' | sort -u)
prefix="$scratch/home/.local"

echo "== the README's install, HOME=$scratch/home"
printf '%s\n' "$blocks"
echo "== its log"
(cd "$scratch/tree" && env -u MANPATH HOME="$scratch/home" sh -e -c "$blocks
printf '%s' \"\${MANPATH-}\" > '$scratch/manpath'") > "$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; echo "check-install: the README's commands failed" >&2; exit 1; }
sed -n '/^-- Install configuration/,$p' "$scratch/install.log"

echo "== what it installed, against what the README names"
printf '%s\n' "$documented" > "$scratch/documented"
(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort) > "$scratch/installed"
if ! diff -u "$scratch/documented" "$scratch/installed" >&2; then
  echo "check-install: the README names (-) and the install holds (+) other files" >&2
  exit 1
fi
cat "$scratch/installed"

echo "== $prefix/bin/keyhaunt --version"
"$prefix/bin/keyhaunt" --version

# The README's MANPATH, as its commands left it.
MANPATH=$(cat "$scratch/manpath")
[ -n "$MANPATH" ] || { echo "check-install: the README's commands set no MANPATH" >&2; exit 1; }
export MANPATH
for locale in C C.UTF-8; do
  echo "== LC_ALL=$locale MANPATH=$MANPATH man --warnings=all keyhaunt"
  LC_ALL=$locale MANWIDTH=80 HOME="$scratch/home" man --warnings=all keyhaunt > "$scratch/page" 2> "$scratch/warnings" ||
    { cat "$scratch/warnings" >&2; echo "check-install: man failed" >&2; exit 1; }
  if [ -s "$scratch/warnings" ]; then
    cat "$scratch/warnings" >&2
    echo "check-install: the manual page gives warnings in $locale" >&2
    exit 1
  fi
  grep -E 'player as|walls as' "$scratch/page" || true
  if [ "$locale" = C ] && LC_ALL=C grep -q '[^ -~]' "$scratch/page"; then
    LC_ALL=C grep -n '[^ -~]' "$scratch/page" >&2
    echo "check-install: the page in the C locale holds bytes that are not ASCII" >&2
    exit 1
  fi
done
# The system's pages, where the machine has them, are still found: the
# trailing colon keeps them.
if env -u MANPATH man -w man > /dev/null 2>&1 && ! man -w man > /dev/null 2>&1; then
  echo "check-install: with MANPATH=$MANPATH the system's pages are lost" >&2
  exit 1
fi
echo "check-install: the README's install is whole"
