#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them all, each side by side with
# its baseline: first warm (repetitions in one process), then cold (a fresh
# process per repetition, bench/cold.sh and bench/bodies.sh), then start-up,
# then the window at workspace scale (bench/workspace/workspace.sh). Installs
# what the benchmarks need beyond the build: nginx for the sender, hyperfine
# and Xvfb for the window and start-up.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
quorvel_install_packages "${QUORVEL_TEST_PACKAGES[@]}" nginx-light hyperfine

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BUILD_BENCH=ON
cmake --build build/release -j "$(quorvel_jobs)"

export QT_QPA_PLATFORM=offscreen
build/release/bench/json_highlighter_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
build/release/bench/quorvel_response_view_bench
(
    source bench/server.sh
    bench_server_start
    trap bench_server_stop EXIT
    build/release/bench/quorvel_http_bench
)
build/release/bench/quorvel_update_download_bench
build/release/bench/quorvel_env_bench
unset QT_QPA_PLATFORM
bench/cold.sh
bench/bodies.sh
bench/startup/startup.sh
bench/workspace/workspace.sh
