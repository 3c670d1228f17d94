#!/usr/bin/env bash
# The window at workspace scale, in fresh processes under Xvfb, each measure
# interleaved with its baseline, timed on the window's own UI thread
# (bench/window/WindowProbe.h): the longest stall while a workspace opens
# through the folder picker and while clicked files load, at 10,000 files
# and at 100 beside the explorer of BASELINE_REV; and a pasted 2 MB header
# value and keys typed at the end of a 200 KB one, beside a plain QLineEdit
# in the same font. Prints the medians, the worst runs and the ratios.
# Run after a Release build (bench/run.sh builds, then runs this).
#   bench/workspace/workspace.sh [BASELINE_REV]
#   BASELINE_REV  the build whose explorer is the 100-file baseline, built
#                 once in a clone under build/workspace-baseline (default:
#                 bbf8c3f, the explorer of one button per file)
#   BENCH_REPS    repetitions (default 7)
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/server.sh
source scripts/packages.sh
reps=${BENCH_REPS:-7}
baseline_rev=${1:-bbf8c3f}
root=$PWD
bin=$root/build/release/bench/workspace

# The baseline: that revision's program with this benchmark's source.
baseline_dir=$root/build/workspace-baseline/$baseline_rev
baseline=$baseline_dir/build/bench/workspace/quorvel_workspace_bench
if [ ! -x "$baseline" ]; then
    echo "building the baseline $baseline_rev in $baseline_dir" >&2
    rm -rf "$baseline_dir"
    git clone -q --no-checkout "$root" "$baseline_dir/src"
    git -C "$baseline_dir/src" checkout -q "$baseline_rev"
    mkdir -p "$baseline_dir/src/bench/workspace"
    cp bench/workspace/* "$baseline_dir/src/bench/workspace/"
    cp bench/window/WindowProbe.h bench/window/QuorvelWindow.h "$baseline_dir/src/bench/window/"
    grep -q workspace "$baseline_dir/src/bench/CMakeLists.txt" || echo 'add_subdirectory(workspace)' >> "$baseline_dir/src/bench/CMakeLists.txt"
    cmake -S "$baseline_dir/src" -B "$baseline_dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BUILD_TESTS=OFF >/dev/null
    cmake --build "$baseline_dir/build" -j "$(quorvel_jobs)" --target quorvel_workspace_bench >/dev/null
fi

out=$(mktemp -d)
work=$(mktemp -d)
for count in 100 10000; do
    mkdir -p "$work/files$count"
    for i in $(seq "$count"); do
        printf 'GET http://h.test/items/%d\n' "$i" > "$work/files$count/request-$i.http"
    done
done
sync
exec 3> "$out/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
trap 'kill $xvfb; rm -rf "$out" "$work"' EXIT
while [ ! -s "$out/display" ]; do sleep 0.1; done
display=:$(cat "$out/display")

# One run of a program with its arguments, from the workspaces' folder
# (where the picker starts); appends the stall of each line to
# $out/<label>.<first word of the line>, and each process's longest click
# stall to $out/<label>.longest_click.
run() {
    local label=$1
    shift
    (cd "$work" && DISPLAY=$display QT_QPA_PLATFORM=xcb "$@" 2>/dev/null) |
        awk -v o="$out/$label" '{ split($3, s, "="); print s[2] >> (o "." $1)
                                  if ($1 == "click" && s[2] > m) m = s[2] }
                                END { if (m != "") print m >> (o ".longest_click") }'
}

for rep in $(seq "$reps"); do
    echo "repetition $rep of $reps" >&2
    run quorvel10000 "$bin/quorvel_workspace_bench" open "$work/files10000" 10
    run quorvel100 "$bin/quorvel_workspace_bench" open "$work/files100" 10
    run baseline100 "$baseline" open "$work/files100" 10
    run quorvelpaste "$bin/quorvel_workspace_bench" paste 2000000
    run plainpaste "$bin/plain_line_edit_bench" paste 2000000
    run quorvelkey "$bin/quorvel_workspace_bench" key 200000 5
    run plainkey "$bin/plain_line_edit_bench" key 200000 5
done

med() { median < "$out/$1"; }
worst() { sort -g "$out/$1" | tail -1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
side() {
    local what=$1 ours=$2 theirs=$3 name=$4
    echo "$what: Quorvel $(med "$ours") ms (worst $(worst "$ours")), $name $(med "$theirs") ms" \
         "(worst $(worst "$theirs")): $(ratio "$(med "$ours")" "$(med "$theirs")")x"
}

echo
echo "== Longest UI stall, whole window under Xvfb, medians of $reps fresh processes"
echo "open 10,000 files: $(med quorvel10000.open) ms (worst $(worst quorvel10000.open))"
echo "click a file among 10,000 until its request shows: $(med quorvel10000.click) ms per click" \
     "(worst $(worst quorvel10000.click)); longest of each process's 10 clicks $(med quorvel10000.longest_click) ms"
side "open 100 files" quorvel100.open baseline100.open "explorer of $baseline_rev"
side "click a file among 100" quorvel100.click baseline100.click "explorer of $baseline_rev"
side "longest of 10 clicks among 100" quorvel100.longest_click baseline100.longest_click "explorer of $baseline_rev"
side "paste 2 MB into a header value" quorvelpaste.paste plainpaste.paste "plain QLineEdit"
side "one key at the end of a 200 KB header value" quorvelkey.key plainkey.key "plain QLineEdit"
