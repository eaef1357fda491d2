// conversion.cpp - the project's one double-to-int conversion and its number parsing.
#include "utils/conversion.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

int32_t truncateToInt(double value) {
    if (std::isnan(value)) return 0;
    // Compare before converting: a cast of an out-of-range double is undefined.
    if (value >= 2147483648.0) return INT32_MAX;
    if (value <= -2147483649.0) return INT32_MIN;
    return (int32_t)value;
}

static int isSignOrDigit(char c) {
    return c == '-' || c == '+' || (c >= '0' && c <= '9');
}

int parseInteger(const char* text, int64_t minimum, int64_t maximum, int64_t* value) {
    // strtoll would skip leading white space, which a whole-text number must not have.
    if (!text || !isSignOrDigit(text[0])) return 0;
    char* end = nullptr;
    errno = 0;
    long long parsed = strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0') return 0;
    if (parsed < minimum || parsed > maximum) return 0;
    *value = (int64_t)parsed;
    return 1;
}

int parseNumber(const char* text, double minimum, double maximum, double* value) {
    if (!text || !(isSignOrDigit(text[0]) || text[0] == '.')) return 0;
    char* end = nullptr;
    double parsed = strtod(text, &end);
    if (end == text || *end != '\0') return 0;
    // Written so that not-a-number fails too.
    if (!(parsed >= minimum && parsed <= maximum)) return 0;
    *value = parsed;
    return 1;
}
