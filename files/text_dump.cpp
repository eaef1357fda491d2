// text_dump.cpp - writing evenly spaced values to a readable text file.
#include "files/files.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

double readDoubleAt(const void* element) {
    // A copy, not a dereference: a field of a packed record may be unaligned.
    double value;
    memcpy(&value, element, sizeof value);
    return value;
}

int dumpValuesText(const char* path, const void* first, int count, int stride, ValueReader reader) {
    if (!reader) reader = readDoubleAt;
    FILE* file = fopen(path, "w+");
    if (!file) return 0;
    fprintf(file, "size: %d\n", count);
    const char* elements = (const char*)first;
    // Each position from the first, so that no pointer steps past the last.
    for (int i = 0; i < count; i++)
        fprintf(file, "%lf\n", reader(elements + (ptrdiff_t)i * stride));
    // A full disk may show only when the buffered text is flushed.
    int failed = ferror(file);
    int closed = fclose(file) == 0;
    return !failed && closed ? 1 : 0;
}
