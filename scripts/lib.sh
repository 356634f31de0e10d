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

# The ordinary user the tests also run as (tests/as-user): the print service, the file modes and
# the folders treat root apart, so the roads an ordinary user takes are only met as one. Made, with
# a home of its own (cups-pdf writes that user's jobs there), where it is not there; as any other
# user than root there is nothing to make: the tests already run as an ordinary user.
KESMAR_TEST_USER=${KESMAR_TEST_USER:-kesmar-user}
export KESMAR_TEST_USER
kesmar_test_user() {
    [ "$(id -u)" -eq 0 ] || return 0
    getent passwd "$KESMAR_TEST_USER" >/dev/null ||
        useradd --create-home --user-group --shell /bin/sh "$KESMAR_TEST_USER" || return 1
    # The user reaches the checkout (its programs and fixtures) even where it lies in a folder of
    # root's own: each folder on the way that it cannot pass grants it passage, and nothing more.
    local dir=$KESMAR_ROOT
    while [ "$dir" != / ]; do
        setpriv --reuid="$KESMAR_TEST_USER" --regid="$KESMAR_TEST_USER" --init-groups test -x "$dir" ||
            setfacl -m "u:$KESMAR_TEST_USER:x" "$dir" || return 1
        dir=$(dirname "$dir")
    done
}
