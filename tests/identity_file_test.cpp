// identity_file_test.cpp - the atomic writes (doubles, bytes, a writer's own file) and the identity
// file.
#include "files/files.h"

#include "tests/support.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

const int32_t PALETTE = 10;
const std::vector<double> OLD_VALUES = {1, 2, 3};
const std::vector<double> NEW_VALUES = {4, 5, 6, 7};
const int32_t PATH_BUFFER_LENGTH = 1024;

std::set<std::string> namesIn(const TempDir& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory.path()))
        names.insert(entry.path().filename().string());
    return names;
}

// Runs body in a forked child and returns its exit status (128 + signal when killed).
template <typename Body> int inChild(Body body) {
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// ---- Atomic write ------------------------------------------------------------------

TEST(AtomicWrite, ReplacesTheFileWithUsualPermissions) {
    TempDir directory;
    const std::string path = directory.file("values.bin");
    writeDoubleFile(path, OLD_VALUES);
    ASSERT_TRUE(writeDoublesAtomic(path.c_str(), NEW_VALUES.data(), 4).ok());
    EXPECT_EQ(readDoubleFile(path), NEW_VALUES);
    EXPECT_EQ(namesIn(directory), std::set<std::string>{"values.bin"});
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
}

ino_t inodeOf(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Only a file holding exactly the new bytes is kept, the same inode; any other is replaced,
// and only at the commit: staged, the old file is still what the name shows.
TEST(StagedFile, KeepsAFileThatHoldsTheBytesAndReplacesAnyOtherAtTheCommit) {
    const std::string bytes = "abcdef";
    const struct {
        const char* name;
        const char* before; // null: no file
        bool kept;
    } cases[] = {{"the same bytes", "abcdef", true},
                 {"one byte differs", "abcdeF", false},
                 {"the new bytes and more", "abcdefg", false},
                 {"a prefix of them", "abcde", false},
                 {"empty", "", false},
                 {"no file", nullptr, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir directory;
        const std::string path = directory.file("x.bin");
        if (c.before) writeTextFile(path, c.before);
        ino_t before = inodeOf(path);
        StagedFile staged;
        ASSERT_TRUE(stageFileBytes(path.c_str(), bytes.data(), bytes.size(), &staged).ok());
        EXPECT_EQ(staged.temporary().empty(), c.kept);
        if (c.before) {
            EXPECT_EQ(readTextFile(path), c.before);
        }
        ASSERT_TRUE(commitStagedFile(&staged, path.c_str()).ok());
        EXPECT_TRUE(staged.temporary().empty());
        EXPECT_EQ(readTextFile(path), bytes);
        EXPECT_EQ(inodeOf(path) == before, c.kept);
        EXPECT_EQ(namesIn(directory), std::set<std::string>{"x.bin"});
    }
}

// An abandoned file leaves the name as it was and no temporary, whether it
// is abandoned by hand, by its destructor or by taking another's; so does a
// failed stage, or a commit whose rename fails.
TEST(StagedFile, AbandonedOrFailedLeavesThePreviousFileAndNoTemporary) {
    enum Ending { ABANDONED, DESTROYED, REPLACED, COMMITTED };
    const struct {
        const char* name;
        AtomicWriteStep failing; // ATOMIC_STEP_COUNT: none
        Ending ending;
    } cases[] = {{"abandoned", ATOMIC_STEP_COUNT, ABANDONED},
                 {"destroyed uncommitted", ATOMIC_STEP_COUNT, DESTROYED},
                 {"given another's", ATOMIC_STEP_COUNT, REPLACED},
                 {"create fails", ATOMIC_CREATE, COMMITTED},
                 {"write fails", ATOMIC_WRITE, COMMITTED},
                 {"rename fails", ATOMIC_RENAME, COMMITTED}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir directory;
        const std::string path = directory.file("values.bin");
        writeDoubleFile(path, OLD_VALUES);
        int staging = 0, committing = 0;
        {
            StagedFile staged;
            failAtomicWriteStep(c.failing);
            staging = stageDoubles(path.c_str(), NEW_VALUES.data(), 4, &staged).ok();
            if (c.ending == ABANDONED) abandonStagedFile(&staged);
            if (c.ending == REPLACED) staged = StagedFile();
            if (c.ending == COMMITTED && staging)
                committing = commitStagedFile(&staged, path.c_str()).ok();
            failAtomicWriteStep(ATOMIC_STEP_COUNT);
            if (c.ending != DESTROYED) {
                EXPECT_TRUE(staged.temporary().empty());
            }
        }
        EXPECT_EQ(staging == 1, c.failing == ATOMIC_STEP_COUNT || c.failing == ATOMIC_RENAME);
        EXPECT_EQ(committing, 0);
        EXPECT_EQ(readDoubleFile(path), OLD_VALUES);
        EXPECT_EQ(namesIn(directory), std::set<std::string>{"values.bin"});
    }
}

TEST(AtomicWrite, AFailingStepLeavesThePreviousFileAndNoTemporary) {
    const struct {
        AtomicWriteStep step;
        const char* name;
        bool replaced; // the rename was done before the failure
    } cases[] = {
        {ATOMIC_CREATE, "create", false},
        {ATOMIC_WRITE, "write", false},
        {ATOMIC_SYNC, "sync", false},
        {ATOMIC_RENAME, "rename", false},
        {ATOMIC_SYNC_DIRECTORY, "directory sync", true},
    };
    for (const auto& c : cases) {
        for (bool existed : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (existed ? " over a file" : " of a new file"));
            TempDir directory;
            const std::string path = directory.file("values.bin");
            if (existed) writeDoubleFile(path, OLD_VALUES);
            failAtomicWriteStep(c.step);
            Status written = writeDoublesAtomic(path.c_str(), NEW_VALUES.data(), 4);
            failAtomicWriteStep(ATOMIC_STEP_COUNT);
            EXPECT_EQ(written.code(), StatusCode::writeFailed);
            EXPECT_EQ(written.message(), path + ": " + strerror(EIO));
            if (c.replaced) {
                EXPECT_EQ(readDoubleFile(path), NEW_VALUES);
            } else if (existed) {
                EXPECT_EQ(readDoubleFile(path), OLD_VALUES);
            } else {
                EXPECT_FALSE(fileExists(path));
            }
            std::set<std::string> expected;
            if (existed || c.replaced) expected.insert("values.bin");
            EXPECT_EQ(namesIn(directory), expected);
        }
    }
}

TEST(AtomicWrite, AWriteBeyondTheFileSizeLimitFailsAndKeepsThePreviousFile) {
    TempDir directory;
    const std::string path = directory.file("values.bin");
    writeDoubleFile(path, OLD_VALUES);
    const std::vector<double> many(4096, 8.0);
    int status = inChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {1024, 1024};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        Status written = writeDoublesAtomic(path.c_str(), many.data(), (int32_t)many.size());
        return written.message() == path + ": " + strerror(EFBIG) ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readDoubleFile(path), OLD_VALUES);
    EXPECT_EQ(namesIn(directory), std::set<std::string>{"values.bin"});
}

// A child saves without end, each save a different identity for every box;
// killed at random moments it must always leave one whole save behind.
TEST(AtomicWrite, KilledAtAnyMomentLeavesAFileThatLoads) {
    enum { BOXES = 20000, ROUNDS = 150, LONGEST_PAUSE_MICROSECONDS = 4000 };
    TempDir directory;
    const std::string path = directory.file("IdsPed208.bin");
    std::vector<Box> boxes = boxesWithIds(std::vector<int32_t>(BOXES, NO_IDENTITY));
    ASSERT_TRUE(saveIdentities(path.c_str(), boxes.data(), BOXES).ok());
    std::mt19937 random(208);
    std::uniform_int_distribution<int> pause(0, LONGEST_PAUSE_MICROSECONDS);
    for (int round = 0; round < ROUNDS; round++) {
        pid_t pid = fork();
        if (pid == 0) {
            for (int32_t save = 0;; save++) {
                for (Box& box : boxes)
                    box.id = save % PALETTE;
                saveIdentities(path.c_str(), boxes.data(), BOXES);
            }
        }
        usleep((useconds_t)pause(random));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        std::vector<Box> loaded = boxesWithIds(std::vector<int32_t>(BOXES, 99));
        ASSERT_TRUE(loadIdentities(path.c_str(), loaded.data(), BOXES, PALETTE, nullptr).ok())
            << "round " << round;
        for (const Box& box : loaded)
            ASSERT_EQ(box.id, loaded[0].id) << "round " << round;
    }
}

// Leftovers are the final name, a dot and six of mkstemp's letters and
// digits, as regular files beside a name on the list; nothing else goes.
TEST(AtomicWrite, RemovingLeftoversTakesOnlyTheTemporariesOfTheNamedFiles) {
    TempDir directory;
    const struct {
        const char* name;
        bool leftover;
    } files[] = {
        {"IdsPed208.bin.Ab12Cd", true},   {"IdsPed365.bin.zzzzzz", true},
        {"IdsPed208.bin", false},         {"IdsPed207.bin.Ab12Cd", false},
        {"IdsPed208.bin.Ab12C", false},   {"IdsPed208.bin.Ab12Cde", false},
        {"IdsPed208.bin.Ab-2Cd", false},  {"IdsPed208.bin_Ab12Cd", false},
        {"BboxPed208.bin.Ab12Cd", false}, {"xIdsPed208.bin.Ab12Cd", false},
    };
    for (const auto& file : files)
        writeDoubleFile(directory.file(file.name), OLD_VALUES);
    ASSERT_EQ(mkdir(directory.file("IdsPed365.bin.Dir123").c_str(), 0700), 0);
    ASSERT_EQ(symlink(directory.file("IdsPed208.bin").c_str(),
                      directory.file("IdsPed208.bin.Link12").c_str()),
              0);
    const std::string named[] = {directory.file("IdsPed208.bin"), directory.file("IdsPed365.bin"),
                                 directory.file("IdsPed209.bin")};
    const char* paths[] = {named[0].c_str(), named[1].c_str(), named[2].c_str()};

    EXPECT_EQ(removeAtomicLeftovers(paths, 3), 2);
    std::set<std::string> kept = namesIn(directory);
    for (const auto& file : files)
        EXPECT_EQ(kept.count(file.name), file.leftover ? 0u : 1u) << file.name;
    EXPECT_EQ(kept.count("IdsPed365.bin.Dir123"), 1u);
    EXPECT_EQ(kept.count("IdsPed208.bin.Link12"), 1u);
    EXPECT_EQ(removeAtomicLeftovers(paths, 3), 0);
    EXPECT_EQ(readDoubleFile(named[0]), OLD_VALUES);

    // A name without a directory part is looked up in the working directory;
    // an unreadable directory is skipped.
    const char* elsewhere[] = {"no-such-leftover-name.bin", "/no-such-directory/IdsPed208.bin"};
    EXPECT_EQ(removeAtomicLeftovers(elsewhere, 2), 0);
    EXPECT_EQ(removeAtomicLeftovers(nullptr, 0), 0);
}

// ---- Identity files ------------------------------------------------------------------

TEST(AtomicWrite, BytesReplaceTheFileAsDoublesDo) {
    TempDir directory;
    const std::string path = directory.file("picture.png");
    writeDoubleFile(path, OLD_VALUES);
    const unsigned char bytes[] = {0x89, 'P', 'N', 'G', 0, 255, 7};
    ASSERT_TRUE(writeBytesAtomic(path.c_str(), bytes, 7).ok());
    EXPECT_EQ(readTextFile(path), std::string((const char*)bytes, 7));
    failAtomicWriteStep(ATOMIC_RENAME);
    Status written = writeBytesAtomic(path.c_str(), bytes, 3);
    failAtomicWriteStep(ATOMIC_STEP_COUNT);
    EXPECT_FALSE(written.ok());
    EXPECT_EQ(readTextFile(path).size(), 7u) << "the failed write left the file";
    EXPECT_EQ(namesIn(directory), std::set<std::string>{"picture.png"});
}

TEST(AtomicWrite, AWritersOwnTemporaryKeepsTheExtensionAndReplacesThePath) {
    TempDir directory;
    const std::string path = directory.file("tracks.mp4");
    writeTextFile(path, "old");
    char temporary[PATH_BUFFER_LENGTH];
    ASSERT_TRUE(createTemporaryBeside(path.c_str(), temporary, PATH_BUFFER_LENGTH).ok());
    std::string name = std::filesystem::path(temporary).filename().string();
    EXPECT_EQ(name.substr(0, 7), "tracks.");
    EXPECT_EQ(name.substr(name.size() - 4), ".mp4") << name;
    EXPECT_EQ(std::filesystem::path(temporary).parent_path(),
              std::filesystem::path(path).parent_path());
    writeTextFile(temporary, "new");
    ASSERT_TRUE(replaceWithTemporary(temporary, path.c_str()).ok());
    EXPECT_EQ(readTextFile(path), "new");
    EXPECT_EQ(namesIn(directory), std::set<std::string>{"tracks.mp4"});

    ASSERT_TRUE(createTemporaryBeside(path.c_str(), temporary, PATH_BUFFER_LENGTH).ok());
    failAtomicWriteStep(ATOMIC_SYNC);
    Status replaced = replaceWithTemporary(temporary, path.c_str());
    failAtomicWriteStep(ATOMIC_STEP_COUNT);
    EXPECT_FALSE(replaced.ok());
    EXPECT_EQ(readTextFile(path), "new");
    EXPECT_EQ(namesIn(directory), std::set<std::string>{"tracks.mp4"}) << "temporary removed";

    EXPECT_EQ(createTemporaryBeside(path.c_str(), temporary, 8).message(),
              path + ": " + strerror(ENAMETOOLONG));
    EXPECT_FALSE(createTemporaryBeside(directory.file("missing/tracks.avi").c_str(), temporary,
                                       PATH_BUFFER_LENGTH)
                     .ok());
    EXPECT_EQ(namesIn(directory), std::set<std::string>{"tracks.mp4"});
}

TEST(IdentityFile, SaveWritesOneIdentityPerBox) {
    TempDir directory;
    const std::string path = directory.file("IdsPed208.bin");
    std::vector<Box> boxes = boxesWithIds({3, NO_IDENTITY, 0, 9});
    ASSERT_TRUE(saveIdentities(path.c_str(), boxes.data(), 4).ok());
    EXPECT_EQ(readDoubleFile(path), (std::vector<double>{3, -1, 0, 9}));
}

TEST(IdentityFile, LoadTakesOnlyAWholeFileOfIdentities) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const std::vector<int32_t> before = {7, 7, 7};
    enum Content { VALUES, NO_FILE, DIRECTORY, EXTRA_BYTES };
    const struct {
        const char* name;
        Content content;
        std::vector<double> values;
        StatusCode status;
        bool wrongCount;
        std::vector<int32_t> ids; // the boxes' identities afterwards
        int64_t fileBytes;        // reported for a file that could be read
    } cases[] = {
        {"good", VALUES, {0, -1, 9}, StatusCode::ok, false, {0, -1, 9}, 24},
        {"negative zero", VALUES, {-0.0, 1, 2}, StatusCode::ok, false, {0, 1, 2}, 24},
        {"a value too few", VALUES, {0, 1}, StatusCode::malformed, true, before, 16},
        {"a value too many", VALUES, {0, 1, 2, 3}, StatusCode::malformed, true, before, 32},
        {"empty", VALUES, {}, StatusCode::malformed, true, before, 0},
        {"cut inside a value", EXTRA_BYTES, {0, 1, 2}, StatusCode::malformed, true, before, 28},
        {"not a whole number", VALUES, {0, 1.5, 2}, StatusCode::malformed, false, before, 24},
        {"the palette size", VALUES, {0, 10, 2}, StatusCode::malformed, false, before, 24},
        {"below -1", VALUES, {0, -2, 2}, StatusCode::malformed, false, before, 24},
        {"not a number", VALUES, {0, nan, 2}, StatusCode::malformed, false, before, 24},
        {"infinite", VALUES, {infinity, 1, 2}, StatusCode::malformed, false, before, 24},
        {"missing", NO_FILE, {}, StatusCode::missing, true, before, -5},
        {"a directory", DIRECTORY, {}, StatusCode::unreadable, true, before, -5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir directory;
        const std::string path = directory.file("IdsPed208.bin");
        if (c.content == VALUES || c.content == EXTRA_BYTES) writeDoubleFile(path, c.values);
        if (c.content == EXTRA_BYTES) {
            FILE* file = fopen(path.c_str(), "ab");
            ASSERT_TRUE(file);
            fputs("abcd", file);
            fclose(file);
        }
        if (c.content == DIRECTORY) std::filesystem::create_directory(path);
        std::vector<Box> boxes = boxesWithIds(before);
        int64_t fileBytes = -5;
        Status read = loadIdentities(path.c_str(), boxes.data(), 3, PALETTE, &fileBytes);
        EXPECT_EQ(read.code(), c.status);
        EXPECT_EQ(!holdsValueCount(fileBytes, 3), c.wrongCount);
        EXPECT_EQ(idsOf(boxes), c.ids);
        EXPECT_EQ(fileBytes, c.fileBytes);
    }
}

TEST(IdentityFile, AFrameWithoutBoxesTakesAnEmptyFile) {
    TempDir directory;
    const std::string path = directory.file("IdsPed208.bin");
    writeDoubleFile(path, {});
    EXPECT_TRUE(loadIdentities(path.c_str(), nullptr, 0, PALETTE, nullptr).ok());
}

} // namespace
