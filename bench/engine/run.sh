#!/usr/bin/env bash
# The engine's agent endpoint under wrk, beside a minimal MCP server on the official TypeScript SDK
# and a bare loopback responder: requests per second and p50/p99 latency of an offline "ping" and
# of a "tools/call" relayed to a stand-in application (each request carrying the session's key, which
# the engine checks), at 1 and at 32 connections, every request
# on a fresh connection (the engine closes each one after its answer); then a burst of 500
# connections opened at once against each engine, every reply counted.
#   bench/engine/run.sh [seconds per run, default 10]   (each run three times; medians shown)
# The SDK is installed with npm into build/bench-node (never committed).
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${1:-10}"
scripts/setup --bench

dir=build/bench
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXO_BENCH=ON >/dev/null
cmake --build "$dir" -j "${BENCH_JOBS:-$(nproc)}" --target VEXOEngine EngineBenchApp BareResponder BurstClient

node_dir=build/bench-node
if [ ! -d "$node_dir/node_modules/@modelcontextprotocol/sdk" ]; then
  mkdir -p "$node_dir"
  npm install --prefix "$node_dir" --no-audit --no-fund --silent @modelcontextprotocol/sdk zod >/dev/null
fi
cp bench/engine/sdk-server.mjs "$node_dir/"

work=$(mktemp -d /tmp/vexo-bench-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Waits until the file holds a port number and something listens on it; prints the port.
port_in() {
  for _ in $(seq 400); do
    if [ -s "$1" ]; then
      local port
      port=$(tr -d '\n' < "$1")
      (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && { echo "$port"; return 0; }
    fi
    sleep 0.05
  done
  echo "bench: nothing listens for $1" >&2; exit 1
}

# The agent's key, as VEXO hands it to the session "bench": each engine serves only calls that carry it.
key=$(od -An -N32 -tx1 /dev/urandom | tr -d ' \n')
for home in offline relay; do
  mkdir -p -m 700 "$work/$home"
  (umask 077; printf '{"sessions":{"bench":"%s"}}\n' "$key" > "$work/$home/agent-keys.json")
done

# Two engines: one that no application ever joins, which answers "ping" itself, and one with the
# stand-in application, to which it relays every call.
VEXO_HOME="$work/offline" XDG_STATE_HOME="$work/state" "$dir/bin/VEXOEngine" & pids+=($!)
VEXO_HOME="$work/relay" XDG_STATE_HOME="$work/state" "$dir/bin/VEXOEngine" & pids+=($!)
offline_port=$(port_in "$work/offline/engine.port")
relay_port=$(port_in "$work/relay/engine.port")
"$dir/bench/EngineBenchApp" "$work/relay/engine.sock" & pids+=($!)
node "$node_dir/sdk-server.mjs" "$work/sdk.port" & pids+=($!)
"$dir/bench/BareResponder" "$work/bare.port" & pids+=($!)
sdk_port=$(port_in "$work/sdk.port")
bare_port=$(port_in "$work/bare.port")
sleep 0.5  # the stand-in application's hello and ready
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"

printf '{"jsonrpc":"2.0","id":1,"method":"ping"}' > "$work/ping.json"
printf '{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"show_url","arguments":{"url":"https://example.test/page"}}}' \
  > "$work/call.json"

# Checks once that every server gives the answer it is measured on.
check() {  # url body expected
  local answer
  answer=$(curl -s --noproxy '*' -H 'Content-Type: application/json' -H 'Accept: application/json, text/event-stream' \
    -H "Authorization: Bearer $key" \
    --data-binary "@$work/$2.json" "$1")
  case "$answer" in
    *"$3"*) ;;
    *) echo "bench: $1 answered $2 with: $answer" >&2; exit 1 ;;
  esac
}
check "http://127.0.0.1:$offline_port/mcp/bench" ping '"result":{}'
check "http://127.0.0.1:$relay_port/mcp/bench" call "Shown in the session's stage."
check "http://127.0.0.1:$sdk_port/mcp" ping '"result":{}'
check "http://127.0.0.1:$sdk_port/mcp" call "Shown in the session's stage."

results="$work/results"
measure() {  # name url body connections
  local threads=1
  [ "$4" -gt 1 ] && threads=2
  local line
  line=$(wrk -t"$threads" -c"$4" -d"${seconds}s" -s bench/engine/post.lua "$2" -- "$work/$3.json" "$key" | grep '^RESULT')
  read -r _ rps p50 p99 errors total <<< "$line"
  echo "$1|$3|$4|$rps|$p50|$p99|$errors" >> "$results"
}

# Three rounds, the servers taking turns within each, so a busy moment of the machine does not
# fall on one server alone; the table shows each figure's median over the rounds.
cases=(
  "bare responder|http://127.0.0.1:$bare_port/mcp/bench|ping"
  "VEXOEngine (offline)|http://127.0.0.1:$offline_port/mcp/bench|ping"
  "MCP TypeScript SDK|http://127.0.0.1:$sdk_port/mcp|ping"
  "VEXOEngine (relayed)|http://127.0.0.1:$relay_port/mcp/bench|call"
  "MCP TypeScript SDK|http://127.0.0.1:$sdk_port/mcp|call"
)
for conns in 1 32; do
  for round in 1 2 3; do
    for entry in "${cases[@]}"; do
      IFS='|' read -r name url body <<< "$entry"
      measure "$name" "$url" "$body" "$conns"
    done
  done
done

bursts="$work/bursts"
for round in 1 2 3; do
  for entry in "offline|$offline_port|ping" "relayed|$relay_port|call"; do
    IFS='|' read -r name port body <<< "$entry"
    echo "$name $("$dir/bench/BurstClient" "$port" /mcp/bench "$work/$body.json" 500 "$key")" >> "$bursts"
  done
done

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
printf '%-22s %-6s %5s %10s %10s %10s %8s\n' server call conns 'req/s' 'p50 ms' 'p99 ms' errors
for conns in 1 32; do
  for entry in "${cases[@]}"; do
    IFS='|' read -r name url body <<< "$entry"
    rows=$(awk -F'|' -v n="$name" -v b="$body" -v c="$conns" '$1 == n && $2 == b && $3 == c' "$results")
    rps=$(cut -d'|' -f4 <<< "$rows" | median)
    p50=$(cut -d'|' -f5 <<< "$rows" | median)
    p99=$(cut -d'|' -f6 <<< "$rows" | median)
    errors=$(cut -d'|' -f7 <<< "$rows" | awk '{ s += $1 } END { print s }')
    awk -v name="$name" -v body="$body" -v conns="$conns" -v rps="$rps" -v p50="$p50" -v p99="$p99" -v errors="$errors" \
      'BEGIN { printf "%-22s %-6s %5s %10s %10.3f %10.3f %8s\n", name, body, conns, rps, p50 / 1000, p99 / 1000, errors }'
  done
done

echo
echo "relayed tools/call against offline ping at 1 connection (p50):"
awk -F'|' '$3 == 1 && (($1 == "VEXOEngine (offline)" && $2 == "ping") || ($1 == "VEXOEngine (relayed)" && $2 == "call")) { print $1 "|" $5 }' "$results" |
  awk -F'|' '{ v[$1] = v[$1] " " $2 } END { for (k in v) print k ":" v[k] }' |
  while IFS=: read -r name values; do
    printf '  %-22s %s\n' "$name" "$(tr ' ' '\n' <<< "$values" | grep . | median | awk '{ printf "%.1f us", $1 }')"
  done

echo
printf '%-22s %5s %8s %8s %8s %8s %8s\n' 'burst of 500' round answered refused empty failed ms
awk '{ n[$1]++; printf "VEXOEngine (%-8s %5d %8d %8d %8d %8d %8.0f\n", $1 ")", n[$1], $4, $5, $6, $7, $8 }' "$bursts"
echo
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
