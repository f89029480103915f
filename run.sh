#!/usr/bin/env bash
# Runs Pontuaro on a fresh Debian 12 machine against the demo ERP and the chat service
# simulator: installs what is missing, builds, starts a private MariaDB on loopback with the
# demo shop, starts the simulator, writes the settings files beside the program and starts it.
#   ./run.sh             the main window and the simulator's phone page (needs a display)
#   ./run.sh --headless  offscreen: starts the service, pairs, plays a short conversation,
#                        prints its transcript and saves screenshots to build/screenshots
# Everything it started is stopped again when it ends.
set -euo pipefail
PONTUARO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export PONTUARO_ROOT
# shellcheck source=scripts/deps.sh
source "$PONTUARO_ROOT/scripts/deps.sh"
# shellcheck source=scripts/mariadb.sh
source "$PONTUARO_ROOT/scripts/mariadb.sh"
# shellcheck source=scripts/sim.sh
source "$PONTUARO_ROOT/scripts/sim.sh"
# shellcheck source=scripts/demo.sh
source "$PONTUARO_ROOT/scripts/demo.sh"

headless=false
case "${1:-}" in
"") ;;
--headless) headless=true ;;
*)
    echo "usage: ./run.sh [--headless]" >&2
    exit 2
    ;;
esac

build_dir="$PONTUARO_ROOT/build"
demo_dir="$build_dir/demo"
program_folder="$build_dir/app"
PONTUARO_PID=""

stop_everything() {
    if [ -n "$PONTUARO_PID" ] && kill -0 "$PONTUARO_PID" 2>/dev/null; then
        kill "$PONTUARO_PID" 2>/dev/null || true
        wait "$PONTUARO_PID" 2>/dev/null || true
    fi
    sim_stop
    mariadb_stop
}

pontuaro_install_dependencies
sim_install
cmake -S "$PONTUARO_ROOT" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The build's lines go to a file, so that what the demo prints is the demo; a failure shows them.
mkdir -p "$build_dir"
echo "Building Pontuaro (details in $build_dir/build.log)..."
if ! cmake --build "$build_dir" --parallel "$(nproc)" --target pontuaro pontuaro-cfg \
    >"$build_dir/build.log" 2>&1; then
    tail -n 40 "$build_dir/build.log" >&2
    exit 1
fi

if ! $headless && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: run ./run.sh --headless to see Pontuaro work without one." >&2
    exit 1
fi

mkdir -p "$demo_dir"
trap stop_everything EXIT
trap 'exit 130' INT TERM
mariadb_start "$demo_dir/mariadb"
demo_load_erp
sim_start "$demo_dir/simulator.log"
demo_configure "$program_folder" "$build_dir"
# Chromium refuses its sandbox when it runs as root.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
# The demo shop is Brazilian: numbers in its messages use the decimal comma.
export LANG=pt_BR.UTF-8

program_log="$demo_dir/pontuaro.log"
if $headless; then
    screenshots="$build_dir/screenshots"
    rm -f "$screenshots"/pontuaro-*.png
    QT_QPA_PLATFORM=offscreen "$program_folder/pontuaro" --start --screenshots "$screenshots" \
        >"$program_log" 2>&1 &
    PONTUARO_PID=$!
    node "$PONTUARO_ROOT/scripts/headless-demo.js" "$SIM_URL" "$program_log"
    kill -USR1 "$PONTUARO_PID"
    for _ in $(seq 1 50); do
        [ -f "$screenshots/pontuaro-console.png" ] && break
        sleep 0.2
    done
    kill -TERM "$PONTUARO_PID"
    wait "$PONTUARO_PID" || true
    PONTUARO_PID=""
    echo "Screenshots: $screenshots/pontuaro-janela.png $screenshots/pontuaro-console.png"
    echo "Attendance log: $(ls "$program_folder"/Atendimentos*.log | tail -n 1)"
else
    echo "Simulated customer's phone: $SIM_URL/phone"
    command -v xdg-open >/dev/null && xdg-open "$SIM_URL/phone" >/dev/null 2>&1 || true
    echo "Pair the shop's phone from the console window with: curl -X POST $SIM_URL/api/pair"
    "$program_folder/pontuaro" --start 2>&1 | tee "$program_log"
fi
