// utils_test.cpp - tests of the utility module: formatting, the generator,
// conversion, console output, paths, arrays, timing and file status.
#include "utils/arrays.h"
#include "utils/command_line.h"
#include "utils/console.h"
#include "utils/conversion.h"
#include "utils/filesystem.h"
#include "utils/format.h"
#include "utils/paths.h"
#include "utils/random.h"
#include "utils/status.h"
#include "utils/timing.h"

#include "tests/support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Builds the erase run that the console tests put in front of their expected output: 5 characters
// for the spinner, 10 for the percentage and 64 for the message. The count must not be negative,
// as the cast to size_t would turn it into a huge length.
std::string backspaces(int count) {
    return std::string((size_t)count, '\b');
}

// ---- Formatting, generator, conversion ---------------------------------------

TEST(FormatString, FormatsIntoTheSharedBuffer) {
    // The result is the shared buffer itself, not a copy, so the text lasts only until the next
    // call that writes textBuffer.
    char* name = formatString("%sBbox%s%d.bin", "d/", "Ped", 208);
    EXPECT_EQ(name, textBuffer);
    EXPECT_STREQ(name, "d/BboxPed208.bin");
}

TEST(FormatString, TooLongTextGivesNullAndATerminatedCut) {
    // Ten characters more than the whole buffer, so the text cannot fit even without its
    // terminator. The call reports this by returning null, yet leaves the first TEXT_BUFFER_SIZE -
    // 1 characters in the buffer.
    std::string longText(TEXT_BUFFER_SIZE + 10, 'x');
    EXPECT_EQ(formatString("%s", longText.c_str()), nullptr);
    EXPECT_EQ(strlen(textBuffer), (size_t)TEXT_BUFFER_SIZE - 1);
    // The largest text that fits still succeeds.
    longText.resize(TEXT_BUFFER_SIZE - 1);
    // TEXT_BUFFER_SIZE - 1 characters plus the terminator fill the buffer exactly; together with
    // the case above this pins the limit to the byte.
    EXPECT_EQ(formatString("%s", longText.c_str()), textBuffer);
}

TEST(Random, SeedOneGivesTheClassicSequence) {
    // Exact values rather than properties: a change to the generator's arithmetic would alter
    // every seeded result that depends on it, and these five draws would show it.
    const int32_t expected[] = {41, 18467, 6334, 26500, 19169};
    seedRandom(1);
    for (int32_t value : expected)
        EXPECT_EQ(drawRandom(), value);
}

TEST(Random, SameSeedSameDrawsAllInRange) {
    enum { DRAWS = 10000 };
    // Static, so that the 40,000 bytes of recorded draws do not lie on the stack.
    static int32_t first[DRAWS];
    seedRandom(1112);
    for (int i = 0; i < DRAWS; i++)
        first[i] = drawRandom();
    // Seeding again must bring back the full state, whatever the 10,000 draws before it left
    // behind.
    seedRandom(1112);
    for (int i = 0; i < DRAWS; i++) {
        int32_t value = drawRandom();
        // An assertion that stops the test, since after one differing draw the rest would most
        // likely differ too and flood the log.
        ASSERT_EQ(value, first[i]) << "draw " << i;
        ASSERT_GE(value, 0);
        ASSERT_LE(value, RANDOM_MAX);
    }
}

TEST(Random, CallersStateDrawsWhatTheProcessWideGeneratorDraws) {
    // Includes both ends of the 32-bit range, 0 and all ones, where a signed or narrowed state
    // would be likeliest to part from the other generator.
    const uint32_t seeds[] = {0u, 1u, 1112u, 1700000000u, 0xFFFFFFFFu};
    for (uint32_t seed : seeds) {
        seedRandom(seed);
        // The caller's state starts as the plain seed, with no call to prepare it. Each draw
        // advances it through the pointer, so the two generators run in step for all 1000 draws
        // without sharing anything.
        uint32_t state = seed;
        for (int i = 0; i < 1000; i++)
            ASSERT_EQ(drawRandomFrom(&state), drawRandom()) << "seed " << seed << " draw " << i;
    }
}

TEST(ParseInteger, TakesWholeDecimalTextsInRangeOnly) {
    // The range used for these texts is -1000 to 1000 with both ends included, hence 1000 is taken
    // and 1001 is not. Blanks on either side, trailing letters, exponents and hexadecimal are
    // refused rather than read up to the first odd character.
    const struct {
        const char* text;
        int accepted;
        int64_t value;
    } cases[] = {
        {"0", 1, 0},       {"208", 1, 208}, {"-7", 1, -7},   {"+9", 1, 9},
        {"1000", 1, 1000}, {"1001", 0, 0},  {"-1001", 0, 0}, {"", 0, 0},
        {" 5", 0, 0},      {"5 ", 0, 0},    {"5x", 0, 0},    {"x5", 0, 0},
        {"1e3", 0, 0},     {"-", 0, 0},     {"0x10", 0, 0},  {"99999999999999999999", 0, 0},
    };
    for (const auto& c : cases) {
        // A value that no row expects: after a refused text it must still be 42, which proves that
        // the output is written on success only.
        int64_t value = 42;
        EXPECT_EQ(parseInteger(c.text, -1000, 1000, &value), c.accepted) << '"' << c.text << '"';
        EXPECT_EQ(value, c.accepted ? c.value : 42) << '"' << c.text << '"';
    }
    int64_t value = 42;
    EXPECT_EQ(parseInteger(nullptr, 0, 1, &value), 0);
    // The magnitude of the smallest 64-bit value is one more than INT64_MAX, so a parser that
    // gathers the digits as a positive number and negates at the end would overflow here.
    EXPECT_EQ(parseInteger("-9223372036854775808", INT64_MIN, INT64_MAX, &value), 1);
    EXPECT_EQ(value, INT64_MIN);
}

TEST(TruncateToInt, DropsTheFractionAndSaturates) {
    const double infinity = std::numeric_limits<double>::infinity();
    // Converting a double outside the range of int32_t with a plain cast is undefined in C++, so
    // the rows for 3e9, the infinities and not-a-number fix results that the language does not.
    // The fraction is dropped towards zero before the range matters: 2147483647.9 is still
    // INT32_MAX, and -0.5 is 0.
    const struct {
        double value;
        int32_t expected;
    } cases[] = {
        {12.9, 12},
        {-2.7, -2},
        {-0.5, 0},
        {2147483647.9, INT32_MAX},
        {-2147483648.9, INT32_MIN},
        {3e9, INT32_MAX},
        {-3e9, INT32_MIN},
        {std::nan(""), 0},
        {infinity, INT32_MAX},
        {-infinity, INT32_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(truncateToInt(c.value), c.expected) << c.value;
}

TEST(FormName, FitsOrLeavesTheEmptyString) {
    // The size passed is the limit under test, while the real array always has 8 bytes. A text
    // that does not fit gives an empty string, not a cut one: with size 7, "ab_12.x" lacks room
    // for its terminator and nothing of it remains.
    const struct {
        int32_t size;
        int expected;
        const char* text;
    } cases[] = {
        {8, 1, "ab_12.x"}, // seven characters and the terminator
        {7, 0, ""},        // one short
        {1, 0, ""},
    };
    for (const auto& c : cases) {
        char destination[8];
        // Filled with a letter, so that a terminator found afterwards must have been written by
        // the call.
        memset(destination, 'z', sizeof destination);
        EXPECT_EQ(formName(destination, c.size, "%s_%d.x", "ab", 12), c.expected) << c.size;
        EXPECT_STREQ(destination, c.text) << c.size;
    }
    // With a size of 0 there is no room even for a terminator, so the call may only report failure
    // and must leave the byte alone.
    char untouched = 'z';
    EXPECT_EQ(formName(&untouched, 0, "x"), 0);
    EXPECT_EQ(untouched, 'z') << "a size of 0 writes nothing";
}

// ---- Command lines ---------------------------------------------------------------

// A table of each kind, read into one record; what a run set, as one line.
struct ToyOptions {
    // The defaults double as the expected output of options that a command line does not give.
    int32_t count = 0;
    double share = 0;
    int verbose = 0;
    // Shared by two flags: --left stores 1 and --right stores 2, so 0 means that neither was
    // given.
    int mode = 0;
    const char* name = "";
};

// The table keeps pointers into the record, so the record must outlive the table and any parse
// that uses it. The 1 after the positional names is how many of them are required, which is why
// the usage line shows OUT in brackets; the true in the --share row excludes the lower bound, so 0
// is refused while 1 is allowed. Flags with the same group name exclude each other.
CommandLineTable toyCommandLine(ToyOptions* options) {
    return CommandLineTable{"toy",
                            {"IN", "OUT"},
                            1,
                            false,
                            "",
                            {wholeNumberOption("--count", "N", 1, 5, &options->count, "count"),
                             numberOption("--share", "S", 0, 1, true, &options->share, "share"),
                             withAlias(flagOption("--verbose", &options->verbose, "verbose"), "-v"),
                             inGroup(flagOption("--left", &options->mode, "left", 1), "side"),
                             inGroup(flagOption("--right", &options->mode, "right", 2), "side"),
                             textOption("--name", "TEXT", &options->name, "name")}};
}

// Joins the values as count, share, verbose, mode, name and then the positionals, with one space
// between them. An empty name leaves two spaces in a row, as in "3 0.5 0 0  in". The text from
// formatString is copied into the string at once, before the shared buffer can be written again.
std::string summary(const ToyOptions& options, const ParsedCommandLine& parsed) {
    std::string text = std::to_string(options.count) + " " + formatString("%g", options.share) +
                       " " + std::to_string(options.verbose) + " " + std::to_string(options.mode) +
                       " " + options.name;
    for (const char* positional : parsed.positionals)
        text += std::string(" ") + positional;
    return text;
}

TEST(CommandLine, ReadsEveryKindAndNamesWhatIsWrong) {
    const struct {
        // Some rows turn on how a dash is read: after --name the next argument is its value even
        // if it is "-x", and "-5" on its own is a positional, while "-q" is an unknown option.
        // "--name=a=b" is split at the first equals sign only, so the value is "a=b".
        std::vector<std::string> arguments;
        StatusCode code;
        std::string expected; // the summary when read, else the message
    } cases[] = {
        {{"in", "--count=3", "--share", "0.5"}, StatusCode::ok, "3 0.5 0 0  in"},
        {{"--name", "-x", "in", "-5"}, StatusCode::ok, "0 0 0 0 -x in -5"},
        {{"in", "--name=a=b", "-v", "--right"}, StatusCode::ok, "0 0 1 2 a=b in"},
        {{"in", "--count", "-2"},
         StatusCode::invalidArgument,
         "--count takes a whole number from 1 to 5, not \"-2\""},
        {{"in", "--share=0"},
         StatusCode::invalidArgument,
         "--share takes a number above 0 and at most 1, not \"0\""},
        {{"in", "--share", "nan"},
         StatusCode::invalidArgument,
         "--share takes a number above 0 and at most 1, not \"nan\""},
        {{"in", "--count"}, StatusCode::invalidArgument, "--count needs a whole number"},
        {{"in", "--verbose=1"}, StatusCode::invalidArgument, "--verbose takes no value"},
        {{"in", "--left", "--right"},
         StatusCode::invalidArgument,
         "choose one of --left and --right"},
        {{"in", "--counts", "2"}, StatusCode::invalidArgument, "unknown option --counts"},
        {{"in", "-q"}, StatusCode::invalidArgument, "unknown option -q"},
        {{"--verbose"}, StatusCode::missing, "IN is missing"},
        {{"a", "b", "c"},
         StatusCode::invalidArgument,
         "\"c\" is one argument too many (the arguments are IN OUT)"},
    };
    for (const auto& c : cases) {
        // The first element stands for the program's name, as in a real argv, and is not parsed as
        // an argument.
        std::vector<std::string> argv = {"toy"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        // The pointers are taken only once argv is complete: adding a string later could move the
        // others and leave the pointers dangling. The strings are also copies owned by this pass,
        // so the parser gets writable text as main would.
        std::vector<char*> pointers;
        for (std::string& argument : argv)
            pointers.push_back(&argument[0]);
        // A fresh record for each case, so that values set by one command line cannot show up in
        // the summary of the next.
        ToyOptions options;
        CommandLineTable commandLine = toyCommandLine(&options);
        ParsedCommandLine parsed;
        Status status =
            parseCommandLine(commandLine, (int)pointers.size(), pointers.data(), &parsed);
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(status.code(), c.code) << status.message();
        // One comparison serves both outcomes: the summary shows what was stored, the message
        // shows what was refused.
        EXPECT_EQ(status.ok() ? summary(options, parsed) : status.message(), c.expected);
    }
}

TEST(CommandLine, UsageShowsEveryOptionAndItsGroup) {
    ToyOptions options;
    std::string usage = usageText(toyCommandLine(&options));
    // Searching backwards from position 0 can match only at the start of the text, so this checks
    // a prefix and leaves the rest of the usage free to change.
    EXPECT_EQ(usage.rfind("usage: toy IN [OUT] [--count N] [--share S] [--verbose | -v] "
                          "[--left | --right]\n",
                          0),
              0u)
        << usage;
    // The leading line end makes sure that the match is the option's own line in the list and not
    // its mention in the usage line.
    EXPECT_NE(usage.find("\n  --verbose, -v  verbose\n"), std::string::npos) << usage;
    // The table has no help option; the usage text adds it by itself.
    EXPECT_NE(usage.find("\n  -h, --help"), std::string::npos) << usage;
}

// ---- Console output -------------------------------------------------------------
// Each indicator keeps its step for the life of the process, so each is
// exercised by exactly one test, from its first call on.

struct IndicatorCall {
    // One call and the exact bytes it must write to standard error. The rows of a sequence depend
    // on each other, since the frame shown is determined by the calls before it, so they cannot be
    // reordered.
    int flag;
    std::string expected;
};

TEST(Console, SpinnerCyclesFramesAndANonzeroFlagOnlyErases) {
    const std::string erase = backspaces(5);
    // The frames run from blank through one, two and three dots and then wrap to blank. The second
    // call has a nonzero flag, so it erases without advancing: the third call shows one dot, just
    // as if the second had not happened.
    const IndicatorCall calls[] = {
        {0, erase + "     "}, {1, erase},           {0, erase + " .   "}, {0, erase + " ..  "},
        {0, erase + " ... "}, {0, erase + "     "}, {0, erase + " .   "},
    };
    for (const IndicatorCall& call : calls) {
        CaptureStderr();
        progressSpinner(call.flag);
        EXPECT_EQ(GetCapturedStderr(), call.expected) << "flag " << call.flag;
    }
}

TEST(Console, PercentErasesTenWhateverTheWidth) {
    const std::string erase = backspaces(10);
    // Ten characters are erased even when more were printed: " 5.00%" with its four-character
    // frame is 10 wide, but " 100.00%..  " is 12. A nonzero flag writes nothing at all and does
    // not advance the frame, so 42.5 follows 5 with the first dot.
    const struct {
        int flag;
        float percentage;
        std::string expected;
    } calls[] = {
        {0, 5.0f, erase + " 5.00%    "},   {1, 50.0f, ""},
        {0, 42.5f, erase + " 42.50%.   "}, {0, 100.0f, erase + " 100.00%..  "},
        {0, 0.0f, erase + " 0.00%... "},   {0, 12.0f, erase + " 12.00%    "},
    };
    for (const auto& call : calls) {
        CaptureStderr();
        progressPercent(call.flag, call.percentage);
        EXPECT_EQ(GetCapturedStderr(), call.expected) << call.percentage;
    }
}

TEST(Console, MessageShowsTextAndANonzeroFlagResetsTheFrames) {
    const std::string erase = backspaces(64);
    // A nonzero flag erases, prints its text without a frame and returns to the blank frame: after
    // "done 3" the next call shows blank, although two frames had been used before. With a null
    // format only the frame is written.
    const struct {
        int flag;
        const char* format;
        int argument;
        std::string expected;
    } calls[] = {
        {0, nullptr, 0, erase + "     "},        {0, "frame %d", 208, erase + "frame 208 .   "},
        {1, "done %d\n", 3, erase + "done 3\n"}, {0, nullptr, 0, erase + "     "},
        {0, nullptr, 0, erase + " .   "},        {1, nullptr, 0, erase},
        {0, "again", 0, erase + "again     "},
    };
    for (const auto& call : calls) {
        CaptureStderr();
        progressMessage(call.flag, call.format, call.argument);
        EXPECT_EQ(GetCapturedStderr(), call.expected) << (call.format ? call.format : "(none)");
    }
}

TEST(Console, WarningAddsNoLineEnd) {
    CaptureStderr();
    warning("unable to allocate memory");
    warning("%d boxes\n", 3);
    // Each call puts its own prefix in front and adds nothing behind, so two warnings run together
    // unless the caller's format ends the line.
    EXPECT_EQ(GetCapturedStderr(), "WARNING unable to allocate memoryWARNING 3 boxes\n");
}

TEST(Console, EraseCharsWritesOneBackspacePerCount) {
    // Zero and negative counts must write nothing, and 70 is longer than the longest run the
    // indicators use.
    const struct {
        int count;
        std::string expected;
    } cases[] = {{3, backspaces(3)}, {0, ""}, {-4, ""}, {70, backspaces(70)}};
    for (const auto& c : cases) {
        char* bytes = nullptr;
        size_t size = 0;
        // The memory stream sets the pointer and the size only when it is flushed or closed, so
        // both are read after fclose. The block then belongs to the test and has to be freed.
        FILE* stream = open_memstream(&bytes, &size);
        ASSERT_NE(stream, nullptr);
        eraseChars(stream, c.count);
        fclose(stream);
        EXPECT_EQ(std::string(bytes, size), c.expected) << c.count;
        free(bytes);
    }
}

// The child's standard input is the given file; fatalError must not return.
void failWithInput(const char* inputPath) {
    // Exit code 2 keeps a failed redirection apart from the code 1 that is expected of fatalError.
    // It ends the child at once, without running exit handlers or flushing streams inherited from
    // the parent.
    if (!freopen(inputPath, "r", stdin)) _exit(2);
    fatalError("no frame %d in %s", 208, "d/");
}

TEST(ConsoleDeathTest, FatalErrorPromptsAndExitsWithOne) {
    // The prompt waits for a key, so both ways for input to end are tried: the empty file gives
    // end of file at once, the other a line end. Neither may leave the child hanging or change its
    // exit code.
    TempDir directory;
    writeTextFile(directory.file("empty"), "");
    writeTextFile(directory.file("line"), "\n");
    // Built from a std::string, the matcher demands that the whole output be equal; a bare string
    // would be taken as a regular expression that may match anywhere in it.
    const testing::Matcher<const std::string&> text(
        std::string("ERROR no frame 208 in d/\nPRESS ENTER TO EXIT\n"));
    EXPECT_EXIT(failWithInput(directory.file("empty").c_str()), testing::ExitedWithCode(1), text);
    EXPECT_EXIT(failWithInput(directory.file("line").c_str()), testing::ExitedWithCode(1), text);
}

// ---- Paths ------------------------------------------------------------------------

typedef char* (*PathRoutine)(const char* path, char* destination);

// Fixes the extension, so that replaceExtension fits the two-argument form shared by the other
// routines in the tables.
char* replaceWithBin(const char* path, char* destination) {
    return replaceExtension(path, "bin", destination);
}

TEST(Paths, TakePathsApart) {
    // Some rows pin results that are easy to change by accident. baseName looks at backslashes
    // only if the path has no forward slash: "dir\sub\a.png" gives "a", but "a/b\c.png" gives
    // "b\c". fileExtension and replaceExtension do not stop at a slash, so for "data.old/frame"
    // the dot in the directory counts, giving "old/frame" and "data.bin".
    const struct {
        const char* routine;
        PathRoutine run;
        const char* path;
        const char* expected;
    } cases[] = {
        {"toForwardSlashes", toForwardSlashes, "data\\sub\\img.png", "data/sub/img.png"},
        {"toForwardSlashes", toForwardSlashes, "a/b\\c", "a/b/c"},
        {"toForwardSlashes", toForwardSlashes, "", ""},
        {"baseName", baseName, "img/frame_208.png", "frame_208"},
        {"baseName", baseName, "frame.tar.gz", "frame.tar"},
        {"baseName", baseName, "dir\\sub\\a.png", "a"},
        {"baseName", baseName, ".cfg", ""},
        {"baseName", baseName, "a/b\\c.png", "b\\c"},
        {"baseName", baseName, "data.old/frame", "frame"},
        {"baseName", baseName, "frame", "frame"},
        {"baseName", baseName, "dir/", ""},
        {"fileExtension", fileExtension, "img/frame.png", "png"},
        {"fileExtension", fileExtension, "img/frame", ""},
        {"fileExtension", fileExtension, "data.old/frame", "old/frame"},
        {"fileExtension", fileExtension, "frame.", ""},
        {"directoryPart", directoryPart, "data\\sub\\img.png", "data/sub/"},
        {"directoryPart", directoryPart, "img.png", ""},
        {"directoryPart", directoryPart, "/frame", "/"},
        {"directoryPart", directoryPart, "a/b\\c.png", "a/b/"},
        {"replaceExtension", replaceWithBin, "a/b.png", "a/b.bin"},
        {"replaceExtension", replaceWithBin, "a/b", "a/b.bin"},
        {"replaceExtension", replaceWithBin, "data.old/frame", "data.bin"},
        {"replaceExtension", replaceWithBin, "a/b.", "a/b.bin"},
    };
    for (const auto& c : cases) {
        char destination[PATH_BUFFER_SIZE];
        // No leftover zero can end the string by chance, so each routine has to write its own
        // terminator, even for an empty result.
        memset(destination, '#', sizeof destination);
        EXPECT_EQ(c.run(c.path, destination), destination) << c.routine << " " << c.path;
        EXPECT_STREQ(destination, c.expected) << c.routine << " " << c.path;
        // A null destination selects a buffer owned by the module. It must give the same text as
        // the caller's buffer.
        char* buffered = c.run(c.path, nullptr);
        EXPECT_NE(buffered, nullptr);
        EXPECT_STREQ(buffered, c.expected) << c.routine << " " << c.path << " (module buffer)";
    }
}

TEST(Paths, ToForwardSlashesWorksInPlace) {
    char path[] = "a\\b\\c.png";
    EXPECT_EQ(toForwardSlashes(path, path), path);
    EXPECT_STREQ(path, "a/b/c.png");
    // Here the source is textBuffer, which is also where the routine writes when the destination
    // is null, so source and destination coincide without the caller having named the same pointer
    // twice.
    formatString("%s", "d\\e");
    EXPECT_EQ(toForwardSlashes(textBuffer, nullptr), textBuffer);
    EXPECT_STREQ(textBuffer, "d/e");
}

TEST(Paths, SharedBuffers) {
    char destination[PATH_BUFFER_SIZE];
    formatString("kept?");
    // The result goes to the caller's buffer, yet textBuffer changes as well. Text from
    // formatString that is still needed must be copied before this call.
    directoryPart("x\\y.png", destination);
    EXPECT_STREQ(textBuffer, "x/y.png") << "directoryPart's working copy lies in textBuffer";

    char* directory = directoryPart("a/b.png", nullptr);
    // This second call overwrites what the first returned, so a result with a null destination has
    // to be used or copied before either routine is called again.
    char* replaced = replaceExtension("c.png", "bin", nullptr);
    EXPECT_EQ(directory, replaced) << "directoryPart and replaceExtension share one buffer";
    EXPECT_STREQ(directory, "c.bin");

    // A path that already lies in the shared buffer is read before it is cleared.
    EXPECT_STREQ(replaceExtension(replaced, "txt", nullptr), "c.txt");
    // The inner call returns "e.f" in the module's buffer and the outer one reads it from there,
    // dropping one more extension to give "e".
    EXPECT_STREQ(baseName(baseName("d/e.f.g", nullptr), nullptr), "e");
}

TEST(Paths, OverlongResultsAreCutAndTerminated) {
    const std::string longName(2000, 'a');
    // The replaceExtension rows hold at most 1023 characters and a terminator. 1020 letters leave
    // room for three more, so ".bin" is cut to ".bi"; 1021 letters leave two, giving ".b"; 2000
    // letters leave none, and the extension is lost altogether.
    const struct {
        const char* routine;
        PathRoutine run;
        std::string path;
        std::string expected;
    } cases[] = {
        {"toForwardSlashes", toForwardSlashes, longName, longName.substr(0, TEXT_BUFFER_SIZE - 1)},
        {"baseName", baseName, "d/" + longName + ".png", longName.substr(0, NAME_BUFFER_SIZE - 1)},
        {"fileExtension", fileExtension, "f." + longName,
         longName.substr(0, EXTENSION_BUFFER_SIZE - 1)},
        // The working copy is cut at the buffer's end; the directory is taken from it.
        {"directoryPart", directoryPart, "d/" + longName + "/f", "d/"},
        {"replaceExtension", replaceWithBin, longName.substr(0, 1020),
         longName.substr(0, 1020) + ".bi"},
        {"replaceExtension", replaceWithBin, longName, longName.substr(0, PATH_BUFFER_SIZE - 1)},
        {"replaceExtension", replaceWithBin, longName.substr(0, 1021) + ".png",
         longName.substr(0, 1021) + ".b"},
    };
    for (const auto& c : cases) {
        char* result = c.run(c.path.c_str(), nullptr);
        EXPECT_EQ(std::string(result), c.expected) << c.routine << " of " << c.path.size();
    }
}

TEST(Paths, ReplaceExtensionKeepsToTheCallersThousandTwentyFour) {
    // The 64 extra bytes are a guard zone: they keep their fill letter unless the routine writes
    // past PATH_BUFFER_SIZE.
    char destination[PATH_BUFFER_SIZE + 64];
    memset(destination, 'Z', sizeof destination);
    const std::string longName(3000, 'a');
    replaceExtension(longName.c_str(), "bin", destination);
    EXPECT_EQ(strlen(destination), (size_t)PATH_BUFFER_SIZE - 1);
    for (size_t i = PATH_BUFFER_SIZE; i < sizeof destination; i++)
        ASSERT_EQ(destination[i], 'Z') << "written past the destination at " << i;

    // Filled again for a short result. "a/b.bin" takes 7 bytes and everything from there to
    // PATH_BUFFER_SIZE must be zero, so the routine clears the full size even for short paths: a
    // caller's destination must really be that large.
    memset(destination, 'Z', sizeof destination);
    replaceExtension("a/b.png", "bin", destination);
    for (size_t i = strlen(destination); i < PATH_BUFFER_SIZE; i++)
        ASSERT_EQ(destination[i], '\0') << "the rest of the destination is cleared at " << i;
    EXPECT_EQ(destination[PATH_BUFFER_SIZE], 'Z');
}

// ---- Arrays ---------------------------------------------------------------------------

TEST(DoubleArray, DoublesAndKeepsTheContents) {
    const struct {
        int capacity;
        int expected;
    } cases[] = {{-3, 1}, {0, 1}, {1, 2}, {8, 16}};
    for (const auto& c : cases) {
        // A capacity of 0 or below means that there is no block yet, so the call starts from null
        // and must return room for one element.
        int kept = c.capacity > 0 ? c.capacity : 0;
        int* values = kept > 0 ? (int*)malloc((size_t)kept * sizeof(int)) : nullptr;
        for (int i = 0; i < kept; i++)
            values[i] = 7 * i + 1;
        void* block = values;
        ASSERT_EQ(doubleArray(&block, c.capacity, (int)sizeof(int)), c.expected) << c.capacity;
        ASSERT_NE(block, nullptr);
        // Growth may move the block, so the old pointer is replaced before it is used again.
        values = (int*)block;
        for (int i = 0; i < kept; i++)
            EXPECT_EQ(values[i], 7 * i + 1) << c.capacity;
        // Writes the last element of the promised capacity, which lets a memory checker catch an
        // allocation that is smaller than the returned number.
        values[c.expected - 1] = -1;
        free(values);
    }
}

TEST(DoubleArray, FailureReportsReleasesAndStoresNull) {
    // INT_MAX / 2 + 1 is 1073741824, and doubled it is 2147483648, one past INT_MAX. INT_MAX / 2
    // still doubles within int, but times the element size it asks for about 4.6 x 10^18 bytes,
    // which the allocator refuses.
    const struct {
        const char* why;
        int capacity;
        int elementSize;
    } cases[] = {
        {"doubled capacity overflows int", INT_MAX / 2 + 1, 1},
        {"largest capacity", INT_MAX, 8},
        {"no memory for the byte count", INT_MAX / 2, INT_MAX},
        {"no element size", 4, 0},
        {"negative element size", 4, -8},
    };
    const std::string reportStart = "In ";
    const std::string reportMiddle = "arrays.cpp, doubleArray function, line ";
    const std::string reportEnd = ":\nWARNING unable to allocate memory";
    for (const auto& c : cases) {
        // The call takes over this block: on failure it releases it and stores null, so the test
        // does not free it.
        void* block = malloc(16);
        CaptureStderr();
        int capacity = doubleArray(&block, c.capacity, c.elementSize);
        std::string report = GetCapturedStderr();
        EXPECT_EQ(capacity, 0) << c.why;
        EXPECT_EQ(block, nullptr) << c.why;
        // The middle of the report is sought first and its start backwards from there, because the
        // directory before "arrays.cpp" depends on how the build names its source files.
        size_t middle = report.find(reportMiddle);
        ASSERT_NE(middle, std::string::npos) << c.why << ": " << report;
        // The report starts a line; the address sanitizer may have put its
        // own note about the refused allocation before it.
        size_t start = report.rfind(reportStart, middle);
        ASSERT_NE(start, std::string::npos) << report;
        EXPECT_TRUE(start == 0 || report[start - 1] == '\n') << report;
        size_t lineStart = middle + reportMiddle.size();
        size_t lineEnd = report.find(':', lineStart);
        ASSERT_NE(lineEnd, std::string::npos) << report;
        // The line number only has to be positive, so edits to the source file do not break the
        // test.
        EXPECT_GT(atoi(report.substr(lineStart, lineEnd - lineStart).c_str()), 0) << report;
        EXPECT_EQ(report.substr(lineEnd), reportEnd) << c.why;
    }
}

TEST(GrowArray, AFailedGrowthKeepsTheBlockAndSaysNothing) {
    int* block = (int*)malloc(2 * sizeof(int));
    block[0] = 4;
    block[1] = 5;
    void* array = block;
    CaptureStderr();
    // Unlike doubleArray, a failed growth leaves the block with the caller, contents intact, and
    // prints nothing; only the return value of 0 tells of it.
    EXPECT_EQ(growArray(&array, INT_MAX / 2 + 1, (int)sizeof(int)), 0);
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(array, (void*)block);
    EXPECT_EQ(block[1], 5);
    // After this success block may point to freed memory, so the check and the free below go
    // through array.
    EXPECT_EQ(growArray(&array, 2, (int)sizeof(int)), 4);
    EXPECT_EQ(((int*)array)[0], 4);
    free(array);
}

// ---- Timing ---------------------------------------------------------------------------

TEST(SwapInts, ExchangesTwoValuesAndLeavesOneAlone) {
    int a = -7, b = INT_MAX;
    swapInts(&a, &b);
    EXPECT_EQ(a, INT_MAX);
    EXPECT_EQ(b, -7);
    // With both pointers on one variable, a swap done by exclusive or or by sums would leave 0;
    // the value has to survive.
    swapInts(&a, &a);
    EXPECT_EQ(a, INT_MAX);
}

TEST(Timer, EachMeasurementBeginsWithStartTimer) {
    const int CLOCK_AT_LEAST = 30;
    // The clock counts from its first use, so after this it reads at least 30.
    busyWait(CLOCK_AT_LEAST);
    startTimer();
    busyWait(3);
    int first = elapsedTicks();
    EXPECT_GE(first, 3);
    // The start now holds the first result, so the second is the clock minus it.
    int second = elapsedTicks();
    // If the clock reads 30 at the start and 33 after the wait, the first result is 3 and becomes
    // the new start, so the second is 33 - 3 = 30 and not 0. Without a new startTimer a second
    // reading is therefore no measurement.
    EXPECT_GE(second, CLOCK_AT_LEAST);
}

TEST(Timer, BusyWaitOfNothingReturns) {
    // Zero and negative waits must end at once; a loop that waited for equality with a tick
    // already past would hang here.
    busyWait(0);
    busyWait(-5);
}

// ---- File status ------------------------------------------------------------------------

TEST(FileStatus, QueriesOnEachKindOfPath) {
    TempDir directory;
    writeTextFile(directory.file("five"), "12345");
    writeTextFile(directory.file("empty"), "");
    const long long TWO_GIB = 2147483648LL;
    // Sparse files: no disk space is used.
    writeTextFile(directory.file("largest"), "");
    // One byte below 2 GiB is 2147483647, the largest size an int can report. One byte more has to
    // give FILE_TOO_LARGE instead of a wrapped negative number.
    ASSERT_EQ(truncate(directory.file("largest").c_str(), TWO_GIB - 1), 0);
    writeTextFile(directory.file("huge"), "");
    ASSERT_EQ(truncate(directory.file("huge").c_str(), TWO_GIB), 0);
    // Marks a row whose size is not fixed: what a directory reports depends on the file system, so
    // there only a result that is not negative is required.
    const int ANY_SIZE = INT_MIN;
    const struct {
        std::string path;
        int regular;
        int size;
        int isDir;
    } cases[] = {
        {directory.file("five"), 1, 5, 0},
        {directory.file("empty"), 1, 0, 0},
        {directory.file("largest"), 1, INT32_MAX, 0},
        {directory.file("huge"), 1, FILE_TOO_LARGE, 0},
        {directory.path(), 0, ANY_SIZE, 1},
        {directory.file("missing"), 0, -1, 0},
        {directory.file("five/below"), 0, -1, 0},
    };
    for (const auto& c : cases) {
        const char* path = c.path.c_str();
        EXPECT_EQ(isRegularFile(path), c.regular) << path;
        EXPECT_EQ(isDirectory(path), c.isDir) << path;
        if (c.size == ANY_SIZE)
            EXPECT_GE(fileSize(path), 0) << path;
        else
            EXPECT_EQ(fileSize(path), c.size) << path;
    }
}

TEST(FileStatus, MakeDirectoryCreatesOnlyTheLastComponent) {
    TempDir directory;
    writeTextFile(directory.file("file"), "x");
    ASSERT_EQ(mkdir(directory.file("existing").c_str(), 0700), 0);
    // The expected value serves twice, as the call's result and as whether a directory is there
    // afterwards. An existing directory counts as success, while a regular file of that name is a
    // failure.
    const struct {
        std::string path;
        int expected;
    } cases[] = {
        {directory.file("new"), 1},
        {directory.file("existing"), 1},
        {directory.file("file"), 0},
        {directory.file("missing/child"), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(makeDirectory(c.path.c_str()), c.expected) << c.path;
        EXPECT_EQ(isDirectory(c.path.c_str()), c.expected) << c.path;
    }
    EXPECT_FALSE(fileExists(directory.file("missing"))) << "no parent is created";
    // The refused call must also leave the file that stood in its way as it was, neither removed
    // nor replaced.
    EXPECT_EQ(isRegularFile(directory.file("file").c_str()), 1);
}

} // namespace
