#!/bin/sh
# Prints how many names the library exports when they are exactly the names the version script
# lists; otherwise the difference, and fails.
set -eu
library=$1 map=$2
exported=$(nm -D --defined-only "$library" | awk '$2 ~ /[A-Z]/ {print $3}' | sort)
listed=$(sed -n '/global:/,/local:/p' "$map" | sed -n 's/^ *\([A-Za-z][A-Za-z0-9_]*\);$/\1/p' | sort)
if [ "$exported" != "$listed" ]; then
    echo "exported and listed differ:"
    printf 'exported:\n%s\nlisted:\n%s\n' "$exported" "$listed"
    exit 1
fi
echo "$exported" | wc -l
