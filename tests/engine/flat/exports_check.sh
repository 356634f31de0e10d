#!/bin/sh
# Prints how many names the library exports when they are exactly the names the version script
# lists; otherwise the difference, and fails. The library must also be marked never to be
# unloaded: its QApplication and picture slot outlive any host's dlclose.
set -eu
library=$1 map=$2
exported=$(nm -D --defined-only "$library" | awk '$2 ~ /[A-Z]/ {print $3}' | sort)
listed=$(sed -n '/global:/,/local:/p' "$map" | sed -n 's/^ *\([A-Za-z][A-Za-z0-9_]*\);$/\1/p' | sort)
if [ "$exported" != "$listed" ]; then
    echo "exported and listed differ:"
    printf 'exported:\n%s\nlisted:\n%s\n' "$exported" "$listed"
    exit 1
fi
if ! readelf -d "$library" | grep -q 'FLAGS_1.*NODELETE'; then
    echo "the library can be unloaded"
    exit 1
fi
echo "$exported" | wc -l
