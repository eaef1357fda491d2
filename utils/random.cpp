// random.cpp - the 15-bit linear congruential generator: process-wide and on a caller's state.
#include "utils/random.h"

static const uint32_t RANDOM_MULTIPLIER = 214013u;
static const uint32_t RANDOM_INCREMENT = 2531011u;

static uint32_t randomState = 1u;

void seedRandom(uint32_t seed) {
    randomState = seed;
}

int32_t drawRandomFrom(uint32_t* state) {
    // Unsigned arithmetic wraps modulo 2^32, which is the generator's modulus.
    *state = *state * RANDOM_MULTIPLIER + RANDOM_INCREMENT;
    return (int32_t)((*state >> 16) & RANDOM_MAX);
}

int32_t drawRandom(void) {
    return drawRandomFrom(&randomState);
}
