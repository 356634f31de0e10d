/* The plain functions from C: N times SheltraCell + SheltraPutValueLong on an open page of the
 * template, then N bare getter calls. Prints "c cells=<calls/s> getter=<calls/s>".
 * flat_calls_c TEMPLATE N */
#define _POSIX_C_SOURCE 200809L
#include "engine/flat/sheltra_flat.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double Now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char **argv)
{
    SHELTRA_HANDLE h = NULL;
    long i, n = argc > 2 ? atol(argv[2]) : 100000;
    double start, cells, getter;
    long sum = 0;
    if (argc < 2)
        return 2;
    SheltraCreate(0, &h);
    SheltraPutFileName(h, argv[1]);
    if (!SheltraStartFile(h) || !SheltraPageBegin(h, "\x91\xe4\x92\xa0", "1")) {
        fprintf(stderr, "no page: error %d\n", SheltraGetErrorNo(h));
        return 1;
    }
    start = Now();
    for (i = 0; i < n; ++i) {
        SheltraCell(h, "E5", 0, 0);
        SheltraPutValueLong(h, (int32_t)i);
    }
    cells = Now() - start;
    start = Now();
    for (i = 0; i < n; ++i)
        sum += SheltraOptionGetViewPage(h);
    getter = Now() - start;
    SheltraPageEnd(h);
    SheltraRelease(h);
    printf("c cells=%.0f getter=%.0f check=%ld\n", 2.0 * (double)n / cells, (double)n / getter, sum);
    return 0;
}
