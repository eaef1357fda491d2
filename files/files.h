// files.h - double-array files, the records read from them, and a text dump.
//
// A double-array file is a headerless run of little-endian IEEE-754 doubles;
// its value count is its size in bytes divided by 8, rounded down. A table of
// R rows and K columns is stored column by column: row r of column c is value
// c*R + r, and a reader takes R = count / K.
//
// Every reader takes an optional destination and an optional pointer that
// receives the element count. Without a destination it allocates a block with
// malloc that the caller releases with free (for zero elements the block may
// be null; free accepts it). A caller's destination must hold the whole file.
// Readers print nothing; writers print nothing and return 1 on success, 0 when
// the file cannot be opened or not every value was written.
#ifndef FILES_FILES_H
#define FILES_FILES_H

#include <cstddef>
#include <cstdint>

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
enum { NO_IDENTITY = -1 };

// ---- Names in a data directory ---------------------------------------------------
// printf patterns of the data directory's files, for formatString: the
// directory prefix (used verbatim, so it ends with a separator), then the class
// and the frame numbers, in decimal, as each pattern shows. The annotated frames
// run from FIRST_FRAME to LAST_FRAME.

enum { FIRST_FRAME = 208, LAST_FRAME = 365 };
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

// Reads every value of the file. Returns the destination (allocated when
// null) and stores the number of values actually read; returns null and
// leaves *count untouched when the file cannot be opened.
double* readDoubles(const char* path, double* destination, int32_t* count);

// Writes count doubles; 1 when all were written, 0 otherwise.
int writeDoubles(const char* path, const double* values, int32_t count);

// Reads a box file (5 columns x1, y1, x2, y2, score; corners truncated toward
// zero, every id NO_IDENTITY). A missing file gives 0 boxes.
Box* readBoxes(const char* path, Box* destination, int32_t* count);

// Reads a node file (2 columns of 1-based box rows) as 0-based NodePairs. A
// missing file gives 0 pairs.
NodePair* readNodePairs(const char* path, NodePair* destination, int32_t* count);

// Reads all values of the file and stores the side n = floor(sqrt(count));
// values beyond n*n are kept. Null (and n = 0) when the file cannot be opened.
double* readSquareMatrix(const char* path, double* destination, int32_t* side);

// Writes n bytes as n doubles (0.0 and 1.0 for a 0/1 selection); as
// writeDoubles.
int writeSelection(const char* path, const unsigned char* selection, int32_t n);

// Reads a double-array file as bytes, each the low 8 bits of the truncated
// value (the inverse of writeSelection). A missing file gives 0 bytes.
unsigned char* readByteValues(const char* path, unsigned char* destination, int32_t* count);

// ---- Atomic replacement and identity files ------------------------------------
// The identity file of a frame holds one double per row of the frame's box
// file: the identity of that box, 0 up to the palette size - 1, or NO_IDENTITY.

// Replaces path with count doubles: a temporary file beside it (mkstemp) is
// written, flushed and fsync'ed, renamed over path, and the directory is
// fsync'ed. Whenever the process stops, path holds the old or the new values.
// Returns 1 on success; 0 with errno set, path as it was and the temporary
// file removed (a failed directory sync alone returns 0 with the new file in
// place but perhaps not yet on disk).
int writeDoublesAtomic(const char* path, const double* values, int32_t count);

// Replaces path with the size bytes at data, in the steps and with the
// results of writeDoublesAtomic (which writes through it).
int writeBytesAtomic(const char* path, const void* data, size_t size);

// Replaces path with the bytes as writeDoublesAtomic does, but syncs nothing:
// while the system runs, path holds the old or the new bytes, and a stopped
// process leaves no temporary file; the new bytes are durable only after
// syncFileSystem. For runs that write many files and sync once at the end.
// A regular file that already holds exactly these bytes is left as it is
// (its times too). Returns 1; 0 with errno set, path as it was and the
// temporary removed.
int replaceFileBytes(const char* path, const void* bytes, size_t size);

// replaceFileBytes for count doubles.
int replaceDoubles(const char* path, const double* values, int32_t count);

// The bytes of writeSelection, written with replaceDoubles; as replaceDoubles
// (0 also when memory runs out).
int replaceSelection(const char* path, const unsigned char* selection, int32_t n);

// Writes every file of the file system that holds path (a directory, or a
// file whose directory is taken) to disk: syncfs. Returns 1; 0 with errno set.
int syncFileSystem(const char* path);

// The steps of writeDoublesAtomic, for tests that make one of them fail
// (replaceFileBytes has no sync steps).
enum AtomicWriteStep {
    ATOMIC_CREATE,
    ATOMIC_WRITE,
    ATOMIC_SYNC,
    ATOMIC_RENAME,
    ATOMIC_SYNC_DIRECTORY,
    ATOMIC_STEP_COUNT // no step fails
};

// Makes that step fail with EIO in every later writeDoublesAtomic (a test's
// fault); ATOMIC_STEP_COUNT restores normal writing.
void failAtomicWriteStep(AtomicWriteStep step);

// Writes the id of each of the count boxes with writeDoublesAtomic; as it.
int saveIdentities(const char* path, const Box* boxes, int32_t count);

enum IdentityFileStatus {
    IDENTITY_FILE_LOADED,      // every box took its identity
    IDENTITY_FILE_MISSING,     // no file of that name
    IDENTITY_FILE_WRONG_COUNT, // not exactly count whole values
    IDENTITY_FILE_BAD_VALUE,   // a value that is no whole number from -1 to paletteSize - 1
    IDENTITY_FILE_UNREADABLE   // a name that cannot be read as a file (a directory, say)
};

// Gives each of the count boxes the identity of its row in the file. Unless
// the result is IDENTITY_FILE_LOADED no box is changed. *fileCount (when not
// null) receives the number of whole values of a file that could be read.
IdentityFileStatus loadIdentities(const char* path, Box* boxes, int32_t count, int32_t paletteSize,
                                  int32_t* fileCount);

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

enum MotTextStatus {
    MOT_TEXT_READ,      // every line was read
    MOT_TEXT_UNREADABLE, // the file cannot be opened or read (missing, a directory)
    MOT_TEXT_MALFORMED, // a line is not a box; the message names it
    MOT_TEXT_NO_MEMORY  // the boxes do not fit in memory
};

enum { MOT_TEXT_MESSAGE_SIZE = 2048 };

// Reads every box of the file, in file order, into *boxes (a block from
// malloc the caller frees; null for no boxes) and *count. Unless the result is
// MOT_TEXT_READ, *boxes is null, *count 0, and message (when not null, of
// MOT_TEXT_MESSAGE_SIZE characters) says what is wrong with the file's name
// and, for a malformed line, its number, counted from 1.
MotTextStatus readMotBoxes(const char* path, MotBox** boxes, int32_t* count, char* message);

// Replaces path atomically (writeBytesAtomic) with the count boxes in 10
// columns, sorted by frame and then id (the writer sorts; the caller's array
// is left as it is), each value in the fewest digits that read back to the
// same double. Returns 1 on success; 0 with path as it was when memory runs
// out or a step of the atomic write fails (errno then tells why).
int writeMotBoxesAtomic(const char* path, const MotBox* boxes, int32_t count);

// writeMotBoxesAtomic's text written with replaceFileBytes: atomic while the
// system runs, durable after syncFileSystem; for runs that sync once at the
// end. Returns as writeMotBoxesAtomic.
int replaceMotBoxes(const char* path, const MotBox* boxes, int32_t count);

#endif
