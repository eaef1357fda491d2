// default_range.cpp - the frames and offset a program takes when its command line names none,
// and the directory's sequence description.
#include "drivers/options.h"

#include "files/files.h"
#include "utils/command_line.h"
#include "utils/console.h"
#include "utils/format.h"
#include "utils/status.h"

// Fills only the range values the command line left open, from one search of the directory's
// files, and separately reads the optional sequence description. Both functions return 1 to go on
// and 0 once the error is reported.
int takeDefaultRange(const CommandLineTable& commandLine, const ParsedCommandLine& parsed,
                     const char* prefix, const char* className, FrameRange range) {
    bool firstGiven = parsed.wasGiven(commandLine, "--first");
    bool lastGiven = parsed.wasGiven(commandLine, "--last");
    // A null motOffset counts as given, so the option is not looked up and the pointer is never
    // written through below.
    bool offsetGiven = !range.motOffset || parsed.wasGiven(commandLine, "--mot-offset");
    if (firstGiven && lastGiven && offsetGiven) return 1;
    SequenceRange found = {};
    Status status = findSequenceRange(prefix, className, &found);
    if (!status.ok()) {
        reportLine(commandLine.program, "%s", status.message().c_str());
        return 0;
    }
    // With only --first 10 given, *range.first stays as it was and *range.last becomes found.last.
    if (!firstGiven) *range.first = found.first;
    if (!lastGiven) *range.last = found.last;
    if (!offsetGiven) *range.motOffset = found.motOffset;
    return 1;
}

int takeSequenceDescription(const char* program, const char* prefix, SequenceInfo* info,
                            bool* described) {
    *described = false;
    char path[PATH_BUFFER_SIZE];
    if (!formName(path, PATH_BUFFER_SIZE, SEQUENCE_INFO_PATTERN, prefix)) {
        reportLine(program, "the directory prefix %s is too long", prefix);
        return 0;
    }
    Status status = readSequenceInfo(path, info);
    // A missing description is no error: the result is 1 with *described still false, so callers
    // must test that flag before using *info.
    if (status.code() == StatusCode::missing) return 1;
    if (!status.ok()) {
        reportLine(program, "%s", status.message().c_str());
        return 0;
    }
    *described = true;
    return 1;
}
