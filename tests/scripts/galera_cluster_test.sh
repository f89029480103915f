#!/usr/bin/env bash
# The tests' three-node Galera cluster: a row written on one node is read on the others; root is
# refused over TCP on every node, also while the cluster starts; a killed node leaves the others
# Primary and catches up when started again; a cut-off node answers 1047 and comes back; a frozen
# node is Donor/Desynced and thaws; a commit cut off from the majority is refused and leaves
# nothing; and galera_stop leaves no process and no folder behind.
set -euo pipefail
PONTUARO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export PONTUARO_ROOT
# shellcheck source=../../scripts/galera.sh
source "$PONTUARO_ROOT/scripts/galera.sh"
# A cluster of its own: the one ./test.sh started for the other tests is not this test's to stop.
unset "${!PONTUARO_GALERA_@}"

work=$(mktemp -d)
# The servers' user must pass through to the cluster's folder.
chmod 711 "$work"
base="$work/cluster"
attacker=""
cleanup() {
    [ -n "$attacker" ] && kill "$attacker" 2>/dev/null
    galera_stop
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# Runs the mariadb client as the program's user over TCP on node N.
client() {
    local node=$1
    shift
    MYSQL_PWD=$PONTUARO_GALERA_PASSWORD mariadb --no-defaults --protocol=TCP -h127.0.0.1 \
        -P"$(galera_node_port "$node")" -u"$PONTUARO_GALERA_USER" --connect-timeout=5 "$@"
}

# Runs SQL in the test database on node N; prints the rows, tab-separated.
sql() {
    local node=$1
    shift
    client "$node" -N -B pontuaro_galera_test -e "$*"
}

# Waits until node N reports the given "state status size ready".
wait_status() {
    local node=$1 want=$2 deadline=$((SECONDS + 120)) status
    until status=$(galera_node_status "$node") && [ "$status" = "$want" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "node $node is '$status', not '$want'"
        sleep 0.2
    done
}

# Tries root over TCP on every SQL port the nodes' option files announce, until killed.
watch_and_try_root() {
    local port
    while :; do
        while read -r port; do
            echo "tried $port" >>"$work/attempts"
            if mariadb --no-defaults --protocol=TCP -h127.0.0.1 -P"$port" -uroot \
                --connect-timeout=1 -e "SELECT 1" >/dev/null 2>&1; then
                echo "root got in on $port" >>"$work/breaches"
            fi
        done < <(sed -n 's/^port=//p' "$base"/node*/my.cnf 2>/dev/null)
        sleep 0.05
    done
}

watch_and_try_root &
attacker=$!
galera_start "$base"
kill "$attacker" 2>/dev/null
wait "$attacker" 2>/dev/null || true
attacker=""
[ -s "$work/breaches" ] && fail "root got in over TCP while the cluster started: $(cat "$work/breaches")"
[ -s "$work/attempts" ] || fail "the watcher never saw a node's port, so it proves nothing"

expected_hosts=""
for node in 1 2 3; do
    expected_hosts+="${expected_hosts:+,}127.0.0.1:$(galera_node_port "$node")"
    [ "$(galera_node_status "$node")" = "Synced Primary 3 ON" ] || fail "node $node is not Synced"
    pidfile="PONTUARO_GALERA_NODE${node}_PIDFILE"
    [ "$(cat "${!pidfile}")" = "$(galera_node_pids "$node")" ] ||
        fail "node $node's PID file does not name its server"
    if mariadb --no-defaults --protocol=TCP -h127.0.0.1 -P"$(galera_node_port "$node")" -uroot \
        -e "SELECT 1" >/dev/null 2>&1; then
        fail "root gets in over TCP on node $node"
    fi
done
[ "$PONTUARO_GALERA_HOSTS" = "$expected_hosts" ] ||
    fail "PONTUARO_GALERA_HOSTS is '$PONTUARO_GALERA_HOSTS', not '$expected_hosts'"

# The program's user may make its databases; what one node writes, the others read (waiting
# for the cluster's writes before reading, as a reader right after a commit elsewhere must).
client 1 -e "CREATE DATABASE pontuaro_galera_test"
sql 1 "CREATE TABLE cliente (codigo int AUTO_INCREMENT PRIMARY KEY, fone varchar(20) NOT NULL)
       ENGINE=InnoDB; INSERT INTO cliente (fone) VALUES ('5511999990001')"
for node in 2 3; do
    seen=$(sql "$node" "SET SESSION wsrep_sync_wait = 1; SELECT fone FROM cliente")
    [ "$seen" = 5511999990001 ] || fail "node $node reads '$seen' instead of node 1's row"
done

# A killed node: the other two stay a Primary component and take writes; its port is closed.
galera_node_kill 2
[ -z "$(galera_node_pids 2)" ] || fail "node 2 still runs after galera_node_kill"
wait_status 1 "Synced Primary 2 ON"
wait_status 3 "Synced Primary 2 ON"
sql 1 "INSERT INTO cliente (fone) VALUES ('5511999990002')"
if sql 2 "SELECT 1" >/dev/null 2>&1; then
    fail "node 2 still answers after galera_node_kill"
fi
# Started again, it receives what it missed and is Synced in the full cluster.
galera_node_start 2
wait_status 2 "Synced Primary 3 ON"
seen=$(sql 2 "SET SESSION wsrep_sync_wait = 1; SELECT COUNT(*) FROM cliente")
[ "$seen" = 2 ] || fail "node 2 has $seen rows after its restart, not 2"

# A cut-off node refuses the program's queries with 1047 while the others go on.
galera_node_isolate 3
if answer=$(sql 3 "SELECT COUNT(*) FROM cliente" 2>&1); then
    fail "isolated node 3 still answers queries: $answer"
fi
[[ $answer == *"ERROR 1047"* ]] || fail "isolated node 3 answers '$answer', not 1047"
wait_status 1 "Synced Primary 2 ON"
sql 1 "INSERT INTO cliente (fone) VALUES ('5511999990003')"
galera_node_rejoin 3
seen=$(sql 3 "SET SESSION wsrep_sync_wait = 1; SELECT COUNT(*) FROM cliente")
[ "$seen" = 3 ] || fail "node 3 has $seen rows after it rejoined, not 3"

# A node frozen by a backup's read lock is out of step (Donor/Desynced) while it stays ready
# and Primary, and answers reads from the data of before the freeze; thawed, it catches up.
galera_node_freeze 2 lock
wait_status 2 "Donor/Desynced Primary 3 ON"
sql 1 "INSERT INTO cliente (fone) VALUES ('5511999990004')"
seen=$(sql 2 "SELECT COUNT(*) FROM cliente")
[ "$seen" = 3 ] || fail "frozen node 2 reads $seen rows, not the 3 of before its freeze"
galera_node_thaw 2
seen=$(sql 2 "SET SESSION wsrep_sync_wait = 1; SELECT COUNT(*) FROM cliente")
[ "$seen" = 4 ] || fail "node 2 has $seen rows after its thaw, not 4"
galera_node_freeze 3 desync
wait_status 3 "Donor/Desynced Primary 3 ON"
galera_node_thaw 3
wait_status 3 "Synced Primary 3 ON"
# A transaction whose node loses the majority before its commit: the commit is refused (1180,
# or 1047) and nothing of it is anywhere.
{
    echo "BEGIN; INSERT INTO cliente (fone) VALUES ('5511999990005');"
    while [ ! -e "$work/isolated" ]; do sleep 0.1; done
    echo "COMMIT;"
} | client 3 pontuaro_galera_test >"$work/commit.out" 2>&1 &
committer=$!
sleep 0.5
galera_node_isolate 3
touch "$work/isolated"
if wait "$committer"; then
    fail "a commit on the cut-off node 3 succeeded: $(cat "$work/commit.out")"
fi
grep -Eq "ERROR (1180|1047)" "$work/commit.out" ||
    fail "the cut-off commit answered '$(cat "$work/commit.out")', not 1180 or 1047"
galera_node_rejoin 3
seen=$(sql 1 "SET SESSION wsrep_sync_wait = 1; SELECT COUNT(*) FROM cliente WHERE fone = '5511999990005'")
[ "$seen" = 0 ] || fail "the refused commit left $seen rows"
# Stopping leaves nothing behind, and stopping twice is harmless.
runtime=$PONTUARO_GALERA_RUNTIME
galera_stop
galera_stop
for node in 1 2 3; do
    PONTUARO_GALERA_BASE=$base galera_node_pids "$node" | grep -q . &&
        fail "node $node still runs after galera_stop"
done
for cmdline in /proc/[0-9]*/cmdline; do
    args=$(tr '\0' ' ' 2>/dev/null <"$cmdline") || continue
    if [[ $args == *"$base/"* || $args == *"$runtime/"* ]]; then
        fail "a process of the cluster outlived galera_stop: $args"
    fi
done
[ ! -e "$base" ] || fail "galera_stop left $base"
[ ! -e "$runtime" ] || fail "galera_stop left $runtime"
echo "Galera cluster: replication, root refused over TCP, node kill and restart, isolation," \
    "freeze and thaw, a commit cut off from the majority: all fine"
