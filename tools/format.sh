#!/usr/bin/env bash
# Formats the C++ sources of src/ by the root's .clang-format, in place.
#   tools/format.sh          format every file
#   tools/format.sh --check  change nothing; list the files that would
#                            change (exit 1 when there are any)
# The DOS runtime's C library headers (src/platform/dos/include) are left
# as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format || command -v clang-format-14 || true)
if [ -z "$format" ]; then
    echo "format.sh: clang-format is not installed (Debian package clang-format)" >&2
    exit 1
fi
mapfile -t files < <(find src -path src/platform/dos/include -prune -o \
                          \( -name '*.cpp' -o -name '*.h' \) -print | sort)
if [ "${1:-}" = "--check" ]; then
    status=0
    for f in "${files[@]}"; do
        if ! "$format" --style=file "$f" | cmp -s - "$f"; then
            echo "$f"
            status=1
        fi
    done
    exit $status
fi
"$format" -i --style=file "${files[@]}"
