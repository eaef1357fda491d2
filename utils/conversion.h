// conversion.h - the project's one double-to-int conversion and its parsing of
// whole and decimal numbers.
#ifndef UTILS_CONVERSION_H
#define UTILS_CONVERSION_H

#include <cstdint>

// The double's integer part, the fraction dropped toward zero, as a signed
// 32-bit integer; values beyond the int range saturate and not-a-number gives
// 0. The one double-to-int conversion of the project.
int32_t truncateToInt(double value);

// Reads the whole text as a decimal integer (an optional sign, digits, nothing
// else) from minimum to maximum into *value. Returns 1; 0 for a null, empty,
// partly numeric or out-of-range text, *value then untouched.
int parseInteger(const char* text, int64_t minimum, int64_t maximum, int64_t* value);

// Reads the whole text as a decimal number (an optional sign, digits, a
// fraction or exponent, nothing else) from minimum to maximum into *value.
// Returns 1; 0 for a null, empty, partly numeric or out-of-range text, *value
// then untouched.
int parseNumber(const char* text, double minimum, double maximum, double* value);

#endif
