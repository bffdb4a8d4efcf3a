#!/usr/bin/env bash
# Fails when a tracked C++ source or header differs from what clang-format (.clang-format) makes
# of it. Reformat with: clang-format -i <file>
set -euo pipefail
cd "$(dirname "$0")/.."
format="$(command -v clang-format-14 || command -v clang-format)"
mapfile -t files < <(git ls-files '*.h' '*.hpp' '*.cpp' '*.cc')
if ! "$format" --dry-run -Werror "${files[@]}"; then
    echo "FAILED: the files above are not clang-formatted"
    exit 1
fi
echo "clang-format: ${#files[@]} files formatted"
