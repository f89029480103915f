# shellcheck shell=bash
# The npm packages of the chaos runs' driver and oracle (chaos/). Sourced by scripts/chaos.sh
# and test.sh; needs PONTUARO_ROOT.

# Installs chaos/node_modules with npm ci when it is missing or older than package-lock.json.
chaos_install() {
    local chaos_dir="$PONTUARO_ROOT/chaos"
    if [ -d "$chaos_dir/node_modules" ] && [ "$chaos_dir/node_modules" -nt "$chaos_dir/package-lock.json" ]; then
        return 0
    fi
    (cd "$chaos_dir" && npm ci --no-audit --no-fund --loglevel=error) || return 1
    touch "$chaos_dir/node_modules"
}
