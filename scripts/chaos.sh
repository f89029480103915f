#!/usr/bin/env bash
# Seeded chaos against the real program: generated customers and faults (ERP stopped and
# stalled, the web client reloaded, the browser's render process and the program killed, floods)
# on the real Pontuaro (offscreen, its own Qt WebEngine), the chat service simulator and a
# private MariaDB holding the demo shop and a few thousand generated customers; afterwards an
# oracle (chaos/, sharing no code with the program) checks what the simulator recorded and what
# the ERP holds. The same seed plays the same schedule.
#   scripts/chaos.sh [--seed N] [--minutes M] [--build DIR]
#     --seed N     the schedule's seed (default: a random one, printed)
#     --minutes M  how long customers write and faults happen, e.g. 1 or 1.5 (default 3); a
#                  quiet period and the final checks follow
#     --build DIR  the build folder with app/pontuaro and erp/pontuaro-cfg (default: build/)
#     --consent on|off  customers who stop and ask for offers, hand off to a person and ask for
#                  their data, and the oracle's rules about them (default: CHAOS_CONSENT of the
#                  environment, 1 or 0, else the default of chaos/lib/schedule.js)
# Exits 0 when every invariant held; otherwise prints the seed, the violated invariants with
# their evidence and the event log, and exits 1 (2 for bad arguments, 3 when the harness itself
# could not run). Everything it starts is stopped and its folders removed, also on failure.
set -euo pipefail
PONTUARO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export PONTUARO_ROOT
# shellcheck source=scripts/mariadb.sh
source "$PONTUARO_ROOT/scripts/mariadb.sh"
# shellcheck source=scripts/sim.sh
source "$PONTUARO_ROOT/scripts/sim.sh"
# shellcheck source=scripts/chaosdeps.sh
source "$PONTUARO_ROOT/scripts/chaosdeps.sh"

usage() {
    echo "usage: scripts/chaos.sh [--seed N] [--minutes M] [--build DIR] [--consent on|off]" >&2
    exit 2
}

seed=$(( (RANDOM << 15 | RANDOM) % 1000000 ))
minutes=3
build_dir="$PONTUARO_ROOT/build"
while [ $# -gt 0 ]; do
    case "$1" in
    --seed) [ $# -ge 2 ] || usage; seed=$2; shift 2 ;;
    --minutes) [ $# -ge 2 ] || usage; minutes=$2; shift 2 ;;
    --build) [ $# -ge 2 ] || usage; build_dir=$2; shift 2 ;;
    --consent)
        [ $# -ge 2 ] || usage
        case "$2" in on) export CHAOS_CONSENT=1 ;; off) export CHAOS_CONSENT=0 ;; *) usage ;; esac
        shift 2
        ;;
    *) usage ;;
    esac
done
[[ "$seed" =~ ^[0-9]{1,9}$ ]] || { echo "--seed must be a whole number below 10^9" >&2; usage; }
[[ "$minutes" =~ ^[0-9]+(\.[0-9]+)?$ ]] || { echo "--minutes must be a number" >&2; usage; }
build_dir=$(cd "$build_dir" 2>/dev/null && pwd) || { echo "no build folder $build_dir" >&2; exit 2; }
for built in app/pontuaro erp/pontuaro-cfg; do
    if [ ! -x "$build_dir/$built" ]; then
        echo "$build_dir/$built is missing: build it first, e.g." >&2
        echo "  cmake -S $PONTUARO_ROOT -B $build_dir -DCMAKE_BUILD_TYPE=RelWithDebInfo" >&2
        echo "  cmake --build $build_dir -j8 --target pontuaro pontuaro-cfg" >&2
        exit 2
    fi
done

chaos_dir="$PONTUARO_ROOT/chaos"
chaos_install >&2 || { echo "the npm packages of chaos/ could not be installed" >&2; exit 3; }

work=$(mktemp -d /tmp/pontuaro-chaos.XXXXXX)
chmod 700 "$work"
program_folder="$work/program"
PONTUARO_PID=""
DRIVER_PID=""
# Helper processes of the browser seen under the program, to end those a killed program leaves.
helpers_file="$work/helpers"

# Whether the process runs (a zombie waiting for this shell does not).
running() {
    [ -n "$1" ] && [ -e "/proc/$1" ] && ! grep -q '^State:.*Z' "/proc/$1/status" 2>/dev/null
}

# Ends the program (SIGKILL when asked, else TERM with a grace period) and any browser helper
# it left behind, by their recorded ids.
program_stop() {
    local signal=${1:-TERM}
    if running "$PONTUARO_PID"; then
        kill "-$signal" "$PONTUARO_PID" 2>/dev/null || true
        for _ in $(seq 1 100); do
            running "$PONTUARO_PID" || break
            sleep 0.1
        done
        kill -KILL "$PONTUARO_PID" 2>/dev/null || true
    fi
    [ -n "$PONTUARO_PID" ] && { wait "$PONTUARO_PID" 2>/dev/null || true; }
    PONTUARO_PID=""
    if [ -s "$helpers_file" ]; then
        local pid start
        while read -r pid start; do
            # Only the very process seen then: same id and same start time.
            if [ "$(awk '{print $22}' "/proc/$pid/stat" 2>/dev/null)" = "$start" ]; then
                kill -KILL "$pid" 2>/dev/null || true
            fi
        done <"$helpers_file"
        : >"$helpers_file"
    fi
}

cleanup() {
    local status=$?
    trap - EXIT INT TERM
    if running "$DRIVER_PID"; then
        kill "$DRIVER_PID" 2>/dev/null || true
        wait "$DRIVER_PID" 2>/dev/null || true
    fi
    # A stalled server would not stop.
    if [ -n "$MARIADB_PID" ]; then kill -CONT "$MARIADB_PID" 2>/dev/null || true; fi
    program_stop TERM
    sim_stop
    mariadb_stop
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

harness_failure() {
    echo "chaos harness: $*" >&2
    exit 3
}

node "$chaos_dir/driver.js" config --seed "$seed" --minutes "$minutes" >"$work/config.env" ||
    harness_failure "the schedule could not be made"
# shellcheck source=/dev/null
source "$work/config.env"
# The driver's run mode makes the same choice.
export CHAOS_CONSENT

mariadb_start "$work/mariadb" >"$work/mariadb-start.log" 2>&1 ||
    { cat "$work/mariadb-start.log" >&2; harness_failure "MariaDB did not start"; }
{
    echo "CREATE DATABASE erp CHARACTER SET latin1; USE erp;"
    cat "$PONTUARO_ROOT/erp/schema.sql" "$PONTUARO_ROOT/erp/demo-data.sql"
    node "$chaos_dir/driver.js" erp-sql --seed "$seed" --minutes "$minutes"
} | mariadb_admin_client --default-character-set=utf8mb4 || harness_failure "the ERP could not be loaded"

sim_start "$work/simulator.log" || harness_failure "the simulator did not start"

mkdir -p "$program_folder"
cp "$build_dir/app/pontuaro" "$program_folder/pontuaro"
cp "$PONTUARO_ROOT/pagescript/js.abr" "$program_folder/js.abr"
printf '[SERVIDOR]\r\nSERVIDOR LOGADO=LOJA\r\n[ATUALIZADOR]\r\nCNPJ=\r\n' >"$program_folder/ERP.INI"
printf '%s\n' "$PONTUARO_TEST_DB_PASSWORD" |
    "$build_dir/erp/pontuaro-cfg" --key 167 --host 127.0.0.1 --port "$PONTUARO_TEST_DB_PORT" \
        --database erp --user "$PONTUARO_TEST_DB_USER" "$program_folder/LOJA.CFG" >/dev/null
(
    umask 077
    printf '[Servico]\nSimultaneos=%s\nTempoInatividade=%s\nSegundosMonitor=%s\nSenhaADM=\n' \
        "$CHAOS_SIMULTANEOS" "$CHAOS_INATIVIDADE_MS" "$CHAOS_SEGUNDOS_MONITOR" \
        >"$program_folder/Pontuaro.ini"
    printf '[ERP]\nChaveCFG=167\nTempoLimiteConsulta=%s\n' "$CHAOS_TEMPO_LIMITE" \
        >>"$program_folder/Pontuaro.ini"
    printf '[Programa]\nLancamentosPeloWhatsApp=1\nSenhaLancamentos=%s\nPausaAtendimentoMin=%s\n' \
        "$CHAOS_SENHA_LANCAMENTOS" "$CHAOS_PAUSA_MIN" >>"$program_folder/Pontuaro.ini"
)
printf '[Tparlo Comp]\nEndereço Cliente Web=%s/\n' "$SIM_URL" >"$program_folder/ConfTParlo.ini"

# Chromium refuses its sandbox when it runs as root.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
export QT_QPA_PLATFORM=offscreen
# The demo shop is Brazilian: numbers in its messages use the decimal comma.
export LANG=pt_BR.UTF-8
unset LC_ALL

program_runs=0
# Starts the program in its folder, each run with its own log; sets PONTUARO_PID and
# PONTUARO_LOG (not in a subshell: this shell must own the process to wait for it).
program_start() {
    program_runs=$((program_runs + 1))
    PONTUARO_LOG="$work/pontuaro-$program_runs.log"
    (cd "$program_folder" && exec ./pontuaro --start --screenshots "$work/screenshots") \
        >"$PONTUARO_LOG" 2>&1 &
    PONTUARO_PID=$!
}

# The driver asks for what only this shell can do (the server's functions of mariadb.sh and the
# processes it owns) through a pair of pipes, one request per line, one answer line each.
mkfifo "$work/requests" "$work/answers"
exec {requests_fd}<>"$work/requests"
exec {answers_fd}<>"$work/answers"

CHAOS_WORK=$work CHAOS_SIM_URL=$SIM_URL CHAOS_DB_SOCKET=$MARIADB_SOCKET \
    CHAOS_HELPERS_FILE=$helpers_file \
    node "$chaos_dir/driver.js" run --seed "$seed" --minutes "$minutes" \
    --requests "$work/requests" --answers "$work/answers" &
DRIVER_PID=$!

answer() { printf '%s\n' "$*" >&"$answers_fd"; }
# A read that times out in the middle of a line keeps what it read; the rest follows.
partial=""
while :; do
    if IFS= read -r -t 1 -u "$requests_fd" chunk; then
        request="$partial$chunk"
        partial=""
        case "$request" in
        program-start) program_start; answer "ok $PONTUARO_PID $PONTUARO_LOG" ;;
        program-kill) program_stop KILL; answer "ok" ;;
        program-pid) answer "ok ${PONTUARO_PID:-0}" ;;
        erp-stop) mariadb_shutdown_server; answer "ok" ;;
        erp-start)
            if mariadb_run_server "$work/mariadb" --port="$MARIADB_PORT" --bind-address=127.0.0.1 \
                >>"$work/mariadb-start.log" 2>&1; then
                answer "ok $MARIADB_PID"
            else
                answer "failed"
            fi
            ;;
        erp-pid) answer "ok ${MARIADB_PID:-0}" ;;
        *) answer "unknown request" ;;
        esac
    else
        partial+="$chunk"
    fi
    running "$DRIVER_PID" || break
done
status=0
wait "$DRIVER_PID" || status=$?
DRIVER_PID=""
exit "$status"
