#!/bin/sh
# Fails when a commit since the habit began has a subject over 72
# characters or no body that says why. Merges are left out: their subject
# is git's. The same rule as scripts/hooks/commit-msg, for what was
# committed without the hook.
set -e
cd "$(dirname "$0")/.."
BEGAN=b815de271f2f931ef71d519897e2c94d40f6c200
git cat-file -e "$BEGAN" 2>/dev/null || { echo "check-commits: history too shallow to check" >&2; exit 0; }
message=$(mktemp "${TMPDIR:-/tmp}/keyhaunt-commit-XXXXXX")
trap 'rm -f "$message"' EXIT
status=0
for commit in $(git rev-list --no-merges "$BEGAN..HEAD"); do
  git log -1 --format=%B "$commit" > "$message"
  scripts/hooks/commit-msg "$message" "$commit" || status=1
done
exit $status
