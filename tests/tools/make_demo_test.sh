#!/usr/bin/env bash
# make-demo BUILD_DIR into an empty home: every photograph under the demo's photo root has its
# detail row, every detail row its photograph, and the work photographs carry their items and
# ledger slots. A backup of the demo would otherwise warn for every constructor.
set -euo pipefail
build=$1
source_dir=$2
for tool in convert sqlite3; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 77; }
done
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" XDG_DATA_HOME="$dir/home/.local/share"
export KESMAR_REGISTRY="$XDG_CONFIG_HOME/kesmar/registry" SHELTRA_TEMP_DIR="$dir/engine-temp"
unset KESMAR_DRIVES_INI
mkdir -p "$HOME"
"$source_dir/scripts/make-demo" "$build" "$dir/demo" >/dev/null
app="$dir/demo/Quillon"
db="$app/photo.mdb"

on_disk=$(cd "$app/Morlake" && find . -type f -iname '*.jpg' | sed 's|^\./||' | sort)
in_rows=$(sqlite3 "$db" "
    select case when d.sno = -1 then '未整理BOX'
                when k.工事名フォルダ = '' then k.施工者フォルダ名
                else k.施工者フォルダ名 || '/' || k.工事名フォルダ end || '/' || d.ファイル名
    from 写真詳細DT d left join 管理情報MS k on k.sno = d.sno and k.kno = d.kno" | sort)
if [ "$on_disk" != "$in_rows" ]; then
    echo "photographs and rows differ:" >&2
    diff <(echo "$on_disk") <(echo "$in_rows") >&2 || true
    exit 1
fi
[ "$(echo "$on_disk" | wc -l)" -eq 24 ]
# The texts are in the items the ledger shows as typed (3 工種, 4 種別, 5 撮影箇所), not in the
# ones it computes (1 the work's name, 2 the date).
[ "$(sqlite3 "$db" "select count(*) from 写真詳細DT where 項目3 = '掘削工' and 項目4 = '床掘り'
    and 項目5 like 'No.% 付近' and 項目1 = '' and 項目2 = ''")" -eq 20 ]
[ "$(sqlite3 "$db" "select count(*) from アルバムDT")" -eq 15 ]
[ ! -e "$dir/demo/.photos" ]
echo ok
