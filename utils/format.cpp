// format.cpp - formatString and the module's shared text buffer.
#include "utils/utils.h"

#include <cstdarg>

char textBuffer[TEXT_BUFFER_SIZE];

char* formatString(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(textBuffer, sizeof textBuffer, format, arguments);
    va_end(arguments);
    if (length < 0 || length >= TEXT_BUFFER_SIZE) return nullptr;
    return textBuffer;
}
