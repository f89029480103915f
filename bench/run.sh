#!/usr/bin/env bash
# Runs the benchmarks of Pontuaro on this machine and prints one table: figure, floor,
# ratio and goal. Builds what it needs into build-bench/ (or $PONTUARO_BENCH_BUILD), starts a
# private MariaDB holding the demo shop and 100 000 generated customers and the chat service
# simulator, and stops everything it started when it ends. The raw results stay in
# <build>/bench-results/ (Google Benchmark JSON and the drivers' JSON).
#   bench/run.sh           all of them, as bench/README.md reports them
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
# shellcheck source=../scripts/galera.sh
source "$PONTUARO_ROOT/scripts/galera.sh"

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
memory_first=25000
memory_last=50000
large_customers=1000000
first_reply_runs=5
if $quick; then
    customers=10000
    large_customers=20000
    first_reply_runs=2
    repetitions=1
    min_time=0.2
    latency_messages=50
    memory_first=200
    memory_last=1000
fi
PONTUARO_PID=""
# What runs beside the program: the page that answers by itself, a second program and its
# simulator.
BESIDE_PIDS=()

stop_program() {
    if [ -n "$PONTUARO_PID" ] && kill -0 "$PONTUARO_PID" 2>/dev/null; then
        kill -TERM "$PONTUARO_PID" 2>/dev/null || true
        wait "$PONTUARO_PID" 2>/dev/null || true
    fi
    PONTUARO_PID=""
}

stop_beside() {
    local pid
    for pid in "${BESIDE_PIDS[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    BESIDE_PIDS=()
}

stop_everything() {
    stop_program
    stop_beside
    sim_stop
    galera_stop
    [ -n "${chain_work:-}" ] && rm -rf "$chain_work"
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
    demo_load_erp
    "$PONTUARO_ROOT/erp/generate-customers.sh" "$customers" | mariadb_admin_client erp
}

# Installs the program with its settings files into FOLDER, for the simulator at $SIM_URL; the
# service's settings as given.
#   install_program_in FOLDER SIMULTANEOS SEGUNDOS_MONITOR
install_program_in() {
    local folder=$1
    mkdir -p "$folder"
    cp "$build_dir/app/pontuaro" "$folder/pontuaro"
    rm -f "$folder/Pontuaro.ini"
    demo_configure "$folder" "$build_dir"
    printf '[Servico]\nSimultaneos=%s\nTempoInatividade=300000\nSegundosMonitor=%s\nSenhaADM=%s\n[ERP]\nChaveCFG=%s\n' \
        "$2" "$3" "$(head -c 9 /dev/urandom | base64 | tr -d '/+=')" "$DEMO_SCRAMBLE_KEY" \
        >"$folder/Pontuaro.ini"
    chmod 600 "$folder/Pontuaro.ini"
}

#   install_program SIMULTANEOS SEGUNDOS_MONITOR
install_program() {
    install_program_in "$program_folder" "$@"
}

# A fresh session of the simulator at URL: no chats, no replies, the phone unpaired.
reset_simulator() {
    node -e 'fetch(process.argv[1] + "/api/reset", {method: "POST"}).then((r) => process.exit(r.ok ? 0 : 1))' \
        "$1"
}

# Runs the program of FOLDER offscreen in the background, its output into LOG; the process
# number in STARTED_PID.
run_program_in() {
    local folder=$1 log=$2
    (
        cd "$folder"
        # Chromium refuses its sandbox when it runs as root.
        [ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
        LANG=pt_BR.UTF-8 QT_QPA_PLATFORM=offscreen exec ./pontuaro --start
    ) >"$log" 2>&1 &
    STARTED_PID=$!
}

# Starts the installed program on a fresh session; its output goes to LOG.
start_program() {
    reset_simulator "$SIM_URL"
    run_program_in "$program_folder" "$1"
    PONTUARO_PID=$STARTED_PID
}

# Starts the page that answers by itself on a fresh session; its output goes to LOG.
start_echo_page() {
    reset_simulator "$SIM_URL"
    (
        [ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
        QT_QPA_PLATFORM=offscreen exec "$build_dir/bench/bench_echopage" "$SIM_URL/"
    ) >"$1" 2>&1 &
    BESIDE_PIDS+=("$!")
}

# Another simulator beside the first, for a second shop number: its address in SECOND_SIM_URL.
start_second_simulator() {
    local log=$1
    node "$PONTUARO_ROOT/sim/server.js" --port 0 >"$log" 2>&1 &
    BESIDE_PIDS+=("$!")
    SECOND_SIM_URL=""
    local waited=0
    until [ -n "$SECOND_SIM_URL" ] || [ "$waited" -ge 100 ]; do
        sleep 0.1
        SECOND_SIM_URL=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$log" | head -n 1 || true)
        waited=$((waited + 1))
    done
    [ -n "$SECOND_SIM_URL" ] || { echo "the second simulator did not start" >&2; return 1; }
}

# A chain of three shops on one ERP held by a three-node Galera cluster, each shop with its own
# number (simulator), its own company and its own program on its own node, the other nodes as
# further servers; beside one program on one server (latency-3). Also the data module's figures
# on a node, beside the same on one server (bench_dialogue).
measure_chain_on_cluster() {
    echo "== a chain of three shops on a Galera cluster" >&2
    chain_work=$(mktemp -d /tmp/pontuaro-galera-bench.XXXXXX)
    # The cluster's servers run as their own user, which must pass through to its folder.
    chmod 711 "$chain_work"
    galera_start "$chain_work/cluster"
    {
        echo "CREATE DATABASE erp CHARACTER SET latin1; USE erp;"
        cat "$PONTUARO_ROOT/erp/schema.sql" "$PONTUARO_ROOT/erp/demo-data.sql"
        "$PONTUARO_ROOT/erp/generate-customers.sh" "$customers"
        for company in 2 3; do
            echo "INSERT INTO parametros (empresa, fantasia, fone, credito_coeficiente," \
                "credito_minimo) VALUES ($company, 'Bom Preço Loja $company'," \
                "'(11) 3333-400$company', 0.05, 50);"
        done
    } | galera_admin_client 1 --default-character-set=utf8mb4

    echo "== bench_dialogue on a cluster node" >&2
    PONTUARO_TEST_DB_HOST=127.0.0.1 PONTUARO_TEST_DB_PORT=$PONTUARO_GALERA_NODE1_PORT \
        PONTUARO_TEST_DB_USER=$PONTUARO_GALERA_USER \
        PONTUARO_TEST_DB_PASSWORD=$PONTUARO_GALERA_PASSWORD \
        "$build_dir/bench/bench_dialogue" --benchmark_repetitions="$repetitions" \
        --benchmark_min_time="$min_time" \
        --benchmark_filter='BM_KnownCustomerIsGreeted/|BM_KnownCustomerAsksForPoints|BM_NewcomerIsRegistered' \
        --benchmark_out="$results/bench_dialogue_galera.json" --benchmark_out_format=json >&2

    local shop urls=() folders=() node other servers
    for shop in 1 2 3; do
        if [ "$shop" -eq 1 ]; then
            urls+=("$SIM_URL")
        else
            start_second_simulator "$results/simulator-chain-$shop.log"
            urls+=("$SECOND_SIM_URL")
        fi
        folders+=("$results/program-chain-$shop")
        node=$shop
        PONTUARO_TEST_DB_PORT=$(galera_node_port "$node") PONTUARO_TEST_DB_USER=$PONTUARO_GALERA_USER \
            PONTUARO_TEST_DB_PASSWORD=$PONTUARO_GALERA_PASSWORD SIM_URL=${urls[$((shop - 1))]} \
            install_program_in "${folders[$((shop - 1))]}" 50 3
        servers=""
        for other in 1 2 3; do
            [ "$other" -eq "$node" ] || servers+="127.0.0.1:$(galera_node_port "$other"),"
        done
        printf 'Empresa=%s\nServidores=%s\n' "$shop" "${servers%,}" \
            >>"${folders[$((shop - 1))]}/Pontuaro.ini"
    done
    local drivers=()
    for shop in 1 2 3; do
        reset_simulator "${urls[$((shop - 1))]}"
        run_program_in "${folders[$((shop - 1))]}" "$results/pontuaro-chain-$shop.log"
        BESIDE_PIDS=("$STARTED_PID" "${BESIDE_PIDS[@]}")
    done
    for shop in 1 2 3; do
        node "$PONTUARO_ROOT/bench/latency.js" --sim "${urls[$((shop - 1))]}" \
            --log "$results/pontuaro-chain-$shop.log" --interval 3 --messages "$latency_messages" \
            --first $((1 + (shop - 1) * 50)) >"$results/chain-$shop.json" &
        drivers+=("$!")
    done
    for shop in 1 2 3; do
        wait "${drivers[$((shop - 1))]}" || true
    done
    stop_beside
    galera_stop
    rm -rf "$chain_work"
    chain_work=""
}

machine_load() {
    echo "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
}

pontuaro_install_dependencies
sim_install
cmake -S "$PONTUARO_ROOT" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPONTUARO_BUILD_BENCH=ON >/dev/null
cmake --build "$build_dir" --parallel 2 --target bench_records bench_manager bench_dialogue \
    bench_echopage pontuaro pontuaro-cfg >/dev/null

rm -rf "$results"
mkdir -p "$results"
trap stop_everything EXIT
trap 'exit 130' INT TERM
echo "load before: $(machine_load)" >"$results/machine.txt"
mariadb_start "$results/mariadb"
export PONTUARO_SOURCE_DIR=$PONTUARO_ROOT
export PONTUARO_BENCH_CUSTOMERS=$customers
export PONTUARO_BENCH_LARGE_CUSTOMERS=$large_customers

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

# The same customers and pauses against the page that answers by itself: the floor.
measure_echo_latency() {
    local name=$1 seconds=$2
    echo "== $name: the page that answers by itself, pauses of $seconds s" >&2
    start_echo_page "$results/$name.log"
    node "$PONTUARO_ROOT/bench/latency.js" --sim "$SIM_URL" --log "$results/$name.log" \
        --interval "$seconds" --messages "$latency_messages" >"$results/$name.json"
    stop_beside
}

# Start to the first reply, already paired: the program, then the bare page.
measure_first_reply() {
    echo "== start to the first reply" >&2
    install_program 50 3
    node "$PONTUARO_ROOT/bench/firstreply.js" --sim "$SIM_URL" --runs "$first_reply_runs" \
        --cwd "$program_folder" --log "$results/pontuaro-first-reply.log" -- \
        env LANG=pt_BR.UTF-8 QT_QPA_PLATFORM=offscreen ./pontuaro --start \
        >"$results/first-reply.json"
    node "$PONTUARO_ROOT/bench/firstreply.js" --sim "$SIM_URL" --runs "$first_reply_runs" \
        --cwd "$results" --log "$results/echo-first-reply.log" -- \
        env QT_QPA_PLATFORM=offscreen "$build_dir/bench/bench_echopage" "$SIM_URL/" \
        >"$results/first-reply-echo.json"
}

# Two programs for two shop numbers (two simulators) on the one ERP, 50 customers each, at once.
measure_two_instances() {
    echo "== two programs on one ERP" >&2
    local second_folder="$results/program-2"
    start_second_simulator "$results/simulator-2.log"
    install_program 50 3
    SIM_URL=$SECOND_SIM_URL install_program_in "$second_folder" 50 3
    start_program "$results/pontuaro-two-1.log"
    reset_simulator "$SECOND_SIM_URL"
    run_program_in "$second_folder" "$results/pontuaro-two-2.log"
    BESIDE_PIDS=("$STARTED_PID" "${BESIDE_PIDS[@]}")
    node "$PONTUARO_ROOT/bench/latency.js" --sim "$SIM_URL" --log "$results/pontuaro-two-1.log" \
        --interval 3 --messages "$latency_messages" --first 1 >"$results/two-1.json" &
    local first=$!
    node "$PONTUARO_ROOT/bench/latency.js" --sim "$SECOND_SIM_URL" \
        --log "$results/pontuaro-two-2.log" --interval 3 --messages "$latency_messages" \
        --first 51 >"$results/two-2.json" || true
    wait "$first" || true
    stop_program
    stop_beside
}

export QTWEBENGINE_DISABLE_SANDBOX=1
[ "$(id -u)" -eq 0 ] || unset QTWEBENGINE_DISABLE_SANDBOX
load_erp_with_customers
sim_start "$results/simulator.log"
measure_latency latency-3 3
measure_latency latency-1 1
measure_echo_latency echo-3 3
measure_echo_latency echo-1 1
measure_first_reply
measure_two_instances
# What the indexes that the ERP lacks would do; the program never adds them.
mariadb_admin_client erp -e "ALTER TABLE cliente ADD INDEX bench_fone1 (fone1), ADD INDEX bench_fone2 (fone2)"
measure_latency latency-3-indexed 3
measure_latency latency-1-indexed 1
mariadb_admin_client erp -e "ALTER TABLE cliente DROP INDEX bench_fone1, DROP INDEX bench_fone2"

measure_chain_on_cluster

echo "== memory over $memory_last interactions" >&2
install_program 50 1
start_program "$results/pontuaro-memory.log"
node "$PONTUARO_ROOT/bench/memory.js" --sim "$SIM_URL" --log "$results/pontuaro-memory.log" \
    --pid "$PONTUARO_PID" --first "$memory_first" --last "$memory_last" >"$results/memory.json"
stop_program

echo "load after: $(machine_load)" >>"$results/machine.txt"
node "$PONTUARO_ROOT/bench/table.js" "$results"
