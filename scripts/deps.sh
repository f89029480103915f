# shellcheck shell=bash
# Installs the Debian packages Pontuaro needs to build, test and run, when they are missing.
# Idempotent and silent when everything is there. Sourced by run.sh and test.sh.

PONTUARO_PACKAGES=(
    build-essential cmake pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-charts-dev qt6-translations-l10n
    libqt6sql6-mysql libqt6sql6-sqlite
    nlohmann-json3-dev libsimpleini-dev libssl-dev openssl
    libgtest-dev libgmock-dev libbenchmark-dev libphonenumber-dev libmariadb-dev
    mariadb-server mariadb-client galera-4 rsync
    xvfb xauth zbar-tools fonts-dejavu-core fonts-noto-color-emoji
    clang
)

pontuaro_missing_packages() {
    local package
    for package in "${PONTUARO_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            printf '%s\n' "$package"
        fi
    done
    if ! command -v node >/dev/null 2>&1; then
        printf '%s\n' nodejs
    fi
    if ! command -v npm >/dev/null 2>&1; then
        printf '%s\n' npm
    fi
}

pontuaro_install_dependencies() {
    local missing
    mapfile -t missing < <(pontuaro_missing_packages)
    [ "${#missing[@]}" -eq 0 ] && return 0

    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    echo "Installing missing packages: ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q >/dev/null
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        "${missing[@]}" >/dev/null
}

# Configures and builds into the given folder with the given extra CMake arguments.
pontuaro_build() {
    local build_dir=$1
    shift
    cmake -S "$PONTUARO_ROOT" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$build_dir" --parallel "$(nproc)"
}
