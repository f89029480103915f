#!/usr/bin/env bash
# Runs a database test against node 1 of the tests' Galera cluster instead of the single server,
# so that what holds on one server is shown to hold on a cluster too.
set -euo pipefail
: "${PONTUARO_GALERA_NODE1_PORT:?the Galera cluster that ./test.sh starts is not running}"
export PONTUARO_TEST_DB_HOST=127.0.0.1
export PONTUARO_TEST_DB_PORT=$PONTUARO_GALERA_NODE1_PORT
export PONTUARO_TEST_DB_USER=$PONTUARO_GALERA_USER
export PONTUARO_TEST_DB_PASSWORD=$PONTUARO_GALERA_PASSWORD
exec "$@"
