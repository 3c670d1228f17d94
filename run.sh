#!/usr/bin/env bash
# Builds Quorvel (Release) and starts it. Arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")"

# The window needs a display: say so before the build, not a minute after it.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found. To run Quorvel without a desktop, start a virtual one:"
    echo "  apt-get install xvfb xauth && xvfb-run -a ./run.sh"
    exit 1
fi

source scripts/packages.sh
quorvel_install_packages

# The program alone: no tests or benchmarks, and none of what they need.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF
cmake --build build/release -j "$(quorvel_jobs)" --target quorvel
echo "Starting build/release/app/quorvel"
exec build/release/app/quorvel "$@"
