// arrays.h - growing dynamic arrays, zeroed blocks and exchanging two integers.
#ifndef UTILS_ARRAYS_H
#define UTILS_ARRAYS_H

#include <cstddef>
#include <cstdint>

// Grows the caller's block *array to twice capacity elements (1 when capacity
// is 0 or less) of elementSize bytes; contents survive. Returns the new
// capacity. On failure (no memory, an element size below 1, or a capacity or
// byte count that would overflow) it reports the source line and "unable to
// allocate memory" on standard error, releases the old block, stores null and
// returns 0.
int doubleArray(void** array, int capacity, int elementSize);

// As doubleArray, but silent, and on failure the old block stays where it
// was, contents and all: for a caller that can go on with what it had.
int growArray(void** array, int capacity, int elementSize);

// A zeroed malloc block of count elements of size bytes, at least one element,
// so that an empty array is no failure; free releases it. Null when memory
// runs out. The count is 64-bit so that an n x n matrix's fits.
void* allocateZeroed(int64_t count, size_t size);

// Exchanges the integers at a and b; both must point at an int (they may be
// the same one, which then keeps its value).
void swapInts(int* a, int* b);

#endif
