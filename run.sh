#!/usr/bin/env bash
# Builds Quorvel (Release) and starts it.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
quorvel_install_packages

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$(nproc)"
echo "Built. The main window comes in a later step; there is nothing to start yet."
