// random.h - the process-wide pseudo-random generator and the same generator on
// a state the caller owns.
#ifndef UTILS_RANDOM_H
#define UTILS_RANDOM_H

#include <cstdint>

// A 15-bit linear congruential generator: state = state * 214013 + 2531011
// (mod 2^32), each draw (state >> 16) & 0x7FFF. The same seed gives the same
// draws on every platform. The state starts at 1, as an unseeded C library's.

constexpr int32_t RANDOM_MAX = 32767;

// Sets the generator's state to seed.
void seedRandom(uint32_t seed);

// Advances the generator and returns its next draw, 0 to RANDOM_MAX.
int32_t drawRandom(void);

// The same generator on a state the caller owns (a generator of one call or
// one thread): advances *state and returns its next draw. A state set to seed
// gives the draws that drawRandom gives after seedRandom(seed).
int32_t drawRandomFrom(uint32_t* state);

#endif
