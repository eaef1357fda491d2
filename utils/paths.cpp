// paths.cpp - taking paths apart: slashes, file names, extensions, directories.
#include "utils/paths.h"

#include "utils/format.h"

#include <cstring>

static char nameBuffer[NAME_BUFFER_SIZE];
static char pathBuffer[PATH_BUFFER_SIZE];
static char extensionBuffer[EXTENSION_BUFFER_SIZE];

static const size_t UNBOUNDED = (size_t)-1;

// Copies length characters of source and a terminator into destination, cut
// so that at most capacity characters are written in all. Source and
// destination may overlap. Returns destination.
static char* copyText(char* destination, size_t capacity, const char* source, size_t length) {
    if (length > capacity - 1) length = capacity - 1;
    memmove(destination, source, length);
    destination[length] = '\0';
    return destination;
}

// Copies the result into the caller's destination, whose size the routines
// cannot know, or, when there is none, into the module buffer, cut to fit it.
static char* copyResult(char* destination, char* buffer, size_t bufferSize, const char* source,
                        size_t length) {
    if (!destination) return copyText(buffer, bufferSize, source, length);
    return copyText(destination, UNBOUNDED, source, length);
}

char* toForwardSlashes(const char* source, char* destination) {
    char* result = copyResult(destination, textBuffer, TEXT_BUFFER_SIZE, source, strlen(source));
    for (char* c = result; *c; c++)
        if (*c == '\\') *c = '/';
    return result;
}

// The text after the last '/', or after the last '\' when there is no '/'.
static const char* fileNameOf(const char* path) {
    const char* separator = strrchr(path, '/');
    if (!separator) separator = strrchr(path, '\\');
    return separator ? separator + 1 : path;
}

char* baseName(const char* path, char* destination) {
    const char* name = fileNameOf(path);
    const char* dot = strrchr(name, '.');
    size_t length = dot ? (size_t)(dot - name) : strlen(name);
    return copyResult(destination, nameBuffer, NAME_BUFFER_SIZE, name, length);
}

char* fileExtension(const char* path, char* destination) {
    const char* dot = strrchr(path, '.');
    const char* extension = dot ? dot + 1 : "";
    return copyResult(destination, extensionBuffer, EXTENSION_BUFFER_SIZE, extension,
                      strlen(extension));
}

char* directoryPart(const char* path, char* destination) {
    // The working copy lies in textBuffer, cut there when the path is longer.
    const char* workingCopy = toForwardSlashes(path, nullptr);
    const char* slash = strrchr(workingCopy, '/');
    size_t length = slash ? (size_t)(slash - workingCopy) + 1 : 0;
    return copyResult(destination, pathBuffer, PATH_BUFFER_SIZE, workingCopy, length);
}

char* replaceExtension(const char* path, const char* extension, char* destination) {
    char* result = destination ? destination : pathBuffer;
    // Copy before clearing, so that a path already in the destination survives.
    size_t length = strlen(copyText(result, PATH_BUFFER_SIZE, path, strlen(path)));
    memset(result + length, 0, PATH_BUFFER_SIZE - length);
    const char* dot = strrchr(result, '.');
    size_t extensionStart = dot ? (size_t)(dot - result) + 1 : length + 1;
    if (extensionStart >= PATH_BUFFER_SIZE) return result;
    if (!dot) result[length] = '.';
    copyText(result + extensionStart, PATH_BUFFER_SIZE - extensionStart, extension,
             strlen(extension));
    return result;
}
