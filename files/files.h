// files.h - every file format of a data directory, read and written: double
// arrays, boxes, candidate matches, selections, identity files, the files of
// a frame pair, and a text dump.
//
// A double-array file is a headerless run of little-endian IEEE-754 doubles;
// its value count is its size in bytes divided by 8, rounded down. A table of
// R rows and K columns is stored column by column: row r of column c is value
// c*R + r, and a reader takes R = count / K.
//
// Readers come in two shapes. The project's readers (load..., read...
// returning a Status) fill std::vectors and return a Status naming the file
// and what is wrong; each parses a byte span (...OfBytes) behind a thin file
// wrapper that reads the file's bytes once, so a caller holding the bytes
// needs no file. The C readers (readDoubles, readBoxes, readNodePairs,
// readSquareMatrix, readByteValues) keep their older shape: an optional
// destination (which must hold the whole file) and count; a file they cannot
// read gives 0 elements. Readers and writers print nothing. The C writers
// (writeDoubles, writeSelection, and writeBoxes and writeNodePairs beside
// them) return 1 on success and 0 when the file cannot be made or not every
// value was written; the atomic writers return a Status.
#ifndef FILES_FILES_H
#define FILES_FILES_H

#include "utils/format.h"
#include "utils/status.h"
#include <cstddef>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One detection of a frame. Written by readBoxes; id by the annotation's
// palette handler. Well-formed files have x1 <= x2 and y1 <= y2.
struct Box {
    int32_t x1;   // left edge, pixels
    int32_t y1;   // top edge, pixels
    int32_t x2;   // right edge, pixels
    int32_t y2;   // bottom edge, pixels
    double score; // detection score; boxes above BOX_SCORE_CUTOFF are drawn and picked
    int32_t id;   // identity given by the user, 0 up; NO_IDENTITY for none
};

// One candidate match: 0-based indices into the first and the second frame's
// Box arrays (the node file stores them 1-based).
struct NodePair {
    int32_t first;
    int32_t second;
};

// Boxes whose score is strictly greater than this are drawn and picked.
const double BOX_SCORE_CUTOFF = -1.5;
constexpr int32_t NO_IDENTITY = -1;

// Columns of a box file (x1, y1, x2, y2, score) and of a node file.
constexpr int32_t BOX_FILE_COLUMNS = 5;
constexpr int32_t NODE_FILE_COLUMNS = 2;

// ---- Names in a data directory ---------------------------------------------------
// printf patterns of the data directory's files, for formatString: the
// directory prefix (used verbatim, so it ends with a separator), then the class
// and the frame numbers, in decimal, as each pattern shows. The annotated frames
// run from FIRST_FRAME to LAST_FRAME.

constexpr int32_t FIRST_FRAME = 208;
constexpr int32_t LAST_FRAME = 365;
const char* const DEFAULT_CLASS = "Ped";

const char* const FRAME_IMAGE_PATTERN = "%simage_00000%d_1.png"; // prefix, frame
const char* const FRAME_COPY_PATTERN = "%sorig_%d.png";          // prefix, frame
const char* const BOX_FILE_PATTERN = "%sBbox%s%d.bin";           // prefix, class, frame
const char* const IDENTITY_FILE_PATTERN = "%sIds%s%d.bin";       // prefix, class, frame
const char* const TRUTH_FILE_PATTERN = "%sTruth%s%d.bin";        // prefix, class, frame
// prefix, class, first frame, second frame
const char* const NODE_FILE_PATTERN = "%sNodes%s%d_%d.bin";
const char* const ASSOCIATION_FILE_PATTERN = "%sAssociation%s%d_%d.bin";
const char* const WEIGHTS_FILE_PATTERN = "%sWeights%s%d_%d.bin";
const char* const SELECTION_FILE_PATTERN = "%sx%s%d_%d.bin";
const char* const TRACK_FILE_PATTERN = "%sTrack%s%d.bin"; // prefix, class, frame
const char* const TRACK_TEXT_PATTERN = "%stracks%s.txt";  // prefix, class

// ---- Bytes of a file -------------------------------------------------------------

// A read-only view of bytes held elsewhere (a file's contents, a fuzz input);
// it owns nothing and is valid as long as they are.
struct ByteSpan {
    const unsigned char* data;
    size_t size;
};

inline ByteSpan spanOf(const std::vector<unsigned char>& bytes) {
    return ByteSpan{bytes.data(), bytes.size()};
}

// Reads every byte of the regular file at path into *bytes (empty on
// failure). Fails with StatusCode::missing when no file has the name and
// StatusCode::unreadable for a directory, a device, a pipe or a read error;
// the message is "<path>: cannot be opened: <the system's reason>".
Status readFileBytes(const char* path, std::vector<unsigned char>* bytes);

// A few words for a reader's failure code, for callers that name the file in
// a sentence of their own: "no such file", "not a file that can be read", ...
const char* readFailureText(StatusCode code);

// ---- Double arrays -----------------------------------------------------------------

// The whole values of a double-array file's bytes; a cut last value is dropped.
std::vector<double> doublesOfBytes(ByteSpan bytes);

// Reads every value of the file into *values; fails as readFileBytes.
Status loadDoubles(const char* path, std::vector<double>* values);

// Accepts or refuses one value of a file; context is the caller's.
typedef int (*ValueCheck)(double value, const void* context);

// Takes bytes that must hold exactly n whole values (bytes cut inside a value
// are a wrong count), each accepted by check (null: any value), into *values.
// Fails with StatusCode::malformed, naming name and saying which of the two is
// wrong; *values is then empty.
Status exactDoublesOfBytes(ByteSpan bytes, const char* name, int32_t n, ValueCheck check,
                           const void* context, std::vector<double>* values);

// exactDoublesOfBytes on the file's bytes; fails as readFileBytes too.
// *fileBytes (when not null) receives the size of a file that could be read,
// so that a caller can tell a wrong count (see holdsValueCount) from a
// refused value.
Status readExactDoubles(const char* path, int32_t n, ValueCheck check, const void* context,
                        std::vector<double>* values, int64_t* fileBytes);

// True when a file of so many bytes holds exactly n whole values.
bool holdsValueCount(int64_t fileBytes, int32_t n);

// The prefix of the file names that a directory prefix (DIR in the programs'
// usage) gives. A prefix is used verbatim, so "data" names files
// "dataimage_..." beside data, not in it; but one that names a directory
// without its trailing '/', and is no data file's prefix, is taken with the
// '/' (*completed then true). *prefix receives the prefix to use. Fails
// (missing), *prefix untouched, when its directory part ("." when it has none)
// is no directory: no file can be found. Prints nothing.
Status completeDirectoryPrefix(const char* given, std::string* prefix, bool* completed);

// Reads every value of the file. Returns the destination (allocated when
// null) and stores the number of values actually read; returns null and
// leaves *count untouched when the file cannot be read (or the block cannot be
// allocated).
double* readDoubles(const char* path, double* destination, int32_t* count);

// Writes count doubles; 1 when all were written, 0 otherwise. Not atomic: for
// files written into a directory that is itself moved into place.
int writeDoubles(const char* path, const double* values, int32_t count);

// ---- Boxes and candidate matches -------------------------------------------------

// The boxes of a box file's bytes (BOX_FILE_COLUMNS columns; corners
// truncated toward zero, every id NO_IDENTITY).
std::vector<Box> boxesOfBytes(ByteSpan bytes);

// Reads a box file into *boxes; fails as readFileBytes.
Status loadBoxes(const char* path, std::vector<Box>* boxes);

// loadBoxes in the C shape: a file that cannot be read gives 0 boxes.
Box* readBoxes(const char* path, Box* destination, int32_t* count);

// Writes the boxes as a box file (the score column as it is, the ids not);
// as writeDoubles.
int writeBoxes(const char* path, const Box* boxes, int32_t count);

// The 0-based NodePairs of a node file's bytes (NODE_FILE_COLUMNS columns of
// 1-based box rows).
std::vector<NodePair> nodePairsOfBytes(ByteSpan bytes);

// Reads a node file into *pairs; fails as readFileBytes.
Status loadNodePairs(const char* path, std::vector<NodePair>* pairs);

// loadNodePairs in the C shape: a file that cannot be read gives 0 pairs.
NodePair* readNodePairs(const char* path, NodePair* destination, int32_t* count);

// Writes the pairs as a node file, 1-based; as writeDoubles.
int writeNodePairs(const char* path, const NodePair* pairs, int32_t count);

// Reads all values of the file and stores the side n = floor(sqrt(count));
// values beyond n*n are kept. Null (and n = 0) when the file cannot be read.
double* readSquareMatrix(const char* path, double* destination, int32_t* side);

// ---- Selections --------------------------------------------------------------------

// Replaces the file atomically (writeDoublesAtomic) with n bytes as n doubles
// (0.0 and 1.0 for a 0/1 selection); as writeDoublesAtomic.
int writeSelection(const char* path, const unsigned char* selection, int32_t n);

// Takes the bytes of a selection file that holds exactly one 0 or 1 per
// candidate, n in all, into *selection; as exactDoublesOfBytes.
Status selectionOfBytes(ByteSpan bytes, const char* name, int32_t n,
                        std::vector<unsigned char>* selection);

// selectionOfBytes on the file's bytes; fails as readFileBytes too.
Status readSelection(const char* path, int32_t n, std::vector<unsigned char>* selection);

// Reads a double-array file as bytes, each the low 8 bits of the truncated
// value (the inverse of writeSelection). A file that cannot be read gives 0 bytes.
unsigned char* readByteValues(const char* path, unsigned char* destination, int32_t* count);

// ---- Atomic replacement and identity files ------------------------------------
// The identity file of a frame holds one double per row of the frame's box
// file: the identity of that box, 0 up to the palette size - 1, or NO_IDENTITY.

// Replaces path with count doubles: a temporary file beside it (mkstemp) is
// written, flushed and fsync'ed, renamed over path, and the directory is
// fsync'ed. Whenever the process stops, path holds the old or the new values.
// A path that names something other than a regular file (a device, a pipe,
// a directory) is left alone and fails. Fails with StatusCode::writeFailed,
// the message "<path>: <the system's reason>", path as it was and the
// temporary file removed (a failed directory sync alone fails with the new
// file in place but perhaps not yet on disk).
Status writeDoublesAtomic(const char* path, const double* values, int32_t count);

// Replaces path with the size bytes at data, in the steps and with the
// results of writeDoublesAtomic (which writes through it).
Status writeBytesAtomic(const char* path, const void* data, size_t size);

// A file's new bytes, written beside it and waiting to take its place: the
// atomic write of writeDoublesAtomic in two steps, for runs that replace many
// files with a single sync. Stage every file, syncFileSystem once, then
// commit each: every file is then whole on disk before its name points to
// it, so even a power cut leaves each path with its old or its new bytes.
// A staged file that is destroyed, or given another's, before its commit is
// abandoned: its temporary is removed and the path stays as it was.
class StagedFile {
  public:
    StagedFile() = default;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&& other) noexcept;
    ~StagedFile();

    // The temporary file's name; empty when there is nothing to rename.
    const std::string& temporary() const {
        return temporary_;
    }

  private:
    friend Status stageFileBytes(const char*, const void*, size_t, StagedFile*);
    friend Status stageFileParts(const char*, int (*)(std::string*, void*), void*, StagedFile*);
    friend Status commitStagedFile(StagedFile*, const char*);
    friend void abandonStagedFile(StagedFile*);
    std::string temporary_;
};

// Writes the bytes into a new temporary file beside path (not synced) and
// keeps its name in staged; a regular file that already holds exactly these
// bytes is left as it is, times and all, and nothing is staged. Fails as
// writeDoublesAtomic, with nothing staged and nothing left behind.
Status stageFileBytes(const char* path, const void* bytes, size_t size, StagedFile* staged);

// Gives the next part of a file's bytes: fills *part (emptied before each call) and returns 1,
// returns 0 after the last part, or -1 when it fails (errno saying why).
typedef int (*FilePart)(std::string* part, void* context);

// stageFileBytes for bytes made a part at a time by next: each part is written as it comes, so
// that only one is held; the same result as stageFileBytes on the parts joined. A failed part
// fails as a failed write.
Status stageFileParts(const char* path, FilePart next, void* context, StagedFile* staged);

// stageFileBytes for count doubles.
Status stageDoubles(const char* path, const double* values, int32_t count, StagedFile* staged);

// The bytes of writeSelection, staged with stageDoubles; as stageDoubles.
Status stageSelection(const char* path, const unsigned char* selection, int32_t n,
                      StagedFile* staged);

// 1 when the two paths are regular files holding the same bytes; 0 otherwise,
// also when either cannot be read. A run that would replace a file by an
// equal one leaves it in place instead.
int holdSameBytes(const char* path, const char* otherPath);

// Renames the staged temporary over path (the same path it was staged for),
// after syncFileSystem has put its bytes on disk; the rename itself is
// durable after the next sync. Succeeds also when nothing was staged; fails as
// writeDoublesAtomic, path as it was and the temporary removed. staged is
// empty after.
Status commitStagedFile(StagedFile* staged, const char* path);

// Removes the staged temporary, if any: path stays as it was.
void abandonStagedFile(StagedFile* staged);

// Writes every file of the file system that holds path (a directory, or a
// file whose directory is taken) to disk: syncfs. Fails as writeDoublesAtomic.
Status syncFileSystem(const char* path);

// For a writer that must open the file itself (a video writer): creates an
// empty file beside path whose name ends in path's extension, so that a writer
// choosing its format by extension chooses the same, and copies its name into
// temporary (capacity characters). Fails as writeDoublesAtomic, nothing
// created, also when the name does not fit.
Status createTemporaryBeside(const char* path, char* temporary, int32_t capacity);

// Makes the finished temporary file replace path as writeDoublesAtomic's last
// steps do (fsync, rename, directory sync). Fails as writeDoublesAtomic, the
// temporary removed.
Status replaceWithTemporary(const char* temporary, const char* path);

// The steps of the atomic writers, for tests that make one of them fail
// (stageFileBytes has no sync steps).
enum AtomicWriteStep {
    ATOMIC_CREATE,
    ATOMIC_WRITE,
    ATOMIC_SYNC,
    ATOMIC_RENAME,
    ATOMIC_SYNC_DIRECTORY,
    ATOMIC_STEP_COUNT // no step fails
};

// Makes that step fail with an I/O error in every later atomic write (a test's fault);
// ATOMIC_STEP_COUNT restores normal writing.
void failAtomicWriteStep(AtomicWriteStep step);

// Removes the temporary files that writeDoublesAtomic leaves when the process
// is killed before its rename: for each of the count paths, the regular files
// beside it named like it plus a dot and six letters or digits. Nothing else
// is touched; directories that cannot be read are skipped. Returns the number
// of files removed. Call it before the process saves any of those paths, and
// not while another process may be saving them.
int32_t removeAtomicLeftovers(const char* const* paths, int32_t count);

// Reads the whole regular file at path into *bytes. Fails, *bytes untouched,
// with missing for no file, unreadable for something else than a regular file
// or a read error, malformed when it holds more than limit bytes, outOfMemory;
// the message names the file.
Status readFileBytes(const char* path, size_t limit, std::string* bytes);

// Writes the id of each of the count boxes with writeDoublesAtomic; as it.
// The identity file's writer; make-sample writes its truth files with it too.
Status saveIdentities(const char* path, const Box* boxes, int32_t count);

// The bytes of saveIdentities, staged with stageDoubles; as stageDoubles.
Status stageIdentities(const char* path, const Box* boxes, int32_t count, StagedFile* staged);

// Gives each of the count boxes the identity of its row in the bytes of an
// identity file named name: exactly count whole numbers from NO_IDENTITY to
// paletteSize - 1; as exactDoublesOfBytes. On failure no box is changed.
Status identitiesOfBytes(ByteSpan bytes, const char* name, Box* boxes, int32_t count,
                         int32_t paletteSize);

// identitiesOfBytes on the file's bytes; fails as readExactDoubles (whose
// *fileBytes it passes on) too.
Status loadIdentities(const char* path, Box* boxes, int32_t count, int32_t paletteSize,
                      int64_t* fileBytes);

// ---- Appearance files ----------------------------------------------------------
// The appearance file of a frame holds one descriptor per row of the frame's
// box file, in its order: a table of APPEARANCE_COLUMNS columns, stored column
// by column as every table of the directory. A descriptor is the colour
// histogram of the box's upper part (APPEARANCE_BINS values) followed by that
// of its lower part; each part sums to 1, or is all zeros when no pixel of the
// part differs from the background. make-sample computes them (its bins and
// parts are described in tools/sample.h); a directory without these files
// simply lacks the cue.

constexpr int32_t APPEARANCE_BINS = 32;
constexpr int32_t APPEARANCE_COLUMNS = 2 * APPEARANCE_BINS;
const char* const APPEARANCE_FILE_PATTERN = "%sAppearance%s%d.bin"; // prefix, class, frame

// Reads the appearance file of a frame of boxCount boxes into descriptors,
// row-major: descriptors[box * APPEARANCE_COLUMNS + c]. Fails with
// StatusCode::missing when there is no file of that name, unreadable when it
// cannot be read, malformed when its size is not boxCount rows or a value is
// not a finite number from 0 to 1, outOfMemory, and invalidArgument for a
// negative or too large boxCount; the message names the file. descriptors is
// left as it was on failure.
Status readAppearance(const std::string& path, int32_t boxCount, std::vector<double>& descriptors);

// Replaces path atomically (writeDoublesAtomic) with the row-major
// descriptors, whose size must be a multiple of APPEARANCE_COLUMNS
// (invalidArgument otherwise, nothing written). writeFailed, naming the file
// and the system's reason, when a step of the atomic write fails.
Status writeAppearance(const std::string& path, const std::vector<double>& descriptors);

// The bytes of writeAppearance, staged with stageDoubles for a run that syncs
// once; its results as writeAppearance's, nothing staged on failure.
Status stageAppearance(const std::string& path, const std::vector<double>& descriptors,
                       StagedFile* staged);

// ---- Conflict files -------------------------------------------------------------
// The conflict file of a frame pair gives its n x n conflict matrix sparsely,
// for any pair, a gap apart or not: value 0 is the share cost, the entry of
// every two distinct candidates that share a box of either frame (0: no such
// rule); a table of 3 columns follows, stored column by column as every table
// of the directory: the 1-based row and column of an entry and its value,
// which replaces the rule's there. Entries run in strictly increasing (row,
// column) order. So a file of one value is the rule alone, and R entries make
// a file of 1 + 3R values.

constexpr int32_t CONFLICT_ENTRY_COLUMNS = 3;
const char* const CONFLICT_FILE_PATTERN = "%sConflicts%s%d_%d.bin"; // prefix, class, frames

// What a conflict file holds, entries 0-based. Written by readConflictFile.
struct ConflictList {
    double shareCost = 0;
    std::vector<int32_t> rows, columns; // one entry each, inside n x n
    std::vector<double> values;
};

// Reads the conflict file of a pair of n candidates into list. Fails with
// StatusCode::missing when there is no file of that name, unreadable,
// outOfMemory, and malformed (naming the file and the entry) when its value
// count is not 1 + 3R, a value is not finite, or an entry lies outside the
// matrix or out of order. list is left as it was on failure.
Status readConflictFile(const std::string& path, int32_t n, ConflictList& list);

// Writes the list as a conflict file (writeDoubles: for a directory that is
// moved into place); writeFailed naming the file and the reason, and
// invalidArgument when the entries' arrays differ in length or do not fit.
Status writeConflictFile(const std::string& path, const ConflictList& list);

// ---- The candidate files of a frame pair -------------------------------------------

// The names of the files of the frame pair (f1, f2).
struct FramePairFiles {
    char boxes1[TEXT_BUFFER_SIZE];    // box file of f1
    char boxes2[TEXT_BUFFER_SIZE];    // box file of f2
    char nodes[TEXT_BUFFER_SIZE];     // candidate matches
    char conflicts[TEXT_BUFFER_SIZE]; // association (conflict) matrix
    char weights[TEXT_BUFFER_SIZE];   // weights of the matches
    char selection[TEXT_BUFFER_SIZE]; // the chosen matches
};

// What the candidate files of a pair hold. After readFramePair succeeds,
// pairs.size() == weights.size() == n and conflicts.size() == n * n.
struct FramePairData {
    std::vector<Box> boxes1;
    std::vector<Box> boxes2;
    int32_t boxCount1 = 0;         // the frames' box counts: boxes1.size() and boxes2.size()
    int32_t boxCount2 = 0;         // when read here, the caller's with readPairCandidates
    std::vector<NodePair> pairs;   // may name boxes the frames lack: see isMatchInFrames
    std::vector<double> conflicts; // row-major n x n
    std::vector<double> weights;   // rescaled in place by a solver
    int32_t n = 0;                 // the weights file's value count
};

// Forms the six names under the directory prefix and class; fails
// (StatusCode::invalidArgument) when one does not fit in TEXT_BUFFER_SIZE
// characters.
Status formFramePairNames(const char* directory, const char* className, int32_t f1, int32_t f2,
                          FramePairFiles* files);

// Reads both box files, the node, association and weights files into data
// and checks that their counts agree. Fails on a file that cannot be read
// (the message names it and says why) or disagreeing counts
// (StatusCode::malformed); what was read stays in data either way.
Status readFramePair(const FramePairFiles* files, FramePairData* data);

// readFramePair without the box files, for a caller that holds the frames'
// boxes already: reads the node, association and weights files, checks their
// counts, and leaves the boxes and their counts as they are.
Status readPairCandidates(const FramePairFiles* files, FramePairData* data);

// readPairCandidates for a pair that has a conflict file (conflictPath): reads
// the node and weights files and the conflict file into conflicts instead of
// the association file, which is not read (data->conflicts stays empty), and
// checks the counts; fails as readPairCandidates, the message naming the file.
Status readSparsePairCandidates(const FramePairFiles* files, const char* conflictPath,
                                FramePairData* data, ConflictList* conflicts);

// 1 when both boxes of the match lie in their frames' arrays.
int isMatchInFrames(const NodePair& pair, int32_t boxCount1, int32_t boxCount2);

// ---- Text dump ---------------------------------------------------------------

// Returns one element's value as a double, from a pointer to it.
typedef double (*ValueReader)(const void* element);

// The default ValueReader: the double stored at element.
double readDoubleAt(const void* element);

// Writes "size: %d\n" and then one "%lf\n" line per element, reading count
// elements stride bytes apart with reader (readDoubleAt when null). A negative
// count writes the size line and no values. Returns 1 when the file was
// written, 0 when it cannot be opened or a write fails.
int dumpValuesText(const char* path, const void* first, int count, int stride, ValueReader reader);

// ---- MOTChallenge text files ----------------------------------------------------
// One box a line, comma separated: frame,id,left,top,width,height,conf,x,y,z,
// or the ground truth's 9 columns frame,id,left,top,width,height,flag,class,
// visibility. Spaces and tabs may surround a value; blank lines are skipped;
// a line may end in CR LF. The reader is the project's one reader of the
// format and writeMotBoxesAtomic its one writer.

// One line of a MOTChallenge file. frame and id are whole numbers (frame 0 up,
// id any, -1 for a detection); width and height are 0 or more; every value is
// finite. A 9-column line stores flag in conf, class in x, visibility in y and
// 0 in z. Written by readMotBoxes and by the programs that make tracks.
struct MotBox {
    int32_t frame;
    int32_t id;
    double left, top, width, height; // pixels; the box is [left, left+width] x [top, top+height]
    double conf;                     // detection score, or the ground truth's flag (0: ignored)
    double x, y, z;                  // world position, or class, visibility and 0
};

// Takes every box of the text of a MOTChallenge file named name, in order,
// into *boxes. Fails with StatusCode::malformed, *boxes empty, when a line is
// no box: the message names the file and the line, counted from 1.
Status motBoxesOfText(ByteSpan text, const char* name, std::vector<MotBox>* boxes);

// motBoxesOfText on the file's bytes; fails as readFileBytes too.
Status readMotBoxes(const char* path, std::vector<MotBox>* boxes);

// Replaces path atomically (writeBytesAtomic) with the count boxes in 10
// columns, sorted by frame and then id (the writer sorts; the caller's array
// is left as it is), each value in the fewest digits that read back to the
// same double. Fails as writeBytesAtomic, path as it was.
Status writeMotBoxesAtomic(const char* path, const MotBox* boxes, int32_t count);

// writeMotBoxesAtomic's text staged with stageFileBytes, for a run that syncs
// once and then commits; fails as stageFileBytes.
Status stageMotBoxes(const char* path, const MotBox* boxes, int32_t count, StagedFile* staged);

// Gives the next part of a text's boxes: fills *boxes (emptied before each call) and returns 1,
// returns 0 after the last part, or -1 when it fails (errno saying why). Every part's frames
// come after those of the parts before it.
typedef int (*MotBoxPart)(std::vector<MotBox>* boxes, void* context);

// stageMotBoxes for boxes given a part at a time, so that only one part and its text are held:
// the same bytes as stageMotBoxes on all of them; fails as stageFileParts.
Status stageMotBoxParts(const char* path, MotBoxPart next, void* context, StagedFile* staged);

// The MOTChallenge box of a box-file box in frame with id: left x1, top y1,
// width x2 - x1, height y2 - y1 (as track writes them), conf 1, x, y, z -1.
MotBox motBoxOfBox(const Box& box, int32_t frame, int32_t id);

// The box-file box of a MOTChallenge box in an image of width x height
// pixels: x1 = floor(left), y1 = floor(top), x2 = floor(left + width + 0.5),
// y2 = floor(top + height + 0.5), each clipped to the image; score 0, id
// NO_IDENTITY. Returns 1; 0, *box untouched, when the clipped box is empty
// (x2 <= x1 or y2 <= y1: no area in the MOTChallenge sense).
int boxOfMotBox(const MotBox& mot, int32_t width, int32_t height, Box* box);

// ---- The sequence description ----------------------------------------------------
// A data directory describes its sequence in SEQUENCE_INFO_PATTERN's file, an
// INI text in the benchmark's seqinfo.ini form: a [Sequence] section with
// name, imDir, frameRate, seqLength, imWidth, imHeight and imExt, and this
// project's [Directory] section with firstFrame and lastFrame (the
// directory's frames), motOffset (benchmark frame = directory frame +
// motOffset) and, for boxes from a detector, minConfidence. A benchmark's own seqinfo.ini has no
// [Directory] section and numbers its frames from 1: firstFrame is then 0, lastFrame seqLength - 1
// and motOffset 1. Lines are "[section]", "key = value", blank or a comment
// (';' or '#' first); keys of other sections and unknown keys are left out.
// Beside it, TRUTH_TEXT_PATTERN's file keeps the sequence's ground truth in
// MOTChallenge text exactly as it was given.

const char* const SEQUENCE_INFO_PATTERN = "%sseqinfo.ini"; // prefix
const char* const TRUTH_TEXT_PATTERN = "%sgt.txt";         // prefix
constexpr int32_t MOT_FIRST_FRAME = 1;                     // the benchmark's first frame number

// What a sequence description holds. length == lastFrame - firstFrame + 1.
struct SequenceInfo {
    std::string name;           // the sequence's name
    std::string imageDirectory; // imDir: the folder of its images
    double frameRate;           // frames a second, above 0
    int32_t length;             // seqLength: its frames, 1 up
    int32_t imageWidth;         // pixels, 1 up
    int32_t imageHeight;        // pixels, 1 up
    std::string imageExtension; // imExt, such as ".jpg"
    int32_t firstFrame;         // the directory's first frame, 0 up
    int32_t lastFrame;          // its last frame
    int32_t motOffset;          // benchmark frame = directory frame + motOffset
    // minConfidence of [Directory], when the boxes came from a detector: the
    // confidence C at the box files' cut-off, each box scoring its detector
    // confidence conf - C + BOX_SCORE_CUTOFF. Finite when hasMinConfidence.
    bool hasMinConfidence = false;
    double minConfidence = 0.0;
};

// The detector confidence of a box of the directory from its score, as the
// description's minConfidence says, rounded to 15 significant digits so that a
// confidence the detection file wrote in at most that many comes back exactly;
// false, *confidence untouched, when the description has none (boxes of no
// detector, or an older directory).
bool detectorConfidence(const SequenceInfo& info, double score, double* confidence);

// Reads the description at path into *info. Fails, *info untouched, with
// missing for no file, unreadable, or malformed naming the file and the line
// (or the key that is not there) and what is wrong with it.
Status readSequenceInfo(const char* path, SequenceInfo* info);

// Replaces path atomically with the description, both sections. Fails with
// invalidArgument, path untouched, for an empty text value or one that holds
// a control character (a tab inside is fine) or has spaces at its ends, or frames that disagree
// with the length; writeFailed when the file cannot be written.
Status writeSequenceInfo(const char* path, const SequenceInfo& info);

// The frames and offset a program takes for a data directory when not told.
struct SequenceRange {
    int32_t first;     // first frame
    int32_t last;      // last frame, first <= last
    int32_t motOffset; // benchmark frame = directory frame + motOffset
    int described;     // 1: from the sequence description; 0: from the box files present
};

// The range of the directory prefix: its sequence description's; without one,
// the lowest and the highest frame that has a box file of the class, offset 0.
// Fails, *range untouched, when the description cannot be read or is
// malformed (as readSequenceInfo), or neither it nor any box file is there.
Status findSequenceRange(const char* prefix, const char* className, SequenceRange* range);

#endif
