#!/bin/sh
# Every catch-all of engine/ and platform/ under the folder $1 lets a thread's end pass first
# (platform/ThreadEnd.h): the two lines before it are `} catch (const ThreadEnd &) {` and
# `throw;`. Prints each catch-all without them, and fails when there is one.
cd "$1" || exit 2
find engine platform \( -name '*.cpp' -o -name '*.h' \) -print | sort | xargs awk '
    FNR == 1 { before = last = "" }
    /^[ \t]*\/\// { next }
    /catch[ \t]*\([ \t]*\.\.\.[ \t]*\)/ {
        if (before !~ /catch \(const ThreadEnd &\)/ || last !~ /^[ \t]*throw;/) {
            print FILENAME ":" FNR ": " $0
            bad = 1
        }
    }
    { before = last; last = $0 }
    END { exit bad }'
