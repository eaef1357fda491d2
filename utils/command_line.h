// command_line.h - one table of options per program, from which its parsing,
// --help and -h, the --option=value form, its errors and its usage text come.
//
// A program describes its command line once: its name, its positional
// arguments, a paragraph on what it does, and one OptionRow per option, each
// pointing at the field the option sets. parseCommandLine fills those fields
// and the positional arguments, or fails with one Status that names the
// option and what is wrong. The program prints that Status with
// failWithUsage, or the help with showUsage; no other routine here prints.
//
// Every program reads its command line the same way: options may stand
// anywhere, as "--name value" or "--name=value"; an argument that begins
// with "--", or with '-' and a letter, is an option, so "-5" stays a
// positional argument; -h and --help show the usage.
#ifndef UTILS_COMMAND_LINE_H
#define UTILS_COMMAND_LINE_H

#include "utils/status.h"

#include <cstdint>
#include <string>
#include <vector>

// The largest frame number an option takes: far enough below the int range
// that a frame plus any gap or offset of the programs still fits.
constexpr int32_t MAX_FRAME_NUMBER = 99999999;

// What an option's value is.
enum class OptionKind {
    flag,        // no value: sets *flag to flagValue
    wholeNumber, // *whole, from minimum to maximum
    number,      // *number, finite, from low to high (low itself left out when lowExcluded)
    text,        // *text, the argument itself
    custom,      // take(name, value, target) reads it
};

// Reads the value of a custom option into target; fails with a message that
// names the option and what the value should be.
typedef Status (*OptionTaker)(const char* name, const char* value, void* target);

// One option of a program's table. Made by the routines below; the pointer
// of its kind is the field the option sets, and must outlive the parse.
struct OptionRow {
    const char* name;            // "--first"
    const char* alias = nullptr; // a short form such as "-i", or null
    const char* valueName = "";  // what the usage calls the value, "A"; "" for a flag
    const char* help = "";       // the usage's line; '\n' starts a continuation line
    const char* group = nullptr; // options of one group exclude each other; null: none
    OptionKind kind = OptionKind::flag;
    int* flag = nullptr;
    int flagValue = 1;
    int32_t* whole = nullptr;
    int32_t minimum = 0, maximum = 0;
    double* number = nullptr;
    double low = 0, high = 0;
    bool lowExcluded = false;
    const char** text = nullptr;
    OptionTaker take = nullptr;
    void* target = nullptr;
    const char* noun = "a value"; // what "needs ..." says a missing value should be
};

OptionRow flagOption(const char* name, int* flag, const char* help, int flagValue = 1);
OptionRow wholeNumberOption(const char* name, const char* valueName, int32_t minimum,
                            int32_t maximum, int32_t* whole, const char* help);
// A frame number, 0 to MAX_FRAME_NUMBER.
OptionRow frameOption(const char* name, const char* valueName, int32_t* frame, const char* help);
// A frame offset, -MAX_FRAME_NUMBER to MAX_FRAME_NUMBER.
OptionRow frameOffsetOption(const char* name, int32_t* offset, const char* help);
// Any finite number from low to high; low itself is left out when lowExcluded.
OptionRow numberOption(const char* name, const char* valueName, double low, double high,
                       bool lowExcluded, double* number, const char* help);
OptionRow textOption(const char* name, const char* valueName, const char** text, const char* help);
OptionRow customOption(const char* name, const char* valueName, const char* noun, OptionTaker take,
                       void* target, const char* help);

// The same row with a short form.
OptionRow withAlias(OptionRow row, const char* alias);
// The same row in a group of options that exclude each other.
OptionRow inGroup(OptionRow row, const char* group);

// A program's command line: what its usage shows and what the parse accepts.
struct CommandLineTable {
    const char* program;
    std::vector<const char*> positionals; // names such as "DIR", in order
    int32_t requiredPositionals;          // fewer is an error
    bool extraPositionalsIgnored;         // false: more than positionals is an error
    const char* description;              // lines of the usage below the synopsis
    std::vector<OptionRow> options;
};

// What a parse found beyond the fields it set.
struct ParsedCommandLine {
    bool help = false;                    // -h or --help: nothing else was read
    std::vector<const char*> positionals; // in order, ignored ones included
    std::vector<bool> given;              // per row of the table: the option was given

    // Whether the option of that name was given.
    bool wasGiven(const CommandLineTable& commandLine, const char* name) const;
};

// Reads argv[1] to argv[argc - 1] against the table: sets the fields of the
// options given and fills parsed. Fails with StatusCode::invalidArgument on
// an unknown option, a missing or bad value, two options of one group or too
// many positional arguments, and with StatusCode::missing on too few; the
// fields already set then stay set.
Status parseCommandLine(const CommandLineTable& commandLine, int argc, char** argv,
                        ParsedCommandLine* parsed);

// The usage text: synopsis, description and one line per option.
std::string usageText(const CommandLineTable& commandLine);

// Prints the usage on standard output and returns EXIT_STATUS_SUCCESS.
int showUsage(const CommandLineTable& commandLine);

// Prints "program: message" and then the usage on standard error and returns
// EXIT_STATUS_USAGE.
int failWithUsage(const CommandLineTable& commandLine, const Status& status);

#endif
