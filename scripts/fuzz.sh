#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a bounded time (FUZZ_SECONDS, 30 by
# default) from the committed seed corpus. A crash leaves its input in build-fuzz/artifacts/.
set -eu
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-30}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p build-fuzz/artifacts
for target in texttonumber numbertotext permille rules; do
    # The committed corpus stays as it is; new inputs go to a scratch copy.
    cp -r "fuzz/corpus/$target" "$work/$target"
    echo "fuzzing $target for $seconds s"
    build-fuzz/fuzz/fuzz_$target -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$target-" \
        "$work/$target" 2>&1 | grep -E '^(stat::number_of_executed_units|Done|==|SUMMARY)|check failed|ERROR' || true
    [ -z "$(ls build-fuzz/artifacts | grep "^$target-" || true)" ] || { echo "fuzz_$target found a fault"; exit 1; }
done
