#!/usr/bin/env bash
# Builds Quorvel (Release) and starts it. Arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
quorvel_install_packages

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$(nproc)" --target quorvel

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found. To run Quorvel without a desktop, start a virtual one:"
    echo "  apt-get install xvfb && xvfb-run -a ./run.sh"
    exit 1
fi
exec build/release/app/quorvel "$@"
