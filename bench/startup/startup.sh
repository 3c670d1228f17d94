#!/usr/bin/env bash
# Start-up to first paint: Quorvel against a minimal Qt window, side by side,
# offscreen and under Xvfb. Run after a Release build (./run.sh or ./test.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=build/release/bench/startup
command -v hyperfine >/dev/null || { echo "hyperfine is needed (apt-get install hyperfine)"; exit 1; }

peak_kb() {
    local runs=()
    for _ in 1 2 3 4 5; do
        runs+=("$(/usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1)")
    done
    printf '%s\n' "${runs[@]}" | sort -n | sed -n 3p
}

measure() {
    echo "== $1"
    local json
    json=$(mktemp)
    hyperfine -N -w 3 -r 30 --export-json "$json" "$bin/startup_minimal" "$bin/startup_quorvel"
    echo "median seconds (minimal, quorvel): $(grep -o '"median": [0-9.e-]*' "$json" | cut -d' ' -f2 | tr '\n' ' ')"
    rm -f "$json"
    echo "peak memory (median of 5, KB): minimal $(peak_kb "$bin/startup_minimal"), quorvel $(peak_kb "$bin/startup_quorvel")"
}

QT_QPA_PLATFORM=offscreen measure offscreen

Xvfb :77 -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb' EXIT
sleep 1
DISPLAY=:77 QT_QPA_PLATFORM=xcb measure xvfb
