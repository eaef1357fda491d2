// arrays.cpp - growing dynamic arrays and exchanging integers.
#include "utils/utils.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

static const char* const GROWTH_ROUTINE_NAME = "doubleArray";

// Reports a failed growth at the given line, releases the block and stores
// null; returns the failure capacity 0.
static int failGrowth(void** array, int line) {
    fprintf(stderr, "In %s, %s function, line %d:\n", __FILE__, GROWTH_ROUTINE_NAME, line);
    warning("unable to allocate memory");
    free(*array);
    *array = nullptr;
    return 0;
}

int doubleArray(void** array, int capacity, int elementSize) {
    if (elementSize <= 0 || capacity > INT_MAX / 2) return failGrowth(array, __LINE__);
    int grownCapacity = capacity <= 0 ? 1 : 2 * capacity;
    if ((size_t)grownCapacity > SIZE_MAX / (size_t)elementSize) return failGrowth(array, __LINE__);
    void* grown = realloc(*array, (size_t)grownCapacity * (size_t)elementSize);
    if (!grown) return failGrowth(array, __LINE__);
    *array = grown;
    return grownCapacity;
}

void swapInts(int* a, int* b) {
    int kept = *a;
    *a = *b;
    *b = kept;
}
