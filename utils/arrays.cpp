// arrays.cpp - growing dynamic arrays and zeroed blocks.
#include "utils/arrays.h"
#include "utils/console.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

// Heap helpers that grow a block by doubling it with realloc, plus zeroed allocation and an
// integer swap; the growth that frees the block on failure is built on the one that keeps it.
static const char* const GROWTH_ROUTINE_NAME = "doubleArray";

int growArray(void** array, int capacity, int elementSize) {
    // Past INT_MAX / 2 the doubling below would overflow int.
    if (elementSize <= 0 || capacity > INT_MAX / 2) return 0;
    int grownCapacity = capacity <= 0 ? 1 : 2 * capacity;
    if ((size_t)grownCapacity > SIZE_MAX / (size_t)elementSize) return 0;
    void* grown = realloc(*array, (size_t)grownCapacity * (size_t)elementSize);
    // A failed realloc leaves the old block valid, so *array is still the caller's.
    if (!grown) return 0;
    *array = grown;
    return grownCapacity;
}

int doubleArray(void** array, int capacity, int elementSize) {
    int grownCapacity = growArray(array, capacity, elementSize);
    if (grownCapacity > 0) return grownCapacity;
    fprintf(stderr, "In %s, %s function, line %d:\n", __FILE__, GROWTH_ROUTINE_NAME, __LINE__);
    warning("unable to allocate memory");
    free(*array);
    *array = nullptr;
    return 0;
}

void* allocateZeroed(int64_t count, size_t size) {
    return calloc((size_t)(count > 0 ? count : 1), size);
}

void swapInts(int* a, int* b) {
    int first = *a;
    *a = *b;
    *b = first;
}
