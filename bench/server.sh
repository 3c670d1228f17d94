# Sourced by the benchmark scripts: a loopback nginx serving the benchmark
# bodies from a temporary folder, and bench/BodyServer for bodies with and
# without a declared length. bench_server_start sets BENCH_URL and BODY_URL
# (base URLs, ending in a slash); bench_server_stop ends both servers and
# removes the folder.
#   small.txt    100 bytes
#   big100.txt   100 MB of 100-byte lines
#   big500.txt   500 MB of 100-byte lines
#   limit.json   pretty-printed JSON of 499,999 bytes, ASCII: 499,999 UTF-16 units

bench_server_start() {
    BENCH_ROOT=$(mktemp -d)
    local root=$BENCH_ROOT line
    printf 's%.0s' {1..100} > "$root/small.txt"
    line=$(printf 'b%.0s' {1..99})
    (yes "$line" || true) | head -c 100000000 > "$root/big100.txt"
    (yes "$line" || true) | head -c 500000000 > "$root/big500.txt"
    awk -v n=499999 'BEGIN {
        printf "[\n"; len = 2
        for (i = 0; len < n - 200; i++) {
            s = sprintf("  {\n    \"id\": %d,\n    \"name\": \"item number %d\",\n    \"active\": true,\n    \"score\": -12.5,\n    \"parent\": null\n  },\n", i, i)
            printf "%s", s; len += length(s)
        }
        printf "  {}"; len += 4
        for (j = len + 2; j < n; j++) printf " "
        printf "\n]"
    }' > "$root/limit.json"
    # Written back now, so that the first measures do not share the disk with it.
    sync

    # A port on which nothing answers yet.
    local port
    while :; do
        port=$((20000 + RANDOM % 40000))
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || break
    done
    cat > "$root/nginx.conf" <<CONF
daemon off; master_process off; worker_processes 1;
pid $root/nginx.pid; error_log $root/error.log;
events { worker_connections 256; }
http {
  access_log off; sendfile on; keepalive_requests 1000000; keepalive_timeout 300s;
  client_body_temp_path $root/body; proxy_temp_path $root/proxy; fastcgi_temp_path $root/fcgi;
  uwsgi_temp_path $root/uwsgi; scgi_temp_path $root/scgi;
  types { text/plain txt; application/json json; }
  server { listen 127.0.0.1:$port; root $root; }
}
CONF
    PATH="$PATH:/usr/sbin" nginx -p "$root" -c "$root/nginx.conf" &
    BENCH_NGINX=$!
    build/release/bench/body_server > "$root/body_server.port" &
    BENCH_BODY_SERVER=$!
    for _ in $(seq 100); do
        [ -s "$root/body_server.port" ] && break
        sleep 0.05
    done
    BODY_URL="http://127.0.0.1:$(cat "$root/body_server.port")/"
    export BODY_URL
    for _ in $(seq 100); do
        if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            BENCH_URL="http://127.0.0.1:$port/"
            export BENCH_URL
            return 0
        fi
        sleep 0.05
    done
    echo "nginx did not start" >&2
    return 1
}

bench_server_stop() {
    kill "$BENCH_NGINX" "$BENCH_BODY_SERVER" 2>/dev/null || true
    wait "$BENCH_NGINX" "$BENCH_BODY_SERVER" 2>/dev/null || true
    rm -rf "$BENCH_ROOT"
}

# Runs one sender benchmark in a process of its own: bench_http NAME
# ITERATIONS LABEL [COUNTER...] appends its real time (ms, or µs for the small
# ones) and the named counters to $out/LABEL.FIELD.
bench_http() {
    bench_run quorvel_http_bench "$@"
}

# The same for another benchmark program: bench_run PROGRAM NAME ITERATIONS
# LABEL [COUNTER...].
bench_run() {
    local program=$1 name=$2 iterations=$3 label=$4
    shift 4
    local csv
    csv=$(BENCH_ITERATIONS=$iterations "build/release/bench/$program" --benchmark_filter="^$name/" --benchmark_format=csv 2>/dev/null)
    for field in real_time "$@"; do
        echo "$csv" | awk -F, -v f="$field" 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == f || $i == "\"" f "\"") c = i }
                                           NR == 2 { print $c }' >> "$out/$label.$field"
    done
}

# The median of the numbers on standard input, one per line.
median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "n/a"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
