#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for SECONDS (default 60)
# from its seed corpus. New corpus entries go to build/fuzz/corpus, never into the repository.
# A crash, leak or timeout stops the script with a non-zero status and leaves the input in build/fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
seed="${FUZZ_SEED:-1}"  # a fixed seed keeps CI runs repeatable; set FUZZ_SEED=0 for a random one
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
for target in FitFuzz OutlineFuzz PrimitivesFuzz GcodeFuzz; do
    work="build/fuzz/corpus/$target"
    mkdir -p "$work"
    seeds=()
    [ -d "fuzz/corpus/$target" ] && seeds=("../../fuzz/corpus/$target")
    echo "== $target for ${seconds}s =="
    log="build/fuzz/$target.log"
    if ! (cd build/fuzz && UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 "./fuzz/$target" \
        -max_total_time="$seconds" -seed="$seed" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
        "corpus/$target" "${seeds[@]}" >"../../$log" 2>&1); then
        tail -n 80 "$log"
        echo "FAILED: $target found a fault; the input is in build/fuzz (crash-*, leak-* or timeout-*)"
        exit 1
    fi
    tail -n 8 "$log"
done
