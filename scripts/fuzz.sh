#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a bounded time (FUZZ_SECONDS, 30 by
# default) from the committed seed corpus, as many at once as there are cores: each target runs
# in one process on one core, so it gets the same time as when they ran one after the other. A
# crash leaves its input in build-fuzz/artifacts/.
set -eu
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-30}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p build-fuzz/artifacts
targets="texttonumber numbertotext permille rules"
at_once=$(nproc)
fuzz() { # TARGET: its output, what it found, into the scratch folder
    "build-fuzz/fuzz/fuzz_$1" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$1-" \
        "$work/$1" >"$work/$1.log" 2>&1 || true
}
running=0
for target in $targets; do
    # The committed corpus stays as it is; new inputs go to a scratch copy.
    cp -r "fuzz/corpus/$target" "$work/$target"
    echo "fuzzing $target for $seconds s"
    fuzz "$target" &
    running=$((running + 1))
    if [ "$running" -ge "$at_once" ]; then
        wait
        running=0
    fi
done
wait
for target in $targets; do
    echo "$target:"
    grep -E '^(stat::number_of_executed_units|Done|==|SUMMARY)|check failed|ERROR' \
        "$work/$target.log" || true
    [ -z "$(ls build-fuzz/artifacts | grep "^$target-" || true)" ] || { echo "fuzz_$target found a fault"; exit 1; }
done
