#!/usr/bin/env bash
# Three minutes of chaos in all: scripts/chaos.sh with fixed seeds, one after the other, against
# the build this test belongs to (first argument; default build/). Each seed replays its own
# schedule of customers and faults; the test fails when any seed finds a violated invariant.
# Prints how long each run took end to end.
#   tests/scripts/chaos_test.sh [BUILD_DIR]
set -euo pipefail
PONTUARO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build_dir=${1:-$PONTUARO_ROOT/build}

# seed:minutes; the minutes add up to 3.
runs=(2:1 3:1 50:1)
failed=()
for run in "${runs[@]}"; do
    seed=${run%%:*}
    minutes=${run##*:}
    started=$(date +%s)
    status=0
    "$PONTUARO_ROOT/scripts/chaos.sh" --seed "$seed" --minutes "$minutes" --build "$build_dir" || status=$?
    echo "chaos seed $seed, $minutes min: exit $status after $(($(date +%s) - started)) s end to end"
    [ "$status" -eq 0 ] || failed+=("$seed")
done
if [ "${#failed[@]}" -gt 0 ]; then
    echo "FAILED: chaos seeds ${failed[*]} found violated invariants (see above)" >&2
    exit 1
fi
echo "chaos: every seed held every invariant"
