// command_line.cpp - what every program's command line shares: --help, option values, usage.
#include "utils/command_line.h"
#include "utils/exit_status.h"

#include <cstdio>
#include <cstring>

int isHelpOption(const char* argument) {
    return strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0;
}

int takeOptionValue(int argc, char** argv, int* i, const char* option, const char** value) {
    const char* argument = argv[*i];
    size_t length = strlen(option);
    if (strncmp(argument, option, length) != 0) return 0;
    if (argument[length] == '=') {
        *value = argument + length + 1;
        return 1;
    }
    if (argument[length] != '\0') return 0;
    *value = *i + 1 < argc ? argv[++*i] : nullptr;
    return 1;
}

int endWithUsage(CommandLine parsed, const char* usage) {
    if (parsed == COMMAND_LINE_HELP) {
        fputs(usage, stdout);
        return EXIT_STATUS_SUCCESS;
    }
    fputs(usage, stderr);
    return EXIT_STATUS_USAGE;
}
