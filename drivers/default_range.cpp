// default_range.cpp - the frames and offset a program takes when its command line names none.
#include "drivers/options.h"

#include "files/files.h"
#include "utils/command_line.h"
#include "utils/console.h"
#include "utils/status.h"

int takeDefaultRange(const CommandLineTable& commandLine, const ParsedCommandLine& parsed,
                     const char* prefix, const char* className, FrameRange range) {
    bool firstGiven = parsed.wasGiven(commandLine, "--first");
    bool lastGiven = parsed.wasGiven(commandLine, "--last");
    bool offsetGiven = !range.motOffset || parsed.wasGiven(commandLine, "--mot-offset");
    if (firstGiven && lastGiven && offsetGiven) return 1;
    SequenceRange found = {};
    Status status = findSequenceRange(prefix, className, &found);
    if (!status.ok()) {
        reportLine(commandLine.program, "%s", status.message().c_str());
        return 0;
    }
    if (!firstGiven) *range.first = found.first;
    if (!lastGiven) *range.last = found.last;
    if (!offsetGiven) *range.motOffset = found.motOffset;
    return 1;
}
