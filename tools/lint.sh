#!/usr/bin/env bash
# Checks the Python and the JavaScript of the repository, as the style test
# style.scripts does: pyflakes3 (Debian pyflakes3) reads every Python file
# for unused imports, undefined names and the like; node --check parses
# every JavaScript file and the player script of src/webpage/player.html
# (its @NAME@ fields, which the page writer fills, read as null). Names
# what it finds and exits 1 then; 0 when all is clean.
set -uo pipefail
cd "$(dirname "$0")/.."
if ! command -v pyflakes3 >/dev/null 2>&1; then
  echo "lint: pyflakes3 is not installed (Debian package pyflakes3): run tools/deps.sh" >&2
  exit 1
fi
if ! command -v node >/dev/null 2>&1; then
  echo "lint: node is not installed: run tools/deps.sh" >&2
  exit 1
fi

# The repository's own files: what git tracks or would track, or outside a
# checkout every file but the installed packages and the builds.
files() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files --cached --others --exclude-standard -- "$@"
  else
    local names=()
    for pattern in "$@"; do names+=(-o -name "$pattern"); done
    find . \( -name node_modules -o -name build -o -name .git \) -prune -o \
      -type f \( -false "${names[@]}" \) -print | sed 's|^\./||' | sort
  fi
}

status=0
mapfile -t python < <(files '*.py')
if [ ${#python[@]} -gt 0 ]; then
  pyflakes3 "${python[@]}" || status=1
fi

mapfile -t javascript < <(files '*.js')
for script in "${javascript[@]}"; do
  node --check "$script" || status=1
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
page=src/webpage/player.html
awk '/^<script>$/ { inside = 1; next } /^<\/script>$/ { inside = 0 } inside' "$page" |
  sed -E 's/@[A-Z_]+@/null/g' > "$work/player.js"
if [ ! -s "$work/player.js" ]; then
  echo "lint: no player script found in $page" >&2
  status=1
elif ! node --check "$work/player.js" 2> "$work/player.err"; then
  sed "s|$work/player.js|$page (its player script)|" "$work/player.err" >&2
  status=1
fi
exit $status
