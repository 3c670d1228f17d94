#!/usr/bin/env bash
# The sender with bodies of unknown length and endless streams, and env.json
# at scale: every repetition in a fresh process, each measure interleaved
# with its baseline (bench/server.sh; the env.json files are written by the
# benchmark to a temporary folder).
# Prints the medians. Run after a Release build (bench/run.sh builds, then
# runs this).
#   BENCH_REPS   repetitions (default 7)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/server.sh
reps=${BENCH_REPS:-7}
out=$(mktemp -d)

bench_server_start
trap 'bench_server_stop; rm -rf "$out"' EXIT

# The server's first answers of each kind are not measured.
for kind in length chunked close; do
    bench_http "ServiceBody/$kind/100" 1 warm-up
done

for rep in $(seq "$reps"); do
    echo "repetition $rep of $reps" >&2
    for kind in length chunked close; do
        bench_http "ServiceBody/$kind/100" 1 "$kind" peak_per_text_byte
    done
    bench_http ServiceBody/chunked/500 1 chunked500 peak_per_text_byte
    bench_http EndlessToLimit 1 endless peak_gib
    bench_http SmallSendsIdle 1 idle median_ms
    bench_http SmallSendsDuringStream 1 stream median_ms
    bench_http CancelStream/3000 1 cancel3
    bench_http CancelStream/10000 1 cancel10
    for shape in environments one-variable numbers; do
        bench_run quorvel_env_bench "Load/$shape" 1 "load-$shape" peak_per_file_byte
        bench_run quorvel_env_bench "QJsonDocument/$shape" 1 "qjson-$shape" peak_per_file_byte
    done
done

med() { median < "$out/$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo
echo "== Fresh processes, medians of $reps interleaved repetitions"
length=$(med length.real_time)
for kind in chunked close; do
    echo "100 MB $kind: $(med $kind.real_time) ms, with a Content-Length $length ms: $(ratio "$(med $kind.real_time)" "$length")x;" \
         "peak per byte of text $(med $kind.peak_per_text_byte) (with a Content-Length $(med length.peak_per_text_byte))"
done
echo "500 MB chunked: $(med chunked500.real_time) ms, peak per byte of text $(med chunked500.peak_per_text_byte)"
echo "endless chunked body to the 2 GiB limit: $(med endless.real_time) ms, peak $(med endless.peak_gib) GiB"
echo "20 small GETs 50 ms apart, slowest (median): during an endless body $(med stream.real_time) ms ($(med stream.median_ms) ms)," \
     "on an idle client $(med idle.real_time) ms ($(med idle.median_ms) ms)"
echo "cancel to record of a 150 MB/s stream: after 3 s $(med cancel3.real_time) ms, after 10 s $(med cancel10.real_time) ms"
for shape in environments one-variable numbers; do
    echo "env.json of 20 MB, $shape: $(med load-$shape.real_time) ms, peak $(med load-$shape.peak_per_file_byte)x the file;" \
         "Qt's QJsonDocument $(med qjson-$shape.real_time) ms, peak $(med qjson-$shape.peak_per_file_byte)x"
done
