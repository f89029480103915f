# shellcheck shell=bash
# A free TCP port on 127.0.0.1 for a server the scripts start. Sourced.

# pontuaro_free_port [TAKEN...]: a port below the kernel's range for outgoing connections (32768
# up on Debian), so that no client's own port takes one between the probe and the server's bind;
# none of TAKEN (ports handed out already and not bound yet).
pontuaro_free_port() {
    local port taken=" $* "
    for _ in $(seq 1 200); do
        port=$((20000 + RANDOM % 12000))
        [[ $taken == *" $port "* ]] && continue
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "$port"
            return 0
        fi
    done
    echo "no free port found" >&2
    return 1
}
