#!/usr/bin/env bash
# install-kesmar TOOL MEDIUM: a new installation, then a renewal that keeps the data, then a
# refusal for a folder that is not an installation.
set -euo pipefail
tool=$1
medium=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
[ "$("$tool" "$medium" "$dir" E: f)" = "installed $dir/Quillon" ]
[ "$(sed -n 4p "$dir/Quillon/Morlake.ini")" = $'BackDir=E:\r' ]
grep -q '^DatDir=F:' "$dir/Quillon/Morlake.ini"
echo rows >"$dir/Quillon/photo.mdb"
[ "$("$tool" "$medium" "$dir" E F)" = "renewed $dir/Quillon" ]
[ "$(cat "$dir/Quillon/photo.mdb")" = rows ]
mkdir -p "$dir/other/Quillon" && touch "$dir/other/Quillon/notes.txt"
if "$tool" "$medium" "$dir/other" E F 2>/dev/null; then exit 1; fi
if "$tool" "$medium" "$dir" EE F 2>/dev/null; then exit 1; fi
echo ok
