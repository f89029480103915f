#!/usr/bin/env bash
# The tests' and the demo's MariaDB on a fresh data folder: while it starts, another local user
# who watches for its port and tries root over TCP without a password never gets in. Starts a
# few servers of its own, each on a new data folder, and stops them again.
set -euo pipefail
PONTUARO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export PONTUARO_ROOT
# shellcheck source=../../scripts/mariadb.sh
source "$PONTUARO_ROOT/scripts/mariadb.sh"

work=$(mktemp -d)
attacker=""
cleanup() {
    [ -n "$attacker" ] && kill "$attacker" 2>/dev/null
    mariadb_stop
    rm -rf "$work"
}
trap cleanup EXIT

# Tries root over TCP on every port a server of this folder announces on its command line.
watch_and_try_root() {
    local folder=$1
    while :; do
        local line port
        while read -r line; do
            port=${line##*--port=}
            port=${port%% *}
            echo "tried $port" >>"$work/attempts"
            if mariadb --no-defaults --protocol=TCP -h127.0.0.1 -P"$port" -uroot \
                --connect-timeout=1 -e "SELECT 1" >/dev/null 2>&1; then
                echo "root got in on $port" >>"$work/breaches"
            fi
        done < <(pgrep -af "mariadbd .*$folder/.*--port=" || true)
    done
}

for run in 1 2 3; do
    folder="$work/server-$run"
    watch_and_try_root "$folder" &
    attacker=$!
    mariadb_start "$folder"
    sleep 0.5
    kill "$attacker" 2>/dev/null
    wait "$attacker" 2>/dev/null || true
    attacker=""
    mariadb_stop
done

if [ -s "$work/breaches" ]; then
    echo "FAILED: root got in over TCP while the server started:" >&2
    cat "$work/breaches" >&2
    exit 1
fi
if [ ! -s "$work/attempts" ]; then
    echo "FAILED: the watcher never saw a server's port, so it proves nothing" >&2
    exit 1
fi
echo "root refused over TCP in $(wc -l <"$work/attempts") attempts on 3 fresh servers"
