#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS seconds from its seed
# corpus. A finding stops the run with its input under build/fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")"
seconds=${1:?usage: ./fuzz.sh SECONDS}
source scripts/packages.sh
quorvel_install_packages "${QUORVEL_FUZZ_PACKAGES[@]}"

build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DQUORVEL_FUZZ=ON
cmake --build "$build" -j "$(quorvel_jobs)"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$PWD/fuzz/ubsan.supp
mkdir -p "$build/findings"
for target in request_file decoding env_json json_colouring utf8_stream substitution plain_url; do
    echo "== $target for $seconds s"
    # New inputs go to the build folder; the seeds in the repository stay as they are.
    mkdir -p "$build/corpus/$target"
    "$build/fuzz/$target" "$build/corpus/$target" "fuzz/corpus/$target" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build/findings/$target-"
done
echo "All fuzz targets ran without a finding."
