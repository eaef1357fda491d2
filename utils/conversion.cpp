// conversion.cpp - the project's one double-to-int conversion.
#include "utils/utils.h"

#include <cmath>

int32_t truncateToInt(double value) {
    if (std::isnan(value)) return 0;
    // Compare before converting: a cast of an out-of-range double is undefined.
    if (value >= 2147483648.0) return INT32_MAX;
    if (value <= -2147483649.0) return INT32_MIN;
    return (int32_t)value;
}
