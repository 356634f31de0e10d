# Sourced by every bench/*/run: where the programs come from and how runs are summed up.
#
# The programs measured are those of the build users run (scripts/run: build/release,
# RelWithDebInfo). Nothing is built unless asked:
#   BENCH_BUILD=dir  the build folder to take the programs from (default build/release)
#   BENCH_MAKE=1     configure (when needed) and build the benchmark's targets in that folder
#   RUNS=n           runs per side (default 5, never fewer); targets are judged on the medians
# shellcheck shell=bash
bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
bench_build=${BENCH_BUILD:-$bench_root/build/release}
bench_runs=${RUNS:-5}
((bench_runs >= 5)) || bench_runs=5

# bench_programs TARGET...: makes sure the benchmark programs are in the build folder.
bench_programs() {
    if [ "${BENCH_MAKE:-0}" = 1 ]; then
        [ -f "$bench_build/build.ninja" ] ||
            cmake -S "$bench_root" -B "$bench_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
        cmake --build "$bench_build" --target "$@" -- -j3 >/dev/null
    fi
    local type
    type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$bench_build/CMakeCache.txt" 2>/dev/null || true)
    [ "$type" = RelWithDebInfo ] ||
        echo "note: $bench_build is a '${type:-unknown}' build, not the RelWithDebInfo build users run" >&2
    for t in "$@"; do
        [ -x "$bench_build/bench/$t" ] || {
            echo "$bench_build/bench/$t is missing: build it, or run with BENCH_MAKE=1" >&2
            exit 1
        }
    done
}

# bench_stats < numbers: "median min max" of one number a line.
bench_stats() {
    sort -g | awk '{a[NR] = $1} END {
        if (NR == 0) { print "nan nan nan"; exit }
        m = NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2
        printf "%.6g %.6g %.6g\n", m, a[1], a[NR] }'
}

# bench_seconds COMMAND...: the command's wall seconds (its output dropped).
bench_seconds() {
    local s e
    s=$(date +%s%N)
    "$@" >/dev/null
    e=$(date +%s%N)
    awk -v s="$s" -v e="$e" 'BEGIN { printf "%.6f\n", (e - s) / 1e9 }'
}

# bench_fsyncs COMMAND...: how many fsync and fdatasync calls the command and its children make.
bench_fsyncs() {
    if ! command -v strace >/dev/null; then
        echo "-"
        return
    fi
    local log
    log=$(mktemp)
    strace -f -c -e trace=fsync,fdatasync -o "$log" "$@" >/dev/null 2>&1 || true
    awk '$NF == "fsync" || $NF == "fdatasync" { n += $4 } END { print n + 0 }' "$log"
    rm -f "$log"
}

# bench_need COMMAND PACKAGE: installs the Debian package of a peer tool when it is missing
# (benchmarks only; the suite never needs it).
bench_need() {
    command -v "$1" >/dev/null && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$2" >/dev/null ||
        echo "note: could not install $2 for $1" >&2
    command -v "$1" >/dev/null
}

# bench_python_module MODULE PACKAGE: the same for a module of the system's Python.
bench_python_module() {
    /usr/bin/python3 -c "import $1" 2>/dev/null && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$2" >/dev/null ||
        echo "note: could not install $2 for $1" >&2
    /usr/bin/python3 -c "import $1" 2>/dev/null
}

# bench_sheetjs: SheetJS in bench/node_modules (installed with npm when missing); 0 when there.
bench_sheetjs() {
    command -v node >/dev/null || return 1
    if [ ! -d "$bench_root/bench/node_modules/xlsx" ]; then
        (cd "$bench_root/bench" && npm install --no-audit --no-fund --silent >/dev/null) || true
    fi
    [ -d "$bench_root/bench/node_modules/xlsx" ]
}

# bench_row WHAT OURS PEER RATIO TARGET WORK: one line of the table bench/common/run_all makes of
# every benchmark (ours and the peer with their units, the ratio as the target reads it, the
# target with its verdict, the work both sides did); "-" where there is nothing to say.
bench_row() {
    local cells=()
    for c in "$@"; do cells+=("${c//|/\\|}"); done
    printf 'row | %s | %s | %s | %s | %s | %s\n' "${cells[@]:0:6}"
}

# bench_verdict RATIO OP LIMIT: "OP LIMITx: met" or "... NOT met" (OP is <= or >=), and "... not
# measured" when RATIO is missing or not a finite number: awk reads "", "inf" or "nan" as a number
# too, and an empty figure or a division by one would otherwise pass or fail a target on nothing.
bench_verdict() {
    awk -v r="$1" -v op="$2" -v l="$3" 'BEGIN {
        if (r !~ /^[+-]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][+-]?[0-9]+)?$/)
            verdict = "not measured"
        else
            verdict = (op == "<=" ? r + 0 <= l + 0 : r + 0 >= l + 0) ? "met" : "NOT met"
        printf "%s %sx: %s", op, l, verdict }'
}
