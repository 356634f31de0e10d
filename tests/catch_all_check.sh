#!/bin/sh
# Every catch-all of engine/ and platform/ under the folder $1 lets a thread's end pass
# (platform/ThreadEnd.h): either the two lines before it are `} catch (const ThreadEnd &) {` and
# `throw;`, or its block ends in `throw;`, passing on whatever it caught after its clean-up (a
# thread's end included, which then gets the clean-up too). Prints each catch-all that does
# neither, and fails when there is one.
cd "$1" || exit 2
find engine platform \( -name '*.cpp' -o -name '*.h' \) -print | sort | xargs awk '
    function report() { print FILENAME ":" openedAt ": " opened; bad = 1; pending = 0 }
    FNR == 1 { if (pending) report(); before = last = ""; pending = 0 }
    /^[ \t]*\/\// { next }
    pending && index($0, indent "}") == 1 {
        if (lastStatement !~ /^[ \t]*throw;[ \t]*$/)
            report()
        pending = 0
    }
    pending && $0 ~ /[^ \t]/ { lastStatement = $0 }
    /catch[ \t]*\([ \t]*\.\.\.[ \t]*\)/ {
        if (before !~ /catch \(const ThreadEnd &\)/ || last !~ /^[ \t]*throw;/) {
            match($0, /^[ \t]*/)
            indent = substr($0, 1, RLENGTH)
            pending = 1; opened = $0; openedAt = FNR; lastStatement = ""
        }
    }
    { before = last; last = $0 }
    END { if (pending) report(); exit bad }'
