# shellcheck shell=bash
# The chat service simulator (sim/): its npm packages, and starting and stopping it on a free
# loopback port. Sourced by test.sh and run.sh; needs PONTUARO_ROOT.

SIM_PID=""

# Installs sim/node_modules with npm ci when it is missing or older than package-lock.json.
sim_install() {
    local sim_dir="$PONTUARO_ROOT/sim"
    if [ -d "$sim_dir/node_modules" ] && [ "$sim_dir/node_modules" -nt "$sim_dir/package-lock.json" ]; then
        return 0
    fi
    (cd "$sim_dir" && npm ci --no-audit --no-fund --loglevel=error) || return 1
    touch "$sim_dir/node_modules"
}

# Starts the simulator; its output goes to LOGFILE. Exports SIM_URL (http://127.0.0.1:PORT).
#   sim_start LOGFILE [server.js options…]
sim_start() {
    local log=$1
    shift
    sim_install || return 1
    node "$PONTUARO_ROOT/sim/server.js" --port 0 "$@" >"$log" 2>&1 &
    SIM_PID=$!
    local waited=0
    until SIM_URL=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$log" 2>/dev/null | head -n 1) && [ -n "$SIM_URL" ]; do
        if ! kill -0 "$SIM_PID" 2>/dev/null || [ "$waited" -ge 100 ]; then
            echo "The chat service simulator did not start; its log:" >&2
            cat "$log" >&2
            SIM_PID=""
            return 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    export SIM_URL
}

# Stops the simulator started by sim_start, if it runs.
sim_stop() {
    [ -n "$SIM_PID" ] || return 0
    kill "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
    SIM_PID=""
}
