#!/usr/bin/env bash
# install-kesmar TOOL MEDIUM: a new installation into an empty home, then a renewal that keeps
# the data, then a refusal for a folder that is not an installation. Checked from outside: ldd
# finds our libraries of the installed program and engine inside the installation, and the
# registry file names the installed engine by its absolute path, after the renewal too.
set -euo pipefail
tool=$1
medium=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" SHELTRA_TEMP_DIR="$dir/engine-temp"
export KESMAR_REGISTRY="$XDG_CONFIG_HOME/kesmar/registry"
mkdir -p "$HOME"
app="$dir/Quillon"

[ "$("$tool" "$medium" "$dir" E: f)" = "installed $app" ]
[ "$(sed -n 4p "$app/Morlake.ini")" = $'BackDir=E:\r' ]
grep -q '^DatDir=F:' "$app/Morlake.ini"

# ours FILE: each library of our own that FILE needs, with where ldd finds it.
ours() { ldd "$1" | grep -E '^\s*lib(Sheltra|platform_)' || true; }
[ -n "$(ours "$app/libSheltra.so")" ]
for file in "$app/Kesmar" "$app/libSheltra.so"; do
    if ldd "$file" | grep -q 'not found'; then echo "$file: a library is missing" >&2; exit 1; fi
    if ours "$file" | grep -v "=> $app/lib"; then echo "$file: loads the above from elsewhere" >&2; exit 1; fi
done
engine=$(realpath "$app/libSheltra.so")
registered() { grep -c "^@=s:$engine\$" "$KESMAR_REGISTRY"; }
[ "$(registered)" -ge 3 ]

echo rows >"$app/photo.mdb"
rm "$KESMAR_REGISTRY"
[ "$("$tool" "$medium" "$dir" E F)" = "renewed $app" ]
[ "$(cat "$app/photo.mdb")" = rows ]
[ "$(registered)" -ge 3 ]

mkdir -p "$dir/other/Quillon" && touch "$dir/other/Quillon/notes.txt"
if "$tool" "$medium" "$dir/other" E F 2>/dev/null; then exit 1; fi
if "$tool" "$medium" "$dir" EE F 2>/dev/null; then exit 1; fi
echo ok
