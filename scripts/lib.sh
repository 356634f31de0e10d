# Shared steps of scripts/run and scripts/test. Sourced, not run.

KESMAR_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Installs whatever of scripts/packages is missing, with one apt-get install.
kesmar_install_packages() {
    local wanted missing=() p
    wanted=$(grep -v '^#' "$KESMAR_ROOT/scripts/packages" | grep -v '^$')
    for p in $wanted; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# kesmar_build DIR [cmake options...]: configures (once) and builds with Ninja.
kesmar_build() {
    local dir=$1
    shift
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S "$KESMAR_ROOT" -B "$dir" -G Ninja "$@" || return 1
    fi
    cmake --build "$dir" -j "$(nproc)"
}
