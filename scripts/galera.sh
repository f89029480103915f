# shellcheck shell=bash
# A private three-node MariaDB Galera cluster on 127.0.0.1 for the tests and benchmarks that need
# one. Sourced; call galera_start BASE, and galera_stop (also from an exit trap). Kept apart from
# scripts/mariadb.sh, so that a test run may have both at once.
#
# galera_start BASE exports
#   PONTUARO_GALERA_HOSTS       "127.0.0.1:P1,127.0.0.1:P2,127.0.0.1:P3", the nodes' SQL ports
#   PONTUARO_GALERA_USER        "pontuaro", on 127.0.0.1, with all rights on "erp" and "pontuaro_*"
#   PONTUARO_GALERA_PASSWORD    fresh and random for every start
#   PONTUARO_GALERA_NODEn_PORT, _SOCKET, _PIDFILE   for n = 1, 2, 3; the PID file is the server's
#                               own: it names the running server, is removed by a clean stop and
#                               stays behind, stale, after a kill
#   PONTUARO_GALERA_BASE, PONTUARO_GALERA_RUNTIME   the two folders below
# Everything else is derived from those variables, so a child process that sources this file can
# kill, restart, cut off and rejoin nodes of a cluster its parent started.
#
# Folders, all removed by galera_stop:
#   BASE/nodeN/my.cnf        the node's only option file (ports, paths, Galera settings)
#   BASE/nodeN/data/         its data; BASE/nodeN/files/ its secure_file_priv
#   BASE/nodeN/server.log    its error log: state transfers, view changes, failed DDL
#   /tmp/pontuaro-galera.*/  nodeN.sock and nodeN.pid (socket paths are limited to about 100
#                            characters, hence /tmp)
# The servers run as user mysql when started by root, because the rsync state transfer of a
# server running as root fails on file permissions; the folders belong to that user and only it
# may enter them. Root answers only on the sockets, never over TCP.
#
# Node helpers: galera_node_kill N (SIGKILL), galera_node_start N (rejoins by IST or SST and
# waits until Synced), galera_node_isolate N / galera_node_rejoin N (the node loses the others,
# turns non-Primary and answers 1047 to queries, then comes back), galera_admin_client N ARGS...

# shellcheck source=accounts.sh
source "$(dirname "${BASH_SOURCE[0]}")/accounts.sh"
# shellcheck source=ports.sh
source "$(dirname "${BASH_SOURCE[0]}")/ports.sh"

GALERA_NODES=(1 2 3)
GALERA_PROVIDER=/usr/lib/galera/libgalera_smm.so
# The servers' user: mysql when run by root (see above), else whoever runs this.
GALERA_OWNER=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
    GALERA_OWNER=mysql
fi
# Extra wsrep_provider_options for a benchmark. Galera's own timeouts stay the default: a killed
# or cut-off node stalls the others' commits about 6 s, until they leave it out of the group;
# "evs.keepalive_period=PT0.5S;evs.suspect_timeout=PT2S;evs.inactive_timeout=PT3S" makes it 3.5 s.
GALERA_EXTRA_PROVIDER_OPTIONS=${GALERA_EXTRA_PROVIDER_OPTIONS:-}
# Long enough for a full state transfer of a test database on a loaded machine.
GALERA_WAIT_SECONDS=${GALERA_WAIT_SECONDS:-180}

galera_node_dir() { echo "$PONTUARO_GALERA_BASE/node$1"; }
galera_node_socket() { echo "$PONTUARO_GALERA_RUNTIME/node$1.sock"; }
galera_node_port() {
    local name="PONTUARO_GALERA_NODE$1_PORT"
    echo "${!name}"
}

# Runs the mariadb client as the administrator of node N: root, on the node's socket.
galera_admin_client() {
    local node=$1
    shift
    mariadb --no-defaults --socket="$(galera_node_socket "$node")" -uroot "$@"
}

# The PIDs of node N's server: every process whose command line names the node's option file.
# Found in /proc rather than remembered, so that a server started by a child process counts too.
galera_node_pids() {
    local want arg pid comm
    want="--defaults-file=$(galera_node_dir "$1")/my.cnf"
    for pid in /proc/[0-9]*; do
        pid=${pid#/proc/}
        read -r comm 2>/dev/null <"/proc/$pid/comm" || continue
        [ "$comm" = mariadbd ] || continue
        while IFS= read -r -d '' arg; do
            if [ "$arg" = "$want" ]; then
                echo "$pid"
                break
            fi
        done 2>/dev/null <"/proc/$pid/cmdline"
    done
}

# The given PIDs and all their descendants (a state transfer runs a script and rsync daemons,
# which would outlive a killed server).
galera_process_tree() {
    local pid stat rest parents=" $* " found=1
    local -A parent_of=()
    for pid in /proc/[0-9]*; do
        pid=${pid#/proc/}
        read -r stat 2>/dev/null <"/proc/$pid/stat" || continue
        rest=${stat##*) }
        read -r _ rest _ <<<"$rest"
        parent_of[$pid]=$rest
    done
    while [ "$found" -eq 1 ]; do
        found=0
        for pid in "${!parent_of[@]}"; do
            if [[ $parents != *" $pid "* && $parents == *" ${parent_of[$pid]} "* ]]; then
                parents+="$pid "
                found=1
            fi
        done
    done
    echo "$parents"
}

# True while the process exists and is not a zombie.
galera_pid_alive() {
    local stat
    read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
    stat=${stat##*) }
    [ "${stat:0:1}" != Z ]
}

# Waits up to $1 tenths of a second for the PIDs that follow to end; false if one is still there.
galera_wait_gone() {
    local tenths=$1 pid
    shift
    for _ in $(seq 0 "$tenths"); do
        local alive=0
        for pid in "$@"; do
            if galera_pid_alive "$pid"; then
                alive=1
            else
                wait "$pid" 2>/dev/null || true
            fi
        done
        [ "$alive" -eq 0 ] && return 0
        sleep 0.1
    done
    return 1
}

# Writes node N's option file. Everything the server and its state-transfer scripts read comes
# from it: the SST scripts read their settings from the same file.
galera_write_config() {
    local node=$1 dir peers="" n
    dir=$(galera_node_dir "$node")
    for n in "${GALERA_NODES[@]}"; do
        local gcomm="GALERA_GCOMM_PORT_$n"
        peers+="${peers:+,}127.0.0.1:${!gcomm}"
    done
    local gcomm="GALERA_GCOMM_PORT_$node" ist="GALERA_IST_PORT_$node" sst="GALERA_SST_PORT_$node"
    cat >"$dir/my.cnf" <<CNF
[mysqld]
user=$GALERA_OWNER
datadir=$dir/data
tmpdir=$dir/tmp
socket=$(galera_node_socket "$node")
pid-file=$PONTUARO_GALERA_RUNTIME/node$node.pid
log-error=$dir/server.log
port=$(galera_node_port "$node")
bind-address=127.0.0.1
secure-file-priv=$dir/files
local-infile=0
skip-name-resolve
max-connections=500
innodb-buffer-pool-size=128M
innodb-flush-log-at-trx-commit=2
default-storage-engine=InnoDB
binlog-format=ROW
innodb-autoinc-lock-mode=2
wsrep-on=ON
wsrep-provider=$GALERA_PROVIDER
wsrep-cluster-name=pontuaro
wsrep-cluster-address=gcomm://$peers
wsrep-node-name=node$node
wsrep-node-address=127.0.0.1
wsrep-provider-options=gmcast.listen_addr=tcp://127.0.0.1:${!gcomm};ist.recv_addr=127.0.0.1:${!ist};gcache.size=32M${GALERA_EXTRA_PROVIDER_OPTIONS:+;$GALERA_EXTRA_PROVIDER_OPTIONS}
wsrep-sst-method=rsync
wsrep-sst-receive-address=127.0.0.1:${!sst}
CNF
}

# Starts node N's server in the background with the given extra options.
galera_node_run() {
    local node=$1 dir
    shift
    dir=$(galera_node_dir "$node")
    mariadbd --defaults-file="$dir/my.cnf" "$@" >>"$dir/server.log" 2>&1 &
    # Out of the job table: a node that a test kills is no news for the shell to report.
    disown $!
}

# Prints the node's "state status size ready", e.g. "Synced Primary 3 ON"; nothing while the
# server does not answer.
galera_node_status() {
    local rows
    rows=$(galera_admin_client "$1" -N -B --connect-timeout=2 -e "SHOW GLOBAL STATUS WHERE
        Variable_name IN ('wsrep_local_state_comment', 'wsrep_cluster_status',
                          'wsrep_cluster_size', 'wsrep_ready')" 2>/dev/null) || return 0
    local name value state="" status="" size="" ready=""
    while IFS=$'\t' read -r name value; do
        case $name in
        wsrep_local_state_comment) state=$value ;;
        wsrep_cluster_status) status=$value ;;
        wsrep_cluster_size) size=$value ;;
        wsrep_ready) ready=$value ;;
        esac
    done <<<"$rows"
    echo "$state $status $size $ready"
}

# Waits until node N is Synced in the Primary component (of SIZE nodes, when given).
galera_wait_synced() {
    local node=$1 size=${2:-} deadline=$((SECONDS + GALERA_WAIT_SECONDS)) status
    while :; do
        status=$(galera_node_status "$node")
        local state cluster members ready
        read -r state cluster members ready <<<"$status"
        if [ "$state" = Synced ] && [ "$cluster" = Primary ] && [ "$ready" = ON ] &&
            { [ -z "$size" ] || [ "$members" = "$size" ]; }; then
            return 0
        fi
        if [ -z "$(galera_node_pids "$node")" ] || [ "$SECONDS" -ge "$deadline" ]; then
            echo "Galera node $node did not reach Synced (last status: ${status:-none}); its log:" >&2
            tail -n 40 "$(galera_node_dir "$node")/server.log" >&2
            return 1
        fi
        sleep 0.2
    done
}

# The installer also makes root accounts for TCP and anonymous ones: root is kept on the socket
# only, and nobody else gets in. The program's user gets a fresh random password. Done on the
# first node before the others join: they receive the accounts with the data.
galera_secure_accounts() {
    PONTUARO_GALERA_PASSWORD=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
    pontuaro_accounts_sql "$PONTUARO_GALERA_PASSWORD" | galera_admin_client 1
}

# Fails unless root is refused over TCP and the program's user gets in, on node N.
galera_check_accounts() {
    local node=$1 port
    port=$(galera_node_port "$node")
    if mariadb --no-defaults --protocol=TCP -h127.0.0.1 -P"$port" -uroot \
        -e "SELECT 1" >/dev/null 2>&1; then
        echo "Galera node $node lets root in over TCP; stopping" >&2
        return 1
    fi
    # The password goes through the environment: a command line is visible to every user.
    if ! MYSQL_PWD=$PONTUARO_GALERA_PASSWORD mariadb --no-defaults --protocol=TCP -h127.0.0.1 \
        -P"$port" -u"$PONTUARO_GALERA_USER" -e "SELECT 1" >/dev/null 2>&1; then
        echo "Galera node $node refuses the user $PONTUARO_GALERA_USER" >&2
        return 1
    fi
}

galera_start() {
    if [ -n "${PONTUARO_GALERA_RUNTIME:-}" ] && [ -d "$PONTUARO_GALERA_RUNTIME" ]; then
        echo "a Galera cluster is already running in $PONTUARO_GALERA_BASE" >&2
        return 1
    fi
    mkdir -p "$1" || return 1
    PONTUARO_GALERA_BASE=$(cd "$1" && pwd)
    local node pids
    for node in "${GALERA_NODES[@]}"; do
        pids=$(galera_node_pids "$node")
        if [ -n "$pids" ]; then
            echo "Galera node $node of an earlier run still runs on $PONTUARO_GALERA_BASE" \
                "(PID $pids); not touching it" >&2
            unset PONTUARO_GALERA_BASE
            return 1
        fi
    done
    # Set before anything can fail, so that galera_stop finds what to remove.
    PONTUARO_GALERA_RUNTIME=$(mktemp -d /tmp/pontuaro-galera.XXXXXX)
    export PONTUARO_GALERA_BASE PONTUARO_GALERA_RUNTIME
    chown "$GALERA_OWNER:" "$PONTUARO_GALERA_BASE" "$PONTUARO_GALERA_RUNTIME" || return 1
    chmod 700 "$PONTUARO_GALERA_BASE" "$PONTUARO_GALERA_RUNTIME" || return 1
    if [ "$GALERA_OWNER" != "$(id -un)" ] &&
        ! runuser -u "$GALERA_OWNER" -- test -w "$PONTUARO_GALERA_BASE"; then
        echo "user $GALERA_OWNER cannot reach $PONTUARO_GALERA_BASE: its parent folders must" \
            "let others pass (chmod o+x)" >&2
        return 1
    fi

    local taken=() port kind
    for node in "${GALERA_NODES[@]}"; do
        for kind in NODE GCOMM IST SST; do
            port=$(pontuaro_free_port "${taken[@]}") || return 1
            taken+=("$port")
            if [ "$kind" = NODE ]; then
                export "PONTUARO_GALERA_NODE${node}_PORT=$port"
            else
                printf -v "GALERA_${kind}_PORT_$node" %s "$port"
            fi
        done
    done
    for node in "${GALERA_NODES[@]}"; do
        local dir
        dir=$(galera_node_dir "$node")
        rm -rf "$dir"
        mkdir -p "$dir/data" "$dir/files" "$dir/tmp" || return 1
        # Made before the start: the shell would create it as root, unwritable for the server.
        touch "$dir/server.log" || return 1
        galera_write_config "$node" || return 1
        chown -R "$GALERA_OWNER:" "$dir" || return 1
        chmod 700 "$dir" "$dir/data" "$dir/files" "$dir/tmp" || return 1
        export "PONTUARO_GALERA_NODE${node}_SOCKET=$(galera_node_socket "$node")"
        export "PONTUARO_GALERA_NODE${node}_PIDFILE=$PONTUARO_GALERA_RUNTIME/node$node.pid"
    done

    local first
    first=$(galera_node_dir 1)
    mariadb-install-db --no-defaults --datadir="$first/data" --tmpdir="$first/tmp" \
        --user="$GALERA_OWNER" \
        --auth-root-authentication-method=normal --skip-test-db >"$first/install.log" 2>&1 ||
        { cat "$first/install.log" >&2; return 1; }
    # A fresh data folder lets root in over TCP without a password: the accounts are made safe
    # while the first node listens on its socket only, and only then does it open its port. The
    # others join later and get the safe accounts with their copy of the data, before they open
    # their ports (an rsync transfer comes before the server's network).
    galera_node_run 1 --wsrep-new-cluster --skip-networking
    galera_wait_synced 1 1 || return 1
    PONTUARO_GALERA_USER=pontuaro
    export PONTUARO_GALERA_USER PONTUARO_GALERA_PASSWORD
    galera_secure_accounts || return 1
    galera_admin_client 1 -e "SHUTDOWN" || return 1
    # shellcheck disable=SC2046 # one PID per word
    galera_wait_gone 600 $(galera_node_pids 1) || return 1
    galera_node_run 1 --wsrep-new-cluster
    galera_wait_synced 1 1 || return 1
    # One joiner at a time: two that join together stay apart for several seconds, each in a
    # component of its own, before the group takes them in.
    galera_node_run 2
    galera_wait_synced 2 2 || return 1
    galera_node_run 3
    for node in "${GALERA_NODES[@]}"; do
        galera_wait_synced "$node" 3 || return 1
    done
    for node in "${GALERA_NODES[@]}"; do
        galera_check_accounts "$node" || return 1
    done
    PONTUARO_GALERA_HOSTS=""
    for node in "${GALERA_NODES[@]}"; do
        PONTUARO_GALERA_HOSTS+="${PONTUARO_GALERA_HOSTS:+,}127.0.0.1:$(galera_node_port "$node")"
    done
    export PONTUARO_GALERA_HOSTS
}

# Kills node N's server and whatever state transfer it runs, at once (SIGKILL), and waits until
# they are gone.
galera_node_kill() {
    local pids
    # shellcheck disable=SC2046 # one PID per word
    pids=$(galera_process_tree $(galera_node_pids "$1"))
    [ -n "${pids// /}" ] || return 0
    # shellcheck disable=SC2086 # one PID per word
    kill -9 $pids 2>/dev/null || true
    # shellcheck disable=SC2086
    galera_wait_gone 300 $pids
}

# Starts node N again; it rejoins the running nodes (by IST when the others still hold the
# writes it missed, else by a full SST) and this waits until it is Synced.
galera_node_start() {
    local node=$1
    if [ -n "$(galera_node_pids "$node")" ]; then
        echo "Galera node $node is already running" >&2
        return 1
    fi
    local position
    position=$(galera_recover_position "$node") || return 1
    galera_node_run "$node" ${position:+"--wsrep-start-position=$position"}
    galera_wait_synced "$node"
}

# After a crash the node's state file does not say how far its data goes, and the node would ask
# for a full copy (SST), during which the donor stops applying writes. Reading the position from
# the data (as the packaged service does before each start) lets it catch up by IST instead.
galera_recover_position() {
    local node=$1 dir
    dir=$(galera_node_dir "$node")
    grep -q '^seqno: *-1' "$dir/data/grastate.dat" 2>/dev/null || return 0
    : >"$dir/recover.log"
    chown "$GALERA_OWNER:" "$dir/recover.log"
    mariadbd --defaults-file="$dir/my.cnf" --wsrep-recover --log-error="$dir/recover.log" \
        >>"$dir/server.log" 2>&1 || { tail -n 20 "$dir/recover.log" >&2; return 1; }
    cat "$dir/recover.log" >>"$dir/server.log"
    sed -n 's/.*WSREP: Recovered position: *//p' "$dir/recover.log" | tail -n 1
}

# Cuts node N off from the others: it closes its cluster connections and refuses new ones. It
# turns non-Primary and answers 1047 ("WSREP has not yet prepared node for application use") to
# queries, while the other two go on as a Primary component of two. Returns once it is
# non-Primary.
galera_node_isolate() {
    local node=$1 deadline=$((SECONDS + GALERA_WAIT_SECONDS)) status
    galera_admin_client "$node" -e "SET GLOBAL wsrep_provider_options = 'gmcast.isolate=1'" ||
        return 1
    while :; do
        status=$(galera_node_status "$node")
        case $status in
        *" non-Primary "*) return 0 ;;
        esac
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "Galera node $node stayed in the cluster (status: ${status:-none})" >&2
            return 1
        fi
        sleep 0.1
    done
}

# Takes node N out of step with the others while it stays in the cluster, as it is while it is
# the donor of a copy of the data to a joining node: HOW is "lock" (a backup's FLUSH TABLES WITH
# READ LOCK, held by a client in the background: the node stops applying the others' writes) or
# "desync" (wsrep_desync, as a backup tool sets it). Returns once the node is Donor/Desynced.
galera_node_freeze() {
    local node=$1 how=$2 deadline=$((SECONDS + GALERA_WAIT_SECONDS)) status
    case $how in
    lock)
        galera_admin_client "$node" -e "FLUSH TABLES WITH READ LOCK; SELECT SLEEP(3600)" \
            >/dev/null 2>&1 &
        echo $! >"$PONTUARO_GALERA_RUNTIME/freeze$node.pid"
        disown $!
        ;;
    desync) galera_admin_client "$node" -e "SET GLOBAL wsrep_desync = ON" || return 1 ;;
    *)
        echo "galera_node_freeze: lock or desync, not $how" >&2
        return 1
        ;;
    esac
    while :; do
        status=$(galera_node_status "$node")
        case $status in
        "Donor/Desynced "*) return 0 ;;
        esac
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "Galera node $node did not leave Synced (status: ${status:-none})" >&2
            return 1
        fi
        sleep 0.1
    done
}

# Ends whatever galera_node_freeze did to node N and waits until it is Synced again.
galera_node_thaw() {
    local node=$1 pidfile="$PONTUARO_GALERA_RUNTIME/freeze$1.pid"
    if [ -f "$pidfile" ]; then
        kill "$(cat "$pidfile")" 2>/dev/null || true
        rm -f "$pidfile"
        # The server ends the client's session, and its lock, only when it notices.
        galera_admin_client "$node" -N -B -e "SELECT id FROM information_schema.processlist
            WHERE info LIKE 'SELECT SLEEP(3600)%'" 2>/dev/null |
            while read -r id; do galera_admin_client "$node" -e "KILL $id" 2>/dev/null; done
    fi
    galera_admin_client "$node" -e "SET GLOBAL wsrep_desync = OFF" 2>/dev/null || true
    galera_wait_synced "$node"
}

# Lets an isolated node N reconnect, and waits until it is Synced in the Primary component.
galera_node_rejoin() {
    galera_admin_client "$1" -e "SET GLOBAL wsrep_provider_options = 'gmcast.isolate=0'" ||
        return 1
    galera_wait_synced "$1"
}

# Stops every node (TERM, then KILL after 30 s), waits for them and removes the folders. Safe to
# call twice, after a failed start and from an exit trap. One node after the other: nodes that
# leave together wait for each other, about 7 s against 0.5 s for each node alone.
galera_stop() {
    [ -n "${PONTUARO_GALERA_BASE:-}" ] || return 0
    local node pids tree
    for node in 3 2 1; do
        pids=$(galera_node_pids "$node")
        [ -n "$pids" ] || continue
        # shellcheck disable=SC2086 # one PID per word
        tree=$(galera_process_tree $pids)
        # shellcheck disable=SC2086
        kill $pids 2>/dev/null || true
        # shellcheck disable=SC2086
        if ! galera_wait_gone 300 $tree; then
            # shellcheck disable=SC2046,SC2086
            kill -9 $(galera_process_tree $tree) 2>/dev/null || true
            # shellcheck disable=SC2086
            galera_wait_gone 100 $tree || echo "Galera node $node did not end: $tree" >&2
        fi
    done
    for node in "${GALERA_NODES[@]}"; do
        rm -rf "$(galera_node_dir "$node")"
    done
    rmdir "$PONTUARO_GALERA_BASE" 2>/dev/null || true
    [ -n "${PONTUARO_GALERA_RUNTIME:-}" ] && rm -rf "$PONTUARO_GALERA_RUNTIME"
    unset PONTUARO_GALERA_BASE PONTUARO_GALERA_RUNTIME PONTUARO_GALERA_HOSTS \
        PONTUARO_GALERA_USER PONTUARO_GALERA_PASSWORD
    for node in "${GALERA_NODES[@]}"; do
        unset "PONTUARO_GALERA_NODE${node}_PORT" "PONTUARO_GALERA_NODE${node}_SOCKET" \
            "PONTUARO_GALERA_NODE${node}_PIDFILE"
    done
}
