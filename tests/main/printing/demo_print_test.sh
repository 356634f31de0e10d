#!/usr/bin/env bash
# demo_print_test.sh BUILD_DIR SOURCE_DIR TEST_PROGRAM: makes the demo installation of scripts/run
# in a home of its own and prints every demo ledger from the review window on the cups-pdf queue
# (TEST_PROGRAM's DemoPrint checks). The queue's PDFs land in the real user's PDF folder, so only
# the demo's own files live in the scratch home.
set -euo pipefail
build=$1
source_dir=$2
program=$3
for tool in convert sqlite3 lpstat; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 77; }
done
lpstat -p PDF >/dev/null 2>&1 || { echo "no cups-pdf queue PDF (scripts/cups-queue)" >&2; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
demo_home="$dir/home"
mkdir -p "$demo_home"
export XDG_CONFIG_HOME="$demo_home/.config" XDG_DATA_HOME="$demo_home/.local/share"
export KESMAR_REGISTRY="$XDG_CONFIG_HOME/kesmar/registry" SHELTRA_TEMP_DIR="$dir/engine-temp"
unset KESMAR_DRIVES_INI
HOME="$demo_home" "$source_dir/scripts/make-demo" "$build" "$dir/demo" >/dev/null
export QT_QPA_PLATFORM=offscreen KESMAR_DEMO_APP="$dir/demo/Quillon"
"$program" --gtest_filter='DemoPrint.*'
