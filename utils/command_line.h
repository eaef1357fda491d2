// command_line.h - what every program's command line shares: --help and -h, option
// values given alone or after '=', and the usage on help or a bad line.
#ifndef UTILS_COMMAND_LINE_H
#define UTILS_COMMAND_LINE_H

// What a parse of the command line found.
enum CommandLine {
    COMMAND_LINE_USABLE, // the run can start
    COMMAND_LINE_HELP,   // --help or -h: print the usage on standard output, status 0
    COMMAND_LINE_BAD     // reported: print the usage on standard error, status 2
};

// 1 for --help and -h.
int isHelpOption(const char* argument);

// 1 when argv[*i] is option, alone or as "option=value". The value is the text
// after '=' or the next argument (*i then moves past it; null when there is
// none) and goes to *value. 0, nothing changed, for any other argument.
int takeOptionValue(int argc, char** argv, int* i, const char* option, const char** value);

// Prints usage for COMMAND_LINE_HELP or COMMAND_LINE_BAD as described there and
// returns the exit status.
int endWithUsage(CommandLine parsed, const char* usage);

#endif
