#!/usr/bin/env bash
# run_builds_test.sh SOURCE_DIR BUILD_DIR NINJA: what scripts/run builds (KESMAR_PROGRAMS of
# scripts/lib.sh), as Ninja would build it from nothing, makes the set-up medium and every
# program and shared library of the build outside the tests and benchmarks, and no test.
set -euo pipefail
source "$1/scripts/lib.sh"
build=$2
ninja=$3

commands=$("$ninja" -C "$build" -t commands "${KESMAR_PROGRAMS[@]}")
made=$(grep -oE -- ' -o [^ ]+' <<<"$commands" | cut -c5- | sort -u)
status=0

tests=$(grep -E '^(tests|bench)/' <<<"$made" || true)
if [ -n "$tests" ]; then
    echo "scripts/run would build tests or benchmarks:" >&2
    head -5 <<<"$tests" >&2
    status=1
fi
grep -q AssembleMedium.cmake <<<"$commands" || { echo "scripts/run would not assemble the set-up medium" >&2; status=1; }

programs=$("$ninja" -C "$build" -t targets all |
    sed -nE 's/^([^:]+): [A-Z]+_(EXECUTABLE|SHARED_LIBRARY)_LINKER__.*/\1/p' | grep -vE '^(tests|bench)/')
[ -n "$programs" ] || { echo "no programs found in $build" >&2; exit 1; }
while read -r program; do
    grep -qxF "$program" <<<"$made" || { echo "scripts/run would not build $program" >&2; status=1; }
done <<<"$programs"
exit $status
