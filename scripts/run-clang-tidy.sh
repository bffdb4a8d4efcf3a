#!/usr/bin/env bash
# Runs the checks of .clang-tidy over the library sources (src/) with the dev preset's compile
# database. Any finding fails the script (the checks are errors), so the tree must stay clean.
# Usage: scripts/run-clang-tidy.sh [build dir, default build/dev]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/dev}"
[ -f "$build/compile_commands.json" ] || cmake --preset dev >/dev/null
tidy="$(command -v clang-tidy-14 || command -v clang-tidy)"
runner="$(command -v run-clang-tidy-14 || command -v run-clang-tidy)"
jobs="$(nproc 2>/dev/null || echo 2)"
# Only the translation units under src/; the headers they include are checked through them.
"$runner" -quiet -clang-tidy-binary "$tidy" -p "$build" -j "$jobs" "$PWD/src/.*\.cpp$" >build/clang-tidy.log 2>&1 || {
    grep -E "(warning|error):" build/clang-tidy.log | sort -u || true
    echo "FAILED: clang-tidy findings above (full output in build/clang-tidy.log)"
    exit 1
}
echo "clang-tidy: src/ is clean"
