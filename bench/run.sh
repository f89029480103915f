#!/usr/bin/env bash
# Runs the five benchmarks of Pontuaro on this machine and prints one table: figure, floor,
# ratio and goal. Builds what it needs into build-bench/ (or $PONTUARO_BENCH_BUILD), starts a
# private MariaDB holding the demo shop and 100 000 generated customers and the chat service
# simulator, and stops everything it started when it ends. The raw results stay in
# <build>/bench-results/ (Google Benchmark JSON and the drivers' JSON).
#   bench/run.sh           all five, as bench/README.md reports them
#   bench/run.sh --quick   shorter runs of each, to try the set-up
set -euo pipefail
PONTUARO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export PONTUARO_ROOT
# shellcheck source=../scripts/deps.sh
source "$PONTUARO_ROOT/scripts/deps.sh"
# shellcheck source=../scripts/mariadb.sh
source "$PONTUARO_ROOT/scripts/mariadb.sh"
# shellcheck source=../scripts/sim.sh
source "$PONTUARO_ROOT/scripts/sim.sh"
# shellcheck source=../scripts/demo.sh
source "$PONTUARO_ROOT/scripts/demo.sh"

quick=false
case "${1:-}" in
"") ;;
--quick) quick=true ;;
*)
    echo "usage: bench/run.sh [--quick]" >&2
    exit 2
    ;;
esac

build_dir=${PONTUARO_BENCH_BUILD:-$PONTUARO_ROOT/build-bench}
results="$build_dir/bench-results"
program_folder="$results/program"
customers=100000
repetitions=5
min_time=2
latency_messages=200
memory_first=2000
memory_last=10000
if $quick; then
    customers=10000
    repetitions=1
    min_time=0.2
    latency_messages=50
    memory_first=200
    memory_last=1000
fi
PONTUARO_PID=""

stop_program() {
    if [ -n "$PONTUARO_PID" ] && kill -0 "$PONTUARO_PID" 2>/dev/null; then
        kill -TERM "$PONTUARO_PID" 2>/dev/null || true
        wait "$PONTUARO_PID" 2>/dev/null || true
    fi
    PONTUARO_PID=""
}

stop_everything() {
    stop_program
    sim_stop
    mariadb_stop
}

# Runs one Google Benchmark program, its JSON into results/NAME.json.
run_benchmark() {
    local name=$1
    shift
    echo "== $name" >&2
    "$build_dir/bench/$name" --benchmark_repetitions="$repetitions" \
        --benchmark_min_time="$min_time" --benchmark_out="$results/$name.json" \
        --benchmark_out_format=json "$@" >&2
}

# The ERP "erp" with the demo shop and the generated customers, for the real program.
load_erp_with_customers() {
    mariadb_admin_client -e "DROP DATABASE IF EXISTS erp"
    demo_load_erp
    "$PONTUARO_ROOT/erp/generate-customers.sh" "$customers" | mariadb_admin_client erp
}

# Installs the program with its settings files; the service's settings as given.
#   install_program SIMULTANEOS SEGUNDOS_MONITOR
install_program() {
    mkdir -p "$program_folder"
    cp "$build_dir/app/pontuaro" "$program_folder/pontuaro"
    rm -f "$program_folder/Pontuaro.ini"
    demo_configure "$program_folder" "$build_dir"
    printf '[Servico]\nSimultaneos=%s\nTempoInatividade=300000\nSegundosMonitor=%s\nSenhaADM=%s\n[ERP]\nChaveCFG=%s\n' \
        "$1" "$2" "$(head -c 9 /dev/urandom | base64 | tr -d '/+=')" "$DEMO_SCRAMBLE_KEY" \
        >"$program_folder/Pontuaro.ini"
    chmod 600 "$program_folder/Pontuaro.ini"
}

# Starts the installed program offscreen; its output goes to LOG.
start_program() {
    local log=$1
    # A fresh session: no chats, no replies, the phone unpaired.
    node -e 'fetch(process.argv[1] + "/api/reset", {method: "POST"}).then((r) => process.exit(r.ok ? 0 : 1))' \
        "$SIM_URL"
    (
        cd "$program_folder"
        # Chromium refuses its sandbox when it runs as root.
        [ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
        LANG=pt_BR.UTF-8 QT_QPA_PLATFORM=offscreen exec ./pontuaro --start
    ) >"$log" 2>&1 &
    PONTUARO_PID=$!
}

machine_load() {
    echo "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
}

pontuaro_install_dependencies
sim_install
cmake -S "$PONTUARO_ROOT" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPONTUARO_BUILD_BENCH=ON >/dev/null
cmake --build "$build_dir" --parallel 2 --target bench_records bench_manager bench_dialogue \
    pontuaro pontuaro-cfg >/dev/null

rm -rf "$results"
mkdir -p "$results"
trap stop_everything EXIT
trap 'exit 130' INT TERM
echo "load before: $(machine_load)" >"$results/machine.txt"
mariadb_start "$results/mariadb"
export PONTUARO_SOURCE_DIR=$PONTUARO_ROOT
export PONTUARO_BENCH_CUSTOMERS=$customers

run_benchmark bench_records
run_benchmark bench_manager
run_benchmark bench_dialogue

# One latency run, its result in results/NAME.json:  measure_latency NAME SECONDS
measure_latency() {
    local name=$1 seconds=$2
    echo "== $name: end-to-end latency, monitor every $seconds s" >&2
    # 50 customers at once: with the default 20 places, 30 of them would wait for minutes.
    install_program 50 "$seconds"
    start_program "$results/pontuaro-$name.log"
    node "$PONTUARO_ROOT/bench/latency.js" --sim "$SIM_URL" --log "$results/pontuaro-$name.log" \
        --interval "$seconds" --messages "$latency_messages" >"$results/$name.json"
    stop_program
}

load_erp_with_customers
sim_start "$results/simulator.log"
measure_latency latency-3 3
measure_latency latency-1 1
# What the indexes that the ERP lacks would do; the program never adds them.
mariadb_admin_client erp -e "ALTER TABLE cliente ADD INDEX bench_fone1 (fone1), ADD INDEX bench_fone2 (fone2)"
measure_latency latency-3-indexed 3
measure_latency latency-1-indexed 1
mariadb_admin_client erp -e "ALTER TABLE cliente DROP INDEX bench_fone1, DROP INDEX bench_fone2"

echo "== memory over $memory_last interactions" >&2
install_program 50 1
start_program "$results/pontuaro-memory.log"
node "$PONTUARO_ROOT/bench/memory.js" --sim "$SIM_URL" --log "$results/pontuaro-memory.log" \
    --pid "$PONTUARO_PID" --first "$memory_first" --last "$memory_last" >"$results/memory.json"
stop_program

echo "load after: $(machine_load)" >>"$results/machine.txt"
node "$PONTUARO_ROOT/bench/table.js" "$results"
