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

# What scripts/run builds and uses: the program on its set-up medium (with the report engine and
# the libraries they load, the set-up tool, the empty database and the template), the register
# tool and the tools. Not the tests: they are most of a build, and a first start need not wait
# for them.
KESMAR_PROGRAMS=(setup_medium regsvr install-kesmar file-photos xlsview xlsdump xlsfill resizephotos)

# kesmar_configure DIR [cmake options...]: configures DIR with Ninja, once.
kesmar_configure() {
    local dir=$1
    shift
    [ -f "$dir/build.ninja" ] || cmake -S "$KESMAR_ROOT" -B "$dir" -G Ninja "$@"
}

# kesmar_build DIR [cmake options...]: configures (once) and builds everything, the tests too.
kesmar_build() {
    kesmar_configure "$@" || return 1
    cmake --build "$1" -j "$(nproc)"
}

# kesmar_build_programs DIR [cmake options...]: configures (once) and builds KESMAR_PROGRAMS.
kesmar_build_programs() {
    kesmar_configure "$@" || return 1
    cmake --build "$1" -j "$(nproc)" --target "${KESMAR_PROGRAMS[@]}"
}
