// command_line.cpp - a program's command line read against its table of options, and its usage.
#include "utils/command_line.h"

#include "utils/command_line.h"
#include "utils/console.h"
#include "utils/conversion.h"
#include "utils/exit_status.h"
#include "utils/status.h"

#include <cctype>
#include <cfloat>
#include <cstdio>
#include <cstring>

namespace {

// Turns one table of option rows into both a parser and a usage text. The parse walks argv once,
// sets positional arguments aside and hands each option to the row that bears its name, which
// checks the value and writes it through the row's pointer; the positionals are counted only after
// the walk. The first failure ends the parse and travels back as a Status. The usage text comes
// from the same rows, with a wrapped synopsis and the help aligned in a column.
constexpr size_t USAGE_WIDTH = 80;
constexpr size_t LABEL_COLUMN_LIMIT = 22; // longer labels push their help to the right
const char* const HELP_NAME = "--help";
const char* const HELP_ALIAS = "-h";

Status usageError(const std::string& message) {
    return Status(StatusCode::invalidArgument, message);
}

std::string quoted(const char* text) {
    return std::string("\"") + text + "\"";
}

// An option: "--name..." or '-' and a letter; "-", "-5" and "-.5" are positional.
bool isOptionArgument(const char* argument) {
    if (argument[0] != '-') return false;
    // A lone "-" has its terminator here and so fails both tests. The cast matters because isalpha
    // is undefined for negative char values.
    return argument[1] == '-' || isalpha((unsigned char)argument[1]);
}

bool namesRow(const OptionRow& row, const std::string& name) {
    return name == row.name || (row.alias && name == row.alias);
}

std::string numberRange(const OptionRow& row) {
    // Both bounds must be the extremes of double for the range to go unmentioned.
    if (row.low == -DBL_MAX && row.high == DBL_MAX) return "a number";
    // With %g even -1.79769e+308 takes 13 characters, so the longer wording needs at most 54 and
    // fits.
    char range[USAGE_WIDTH];
    if (row.lowExcluded)
        snprintf(range, sizeof range, "a number above %g and at most %g", row.low, row.high);
    else
        snprintf(range, sizeof range, "a number from %g to %g", row.low, row.high);
    return range;
}

Status takeWholeNumber(const OptionRow& row, const char* value) {
    // The row's limits are 32-bit, so a value within them survives the narrowing cast below.
    int64_t read = 0;
    if (parseInteger(value, row.minimum, row.maximum, &read)) {
        *row.whole = (int32_t)read;
        return Status::success();
    }
    return usageError(std::string(row.name) + " takes a whole number from " +
                      std::to_string(row.minimum) + " to " + std::to_string(row.maximum) +
                      ", not " + quoted(value));
}

Status takeNumber(const OptionRow& row, const char* value) {
    double read = 0;
    // parseNumber is told only the two bounds, so an excluded low end is turned away here: with
    // low 0, a value read as 0 is refused.
    bool inRange =
        parseNumber(value, row.low, row.high, &read) && !(row.lowExcluded && read == row.low);
    if (inRange) {
        *row.number = read;
        return Status::success();
    }
    return usageError(std::string(row.name) + " takes " + numberRange(row) + ", not " +
                      quoted(value));
}

// Writes through the pointer that belongs to the row's kind without testing it for null, so kind
// and pointer must agree, as the row builders see to.
Status takeValue(const OptionRow& row, const char* value) {
    switch (row.kind) {
    case OptionKind::wholeNumber:
        return takeWholeNumber(row, value);
    case OptionKind::number:
        return takeNumber(row, value);
    // Stores a pointer into argv, not a copy; for "--name=value" it points just past the '='.
    case OptionKind::text:
        *row.text = value;
        return Status::success();
    case OptionKind::custom:
        return row.take(row.name, value, row.target);
    case OptionKind::flag:
        break;
    }
    *row.flag = row.flagValue;
    return Status::success();
}

// The row given before in row's group, or -1.
int32_t earlierOfGroup(const CommandLineTable& commandLine, const ParsedCommandLine& parsed,
                       size_t row) {
    const char* group = commandLine.options[row].group;
    if (!group) return -1;
    // The row itself is skipped, so repeating one option is no conflict. Groups match by their
    // text, not by pointer.
    for (size_t other = 0; other < commandLine.options.size(); other++)
        if (other != row && parsed.given[other] && commandLine.options[other].group &&
            strcmp(commandLine.options[other].group, group) == 0)
            return (int32_t)other;
    return -1;
}

// "--a, --b and --c": every option of the group.
std::string groupNames(const CommandLineTable& commandLine, const char* group) {
    std::vector<const char*> names;
    for (const OptionRow& row : commandLine.options)
        if (row.group && strcmp(row.group, group) == 0) names.push_back(row.name);
    std::string text;
    // The separator goes before each name, and k == 0 is tested first so that a single name gets
    // none.
    for (size_t k = 0; k < names.size(); k++)
        text += std::string(k == 0 ? "" : k + 1 == names.size() ? " and " : ", ") + names[k];
    return text;
}

// Takes the option at argv[*i] (and its value, moving *i past it).
Status takeOption(const CommandLineTable& commandLine, int argc, char** argv, int* i,
                  ParsedCommandLine* parsed) {
    const char* argument = argv[*i];
    // Only the double-dash form is split, at its first '=': "--out=a=b" gives the name "--out" and
    // the value "a=b", while "-i=5" is looked up whole.
    const char* equals = argument[1] == '-' ? strchr(argument, '=') : nullptr;
    std::string name = equals ? std::string(argument, (size_t)(equals - argument)) : argument;
    for (size_t r = 0; r < commandLine.options.size(); r++) {
        const OptionRow& row = commandLine.options[r];
        if (!namesRow(row, name)) continue;
        const char* value = equals ? equals + 1 : nullptr;
        if (row.kind == OptionKind::flag && value) return usageError(name + " takes no value");
        // The next argument is taken as the value whatever it looks like, even another option's
        // name. Moving *i on keeps the caller's loop from reading it a second time.
        if (row.kind != OptionKind::flag && !value) {
            if (*i + 1 >= argc) return usageError(name + " needs " + row.noun);
            value = argv[++*i];
        }
        parsed->given[r] = true;
        // Checked before takeValue, so the second option of a group fails without overwriting any
        // field.
        int32_t earlier = earlierOfGroup(commandLine, *parsed, r);
        if (earlier >= 0) return usageError("choose one of " + groupNames(commandLine, row.group));
        return takeValue(row, value);
    }
    return usageError("unknown option " + name);
}

Status checkPositionals(const CommandLineTable& commandLine, const ParsedCommandLine& parsed) {
    size_t count = parsed.positionals.size();
    // count is also the index of the first one absent: with two required and one given,
    // positionals[1] is named. The table must therefore name at least as many positionals as it
    // requires.
    if (count < (size_t)commandLine.requiredPositionals)
        return Status(StatusCode::missing,
                      std::string(commandLine.positionals[count]) + " is missing");
    if (commandLine.extraPositionalsIgnored || count <= commandLine.positionals.size())
        return Status::success();
    std::string names;
    for (const char* positional : commandLine.positionals)
        names += std::string(names.empty() ? "" : " ") + positional;
    // More positionals were given than the table names, so this index exists and is the first
    // surplus one.
    return usageError(quoted(parsed.positionals[commandLine.positionals.size()]) +
                      " is one argument too many (the arguments are " + names + ")");
}

// ---- Usage text ---------------------------------------------------------------------

// "--name V" or "--name | -i" as the synopsis shows it.
std::string synopsisItem(const OptionRow& row) {
    std::string item = row.name;
    if (row.kind != OptionKind::flag) item += std::string(" ") + row.valueName;
    if (row.alias) item += std::string(" | ") + row.alias;
    return item;
}

// The bracketed items, the options of a group in one bracket.
std::vector<std::string> synopsisItems(const CommandLineTable& commandLine) {
    std::vector<std::string> items;
    for (size_t r = 0; r < commandLine.options.size(); r++) {
        const OptionRow& row = commandLine.options[r];
        // Only neighbouring rows are joined, so the options of a group must stand together in the
        // table to share a bracket.
        bool joined = r > 0 && row.group && commandLine.options[r - 1].group &&
                      strcmp(row.group, commandLine.options[r - 1].group) == 0;
        // Inserts before the closing bracket: "[--a]" becomes "[--a | --b]".
        if (joined)
            items.back().insert(items.back().size() - 1, " | " + synopsisItem(row));
        else
            items.push_back("[" + synopsisItem(row) + "]");
    }
    return items;
}

std::string synopsis(const CommandLineTable& commandLine) {
    std::string line = std::string("usage: ") + commandLine.program;
    for (size_t k = 0; k < commandLine.positionals.size(); k++) {
        bool optional = k >= (size_t)commandLine.requiredPositionals;
        line += optional ? std::string(" [") + commandLine.positionals[k] + "]"
                         : std::string(" ") + commandLine.positionals[k];
    }
    std::string text;
    // Continuation lines start under the first item after the program's name: a five-letter name
    // gives 7 + 5 + 1 = 13 spaces.
    const std::string indent(strlen("usage: ") + strlen(commandLine.program) + 1, ' ');
    for (const std::string& item : synopsisItems(commandLine)) {
        // The 1 is the space before the item: a line of 70 takes an item of 9 to reach 80, and one
        // of 10 wraps. An item is never split, so a very long one can still pass the width.
        if (line.size() + 1 + item.size() > USAGE_WIDTH) {
            text += line + "\n";
            line = indent + item;
        } else {
            line += " " + item;
        }
    }
    return text + line + "\n";
}

// usageText measures this text to set the help column and then prints the same text, so the two
// agree.
std::string label(const OptionRow& row) {
    std::string text = row.name;
    if (row.kind != OptionKind::flag) text += std::string(" ") + row.valueName;
    if (row.alias) text += std::string(", ") + row.alias;
    return text;
}

// "  LABEL  help", its continuation lines under the help.
std::string optionLines(const std::string& labelText, const char* help, size_t column) {
    std::string text = "  " + labelText;
    // A label that reaches the column still gets one space, so it never runs into its help.
    text += std::string(labelText.size() < column ? column - labelText.size() : 1, ' ');
    for (const char* c = help; *c; c++) {
        text += *c;
        // The extra 2 matches the two spaces that open the first line.
        if (*c == '\n') text += std::string(column + 2, ' ');
    }
    return text + "\n";
}

} // namespace

namespace {

// Sets what all kinds share. The kind's own pointer keeps its null default until the calling
// builder fills it, so a row fresh from here is not ready for a parse.
OptionRow rowOf(OptionKind kind, const char* name, const char* valueName, const char* noun,
                const char* help) {
    OptionRow row;
    row.kind = kind;
    row.name = name;
    row.valueName = valueName;
    row.noun = noun;
    row.help = help;
    return row;
}

} // namespace

OptionRow flagOption(const char* name, int* flag, const char* help, int flagValue) {
    OptionRow row = rowOf(OptionKind::flag, name, "", "", help);
    row.flag = flag;
    // Flags may share one int with different values, the last one given deciding; with none given
    // the field keeps what the caller put there.
    row.flagValue = flagValue;
    return row;
}

OptionRow wholeNumberOption(const char* name, const char* valueName, int32_t minimum,
                            int32_t maximum, int32_t* whole, const char* help) {
    OptionRow row = rowOf(OptionKind::wholeNumber, name, valueName, "a whole number", help);
    row.whole = whole;
    row.minimum = minimum;
    row.maximum = maximum;
    return row;
}

OptionRow frameOption(const char* name, const char* valueName, int32_t* frame, const char* help) {
    return wholeNumberOption(name, valueName, 0, MAX_FRAME_NUMBER, frame, help);
}

OptionRow frameOffsetOption(const char* name, int32_t* offset, const char* help) {
    // A negative offset can follow the name as a separate argument, because takeOption does not
    // test a value for a leading dash.
    return wholeNumberOption(name, "K", -MAX_FRAME_NUMBER, MAX_FRAME_NUMBER, offset, help);
}

OptionRow numberOption(const char* name, const char* valueName, double low, double high,
                       bool lowExcluded, double* number, const char* help) {
    OptionRow row = rowOf(OptionKind::number, name, valueName, "a number", help);
    row.number = number;
    row.low = low;
    row.high = high;
    row.lowExcluded = lowExcluded;
    return row;
}

OptionRow textOption(const char* name, const char* valueName, const char** text, const char* help) {
    OptionRow row = rowOf(OptionKind::text, name, valueName, "a value", help);
    row.text = text;
    return row;
}

OptionRow customOption(const char* name, const char* valueName, const char* noun, OptionTaker take,
                       void* target, const char* help) {
    OptionRow row = rowOf(OptionKind::custom, name, valueName, noun, help);
    row.take = take;
    row.target = target;
    return row;
}

// Takes and returns the row by value, so it can wrap a builder's call, or inGroup's, right inside
// a table.
OptionRow withAlias(OptionRow row, const char* alias) {
    row.alias = alias;
    return row;
}

OptionRow inGroup(OptionRow row, const char* group) {
    row.group = group;
    return row;
}

bool ParsedCommandLine::wasGiven(const CommandLineTable& commandLine, const char* name) const {
    // The second bound covers a ParsedCommandLine that no parse has filled, whose given is empty.
    // Only the full name is compared, so asking by alias finds nothing.
    for (size_t r = 0; r < commandLine.options.size() && r < given.size(); r++)
        if (given[r] && strcmp(commandLine.options[r].name, name) == 0) return true;
    return false;
}

Status parseCommandLine(const CommandLineTable& commandLine, int argc, char** argv,
                        ParsedCommandLine* parsed) {
    *parsed = ParsedCommandLine{};
    // Sized before the walk, since takeOption indexes given by row.
    parsed->given.assign(commandLine.options.size(), false);
    for (int i = 1; i < argc; i++) {
        const char* argument = argv[i];
        // Seen only where the walk arrives at it: a bad option earlier on the line fails first,
        // and a "-h" standing as another option's value is taken as that value. Returning here
        // also skips the check on positionals, so help needs none.
        if (strcmp(argument, HELP_NAME) == 0 || strcmp(argument, HELP_ALIAS) == 0) {
            parsed->help = true;
            return Status::success();
        }
        if (!isOptionArgument(argument)) {
            parsed->positionals.push_back(argument);
            continue;
        }
        Status taken = takeOption(commandLine, argc, argv, &i, parsed);
        if (!taken.ok()) return taken;
    }
    return checkPositionals(commandLine, *parsed);
}

std::string usageText(const CommandLineTable& commandLine) {
    // The help line is not a row of the table, so its label sets the least column, 10 + 2 = 12.
    size_t column = strlen("-h, --help") + 2;
    for (const OptionRow& row : commandLine.options) {
        size_t width = label(row).size() + 2;
        // A label of 20 characters has width 22 and can still set the column; one of 21 is passed
        // over, so that it does not push every other help text to the right.
        if (width > column && width <= LABEL_COLUMN_LIMIT) column = width;
    }
    // The synopsis ends in a newline but none is added after the description, which must bring its
    // own.
    std::string text = synopsis(commandLine) + commandLine.description;
    for (const OptionRow& row : commandLine.options)
        text += optionLines(label(row), row.help, column);
    text += optionLines("-h, --help", "show this text", column);
    return text + "  Options may stand anywhere and also take the form --option=value.\n";
}

int showUsage(const CommandLineTable& commandLine) {
    fputs(usageText(commandLine).c_str(), stdout);
    return EXIT_STATUS_SUCCESS;
}

int failWithUsage(const CommandLineTable& commandLine, const Status& status) {
    // The message can quote the command line, so it is passed to "%s" and not as the format, where
    // a '%' in it would be read as a conversion.
    reportLine(commandLine.program, "%s", status.message().c_str());
    fputs(usageText(commandLine).c_str(), stderr);
    return EXIT_STATUS_USAGE;
}
