// paths.h - taking paths apart: slashes, file names, extensions, directories.
//
// Each routine writes into the caller's destination, or into a module-level
// buffer when it is null, under the rules of utils/format.h.
#ifndef UTILS_PATHS_H
#define UTILS_PATHS_H

#include "utils/format.h"

// Copies source into destination (textBuffer when null), every backslash
// turned into a forward slash; source and destination may be the same.
char* toForwardSlashes(const char* source, char* destination);

// The file name without directory and extension, into destination
// (nameBuffer when null): text after the last '/' (or, when there is none, the
// last '\'), cut at its last dot.
char* baseName(const char* path, char* destination);

// The text after the last dot of the path, directory names included, or the
// empty string; into destination (extensionBuffer when null).
char* fileExtension(const char* path, char* destination);

// The directory with its trailing separator, in forward slashes, or the empty
// string, into destination (pathBuffer when null). Always overwrites
// textBuffer with its working copy; a longer path is taken as cut there.
char* directoryPart(const char* path, char* destination);

// The path with the text after its last dot replaced by extension (a dot and
// the extension appended when there is none), into destination (pathBuffer
// when null). A caller's destination must hold PATH_BUFFER_SIZE characters;
// all of them are written, zeros after the result. The path may lie in the
// destination.
char* replaceExtension(const char* path, const char* extension, char* destination);

#endif
