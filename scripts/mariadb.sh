# shellcheck shell=bash
# A private MariaDB server on 127.0.0.1 for the tests and the demo: its own data folder, a free
# port, a user with a fresh random password. Sourced; call mariadb_start DIR, and mariadb_stop
# (also from an exit trap). Exports PONTUARO_TEST_DB_HOST, _PORT, _USER and _PASSWORD.
# Other users of the computer get nothing from it: root answers only on the socket, in a folder
# only its owner can enter; the program's user may use the demo database "erp" and the tests'
# "pontuaro_*" databases only; the server reads and writes files only inside its data folder
# (secure_file_priv, a folder beside the data) and never files of the client (local-infile off).

# shellcheck source=accounts.sh
source "$(dirname "${BASH_SOURCE[0]}")/accounts.sh"
# shellcheck source=ports.sh
source "$(dirname "${BASH_SOURCE[0]}")/ports.sh"

MARIADB_PID=""

mariadb_start() {
    local base=$1
    local data="$base/data"
    # The socket lives under /tmp: socket paths are limited to about 100 characters.
    MARIADB_RUNTIME=$(mktemp -d /tmp/pontuaro-mariadb.XXXXXX)
    chmod 700 "$MARIADB_RUNTIME"
    MARIADB_SOCKET="$MARIADB_RUNTIME/mariadb.sock"
    MARIADB_PORT=$(pontuaro_free_port)
    mkdir -p "$base"
    chmod 700 "$base"
    # Temporary files of its own: installations that share /tmp at the same moment failed
    # (1051 on mysql.tmp_user_sys).
    mkdir -p "$base/tmp"
    chmod 700 "$base/tmp"
    if [ ! -d "$data/mysql" ]; then
        rm -rf "$data"
        mariadb-install-db --no-defaults --datadir="$data" --user="$(id -un)" \
            --tmpdir="$base/tmp" --auth-root-authentication-method=normal --skip-test-db \
            >"$base/install.log" 2>&1 ||
            { cat "$base/install.log" >&2; return 1; }
    fi
    # Beside the data folder rather than in it, where the server would list it as a database.
    mkdir -p "$base/files"
    chmod 700 "$data" "$base/files"
    # A fresh data folder lets root in over TCP without a password: the accounts are made safe
    # while the server listens on its socket only, and only then does it open its port.
    mariadb_run_server "$base" --skip-networking || return 1
    mariadb_secure_accounts || return 1
    mariadb_shutdown_server
    mariadb_run_server "$base" --port="$MARIADB_PORT" --bind-address=127.0.0.1 || return 1
    mariadb_check_root_refused_over_tcp || return 1
    export PONTUARO_TEST_DB_HOST=127.0.0.1
    export PONTUARO_TEST_DB_PORT=$MARIADB_PORT
    export PONTUARO_TEST_DB_USER=pontuaro
    export PONTUARO_TEST_DB_PASSWORD
    export PONTUARO_TEST_DB_SOCKET=$MARIADB_SOCKET
}

# Starts the server on the data folder of BASE with the given extra options and waits until it
# answers on its socket.
mariadb_run_server() {
    local base=$1
    shift
    mariadbd --no-defaults --datadir="$base/data" --tmpdir="$base/tmp" \
        --socket="$MARIADB_SOCKET" "$@" --user="$(id -un)" \
        --pid-file="$MARIADB_RUNTIME/mariadb.pid" --secure-file-priv="$base/files" --local-infile=0 \
        --log-error="$base/server.log" --skip-name-resolve --innodb-buffer-pool-size=128M \
        --innodb-flush-log-at-trx-commit=2 --max-connections=500 2>>"$base/server.log" &
    MARIADB_PID=$!

    local waited=0
    until mariadb-admin --no-defaults --socket="$MARIADB_SOCKET" -uroot ping >/dev/null 2>&1; do
        if ! kill -0 "$MARIADB_PID" 2>/dev/null || [ "$waited" -ge 300 ]; then
            echo "MariaDB did not start; its log:" >&2
            tail -n 30 "$base/server.log" >&2
            return 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
}

# The installer also makes root accounts for TCP (127.0.0.1, ::1, the host name) and anonymous
# ones: root is kept on the socket only, and nobody else gets in. A data folder from an earlier
# run had wider grants: they go. The program's user gets a fresh random password.
mariadb_secure_accounts() {
    PONTUARO_TEST_DB_PASSWORD=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
    pontuaro_accounts_sql "$PONTUARO_TEST_DB_PASSWORD" |
        mariadb --no-defaults --socket="$MARIADB_SOCKET" -uroot
}

# Stops the server started last and waits for it to end.
mariadb_shutdown_server() {
    mariadb-admin --no-defaults --socket="$MARIADB_SOCKET" -uroot shutdown >/dev/null 2>&1 ||
        kill "$MARIADB_PID" 2>/dev/null || true
    wait "$MARIADB_PID" 2>/dev/null || true
    MARIADB_PID=""
}

# Fails when root can log in over TCP, with or without a password guess.
mariadb_check_root_refused_over_tcp() {
    if mariadb --no-defaults --protocol=TCP -h127.0.0.1 -P"$MARIADB_PORT" -uroot \
        -e "SELECT 1" >/dev/null 2>&1; then
        echo "MariaDB lets root in over TCP; stopping" >&2
        return 1
    fi
}

# Runs the mariadb client as the server's administrator, e.g. to load the demo ERP.
mariadb_admin_client() {
    mariadb --no-defaults --socket="$MARIADB_SOCKET" -uroot "$@"
}

mariadb_stop() {
    [ -n "$MARIADB_PID" ] || return 0
    if kill -0 "$MARIADB_PID" 2>/dev/null; then
        kill "$MARIADB_PID" 2>/dev/null || true
        for _ in $(seq 1 100); do
            kill -0 "$MARIADB_PID" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$MARIADB_PID" 2>/dev/null || true
    fi
    wait "$MARIADB_PID" 2>/dev/null || true
    MARIADB_PID=""
    rm -rf "$MARIADB_RUNTIME"
}
