#!/usr/bin/env bash
# Runs the checks of .clang-tidy over the library (src/), the command-line tool (tools/) and the
# Python binding (python/src) with the dev preset's compile database, which also carries the
# include paths of GDAL, pybind11 and Python. Any finding fails the script (the checks are errors), so the tree must stay clean.
# Usage: scripts/run-clang-tidy.sh [build dir, default build/dev]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/dev}"
[ -f "$build/compile_commands.json" ] || cmake --preset dev >/dev/null
tidy="$(command -v clang-tidy-14 || command -v clang-tidy)"
runner="$(command -v run-clang-tidy-14 || command -v run-clang-tidy)"
jobs="$(nproc 2>/dev/null || echo 2)"

# Sources being rewritten on other branches right now, with findings still open in them; they
# join the check once those rewrites are merged and their findings fixed. Keep this list short
# (empty today).
pending=()

# The translation units of the library, the tool and the binding; the headers they include are
# checked through them.
files=()
while IFS= read -r f; do
    skip=0
    for p in "${pending[@]}"; do [ "$f" = "$p" ] && skip=1; done
    [ "$skip" = 0 ] || continue
    # A source the build leaves out (no GDAL, no pybind11) would pass unchecked: refuse instead.
    if ! grep -qF "\"file\": \"$PWD/$f\"" "$build/compile_commands.json"; then
        echo "FAILED: $f is not in $build/compile_commands.json (configure with the dev preset)"
        exit 1
    fi
    files+=("$PWD/${f//./\\.}\$")
done < <(git ls-files 'src/*.cpp' 'tools/*.cpp' 'python/src/*.cpp')

# -Wno-sign-conversion: clang's -Wconversion includes it, GCC's (the build's compiler) does not.
if ! "$runner" -quiet -clang-tidy-binary "$tidy" -p "$build" -j "$jobs" -extra-arg=-Wno-sign-conversion \
    "${files[@]}" >build/clang-tidy.log 2>&1; then
    sed 's/\x1b\[[0-9;]*m//g' build/clang-tidy.log | grep -E "(warning|error):" | sort -u || true
    echo "FAILED: clang-tidy findings above (full output in build/clang-tidy.log)"
    exit 1
fi
echo "clang-tidy: ${#files[@]} sources under src/, tools/ and python/src are clean (${#pending[@]} pending, listed in this script)"
