#!/usr/bin/env bash
# Runs every test of Pontuaro on a fresh Debian 12 machine: installs what is missing, builds,
# starts a private MariaDB server and a three-node Galera cluster on loopback for the database
# tests, runs CTest and exits with its status. The servers are always stopped again, also on
# failure or Ctrl-C.
#   ./test.sh               all tests
#   ./test.sh -L unit       only the tests with that CTest label (any ctest arguments)
#   ./test.sh --sanitize    the unit, db and gui tests built with AddressSanitizer and
#                           UndefinedBehaviorSanitizer, leaks checked, in build-sanitize
set -euo pipefail
PONTUARO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export PONTUARO_ROOT
# shellcheck source=scripts/deps.sh
source "$PONTUARO_ROOT/scripts/deps.sh"
# shellcheck source=scripts/mariadb.sh
source "$PONTUARO_ROOT/scripts/mariadb.sh"
# shellcheck source=scripts/sim.sh
source "$PONTUARO_ROOT/scripts/sim.sh"
# shellcheck source=scripts/chaosdeps.sh
source "$PONTUARO_ROOT/scripts/chaosdeps.sh"
# shellcheck source=scripts/sanitizers.sh
source "$PONTUARO_ROOT/scripts/sanitizers.sh"
# shellcheck source=scripts/galera.sh
source "$PONTUARO_ROOT/scripts/galera.sh"

build_dir="$PONTUARO_ROOT/build"
build_options=()
if [ "${1:-}" = "--sanitize" ]; then
    shift
    build_dir="$PONTUARO_ROOT/build-sanitize"
    build_options=(-DPONTUARO_SANITIZE=ON -DPONTUARO_BUILD_BENCH=OFF)
    set -- -LE 'e2e|chaos' "$@"
    sanitizer_environment
fi

pontuaro_install_dependencies
sim_install
chaos_install
pontuaro_build "$build_dir" "${build_options[@]}"

# The cluster's servers run as their own user, which must pass through every parent folder.
galera_work=$(mktemp -d /tmp/pontuaro-galera-tests.XXXXXX)
chmod 711 "$galera_work"
stop_servers() {
    galera_stop
    rm -rf "$galera_work"
    mariadb_stop
}
trap stop_servers EXIT
trap 'exit 130' INT TERM
mariadb_start "$build_dir/mariadb"
galera_start "$galera_work/cluster"

cd "$build_dir"
status=0
ctest --output-on-failure "$@" || status=$?
exit "$status"
