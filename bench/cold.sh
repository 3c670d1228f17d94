#!/usr/bin/env bash
# Fresh-process figures: every repetition runs in a new process, each measure
# interleaved with its baseline, against one loopback nginx (bench/server.sh);
# window figures come from the whole window under Xvfb, timed on its own UI
# thread (bench/window). Prints the medians, and the worst run of each stall.
# Run after a Release build (bench/run.sh builds, then runs this).
#   BENCH_REPS   repetitions (default 7)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/server.sh
reps=${BENCH_REPS:-7}
bin=build/release/bench
out=$(mktemp -d)

bench_server_start
Xvfb :79 -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb; bench_server_stop; rm -rf "$out"' EXIT
sleep 1

# One window run: quorvel or qnam, URL path, delay before the first key press,
# sends. Appends the first send's figures to $out/<label>.first_*, the later
# ones' to $out/<label>.warm_*.
window() {
    local program=$1 path=$2 delay=$3 sends=$4 label=$5
    DISPLAY=:79 QT_QPA_PLATFORM=xcb "$bin/window/${program}_window_bench" "$BENCH_URL$path" "$delay" "$sends" 2>/dev/null |
        awk -v o="$out/$label" '{ split($1, r, "="); split($2, s, "=");
                                  p = NR == 1 ? "first" : "warm";
                                  print r[2] >> (o "." p "_response"); print s[2] >> (o "." p "_stall") }'
}

for rep in $(seq "$reps"); do
    echo "repetition $rep of $reps" >&2
    for size in 100 500; do
        bench_http "RawBigBody/$size" 1 "raw$size" peak_per_body_byte
        bench_http "ServiceBigBody/$size" 1 "service$size" peak_per_body_byte
    done
    bench_http RawSmallGets 200 rawsmall
    bench_http ServiceSmallGets 200 servicesmall
    bench_http CancelLatency 20 cancel
    window quorvel big100.txt 300 1 win100
    window quorvel big500.txt 300 1 win500
    window quorvel limit.json 300 1 winlimit
    window quorvel small.txt 1000 20 quorvel
    window qnam small.txt 1000 20 qnam
    window qnam_minimal small.txt 1000 20 minimal
    window quorvel small.txt 100 1 quorvelsoon
    window quorvel small.txt 0 1 quorvelnow
    window qnam small.txt 0 1 qnamnow
done

med() { median < "$out/$1"; }
worst() { sort -g "$out/$1" | tail -1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo
echo "== Fresh processes, medians of $reps interleaved repetitions"
for size in 100 500; do
    raw=$(med "raw$size.real_time")
    service=$(med "service$size.real_time")
    echo "$size MB body: sender $service ms, raw libcurl $raw ms: throughput $(ratio "$raw" "$service")x raw;" \
         "peak memory per body byte: sender $(med "service$size.peak_per_body_byte"), raw $(med "raw$size.peak_per_body_byte")"
done
raw=$(med rawsmall.real_time)
service=$(med servicesmall.real_time)
echo "small GET, sender alone: $service us, raw reused easy handle $raw us: $(ratio "$service" "$raw")x"
echo "cancel to record: $(med cancel.real_time) us"
echo "longest UI stall in the window: 100 MB $(med win100.first_stall) ms (worst $(worst win100.first_stall))," \
     "500 MB $(med win500.first_stall) ms (worst $(worst win500.first_stall))," \
     "JSON of 499,999 units $(med winlimit.first_stall) ms (worst $(worst winlimit.first_stall))"
echo "first send of a process (small GET 1 s after the first paint): longest UI stall $(med quorvel.first_stall) ms" \
     "(worst $(worst quorvel.first_stall)); key press to painted response $(med quorvel.first_response) ms," \
     "Qt window with QNetworkAccessManager $(med qnam.first_response) ms"
echo "first send 100 ms after the first paint: longest UI stall $(med quorvelsoon.first_stall) ms (worst $(worst quorvelsoon.first_stall))"
echo "first send at the first paint (the rest of start-up still painting): longest UI stall Quorvel" \
     "$(med quorvelnow.first_stall) ms (worst $(worst quorvelnow.first_stall)), the same window with" \
     "QNetworkAccessManager $(med qnamnow.first_stall) ms (worst $(worst qnamnow.first_stall))"
quorvel=$(med quorvel.warm_response)
qnam=$(med qnam.warm_response)
echo "small GET, key press to painted response, later sends: Quorvel $quorvel ms, the same window built with" \
     "QNetworkAccessManager $qnam ms: $(ratio "$quorvel" "$qnam")x; a window showing only status and body $(med minimal.warm_response) ms;" \
     "longest UI stall Quorvel $(med quorvel.warm_stall) ms, Qt $(med qnam.warm_stall) ms"
