// format.cpp - formatString with the module's shared text buffer, and formName into a caller's.
#include "utils/format.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>

char textBuffer[TEXT_BUFFER_SIZE];

char* formatString(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(textBuffer, sizeof textBuffer, format, arguments);
    va_end(arguments);
    // vsnprintf returns the length the whole text needs without its terminator, so 1023 characters
    // fit and 1024 are already cut.
    if (length < 0 || length >= TEXT_BUFFER_SIZE) return nullptr;
    return textBuffer;
}

int formName(char* destination, int32_t size, const char* format, ...) {
    // A negative size would turn into a huge bound in the size_t cast, and size 0 has no room for
    // the terminator stored on failure.
    if (size < 1) return 0;
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(destination, (size_t)size, format, arguments);
    va_end(arguments);
    if (length >= 0 && length < size) return 1;
    destination[0] = '\0';
    return 0;
}
