// random.cpp - the process-wide 15-bit linear congruential generator.
#include "utils/utils.h"

static const uint32_t RANDOM_MULTIPLIER = 214013u;
static const uint32_t RANDOM_INCREMENT = 2531011u;

static uint32_t randomState = 1u;

void seedRandom(uint32_t seed) {
    randomState = seed;
}

int32_t drawRandom(void) {
    // Unsigned arithmetic wraps modulo 2^32, which is the generator's modulus.
    randomState = randomState * RANDOM_MULTIPLIER + RANDOM_INCREMENT;
    return (int32_t)((randomState >> 16) & RANDOM_MAX);
}
