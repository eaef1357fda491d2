// support.cpp - shared test fixtures: files, child processes, an X server.
#include "tests/support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

// mkdtemp replaces the X's in place, so the pattern is copied into a writable, null-terminated
// buffer. The stored path ends in a slash, so a file name can be appended directly.
TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "pedtest-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) ADD_FAILURE() << "cannot make a temporary directory";
    path_ = std::string(name.data()) + "/";
}

TempDir::~TempDir() {
    // With an error code, remove_all reports a failed deletion there instead of throwing, which
    // from a destructor would end the test program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

// The file holds raw doubles in the machine's byte order, with no header or count; readDoubleFile
// derives the count from the file's size.
void writeDoubleFile(const std::string& path, const std::vector<double>& values) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(values.data()),
               (std::streamsize)(values.size() * sizeof(double)));
    if (!file) ADD_FAILURE() << "cannot write " << path;
}

// Stores the boxes by column: all x1, then all y1, x2, y2 and score. With two boxes the file has
// ten doubles and the second box's y1 is at index 3. The ids are not written.
void writeBoxFile(const std::string& path, const std::vector<Box>& boxes) {
    std::vector<double> columns;
    for (const Box& box : boxes)
        columns.push_back(box.x1);
    for (const Box& box : boxes)
        columns.push_back(box.y1);
    for (const Box& box : boxes)
        columns.push_back(box.x2);
    for (const Box& box : boxes)
        columns.push_back(box.y2);
    for (const Box& box : boxes)
        columns.push_back(box.score);
    writeDoubleFile(path, columns);
}

// Makes one candidate for each pairing of an earlier with a later box, numbered i * later.size() +
// j. With 2 earlier and 3 later boxes there are 6 candidates, and candidate 4 pairs row 2 with row
// 2. The three files must keep this same order.
void writeAllPairFiles(const std::string& directory, int first, int second,
                       const std::vector<Box>& earlier, const std::vector<Box>& later,
                       const std::function<double(const Box&, const Box&)>& weight) {
    const double sharedBoxCost = 10;
    std::vector<double> firstRows, secondRows, weights;
    for (size_t i = 0; i < earlier.size(); i++)
        for (size_t j = 0; j < later.size(); j++) {
            // Rows are stored counting from 1, while i and j count from 0.
            firstRows.push_back((double)i + 1);
            secondRows.push_back((double)j + 1);
            weights.push_back(weight(earlier[i], later[j]));
        }
    size_t n = weights.size();
    std::vector<double> conflicts(n * n, 0);
    // Two candidates conflict when they use the same earlier or the same later box. Both (a, b)
    // and (b, a) are set, so the matrix is symmetric; a != b keeps the diagonal zero, as each
    // candidate shares both boxes with itself.
    for (size_t a = 0; a < n; a++)
        for (size_t b = 0; b < n; b++)
            if (a != b && (firstRows[a] == firstRows[b] || secondRows[a] == secondRows[b]))
                conflicts[a * n + b] = sharedBoxCost;
    // The nodes file is two columns of n values: all the earlier rows, then all the later rows.
    std::vector<double> nodes = firstRows;
    nodes.insert(nodes.end(), secondRows.begin(), secondRows.end());
    // For frames 1 and 2 the names end in "1_2.bin". The directory is joined as it stands, so it
    // must end in a separator.
    std::string pair = std::to_string(first) + "_" + std::to_string(second) + ".bin";
    writeDoubleFile(directory + "NodesPed" + pair, nodes);
    writeDoubleFile(directory + "WeightsPed" + pair, weights);
    writeDoubleFile(directory + "AssociationPed" + pair, conflicts);
}

// Bytes after the last whole double are dropped: a 20-byte file gives 2 values. An unreadable file
// records a test failure in readTextFile and gives an empty vector.
std::vector<double> readDoubleFile(const std::string& path) {
    std::string bytes = readTextFile(path);
    std::vector<double> values(bytes.size() / sizeof(double));
    // An empty vector's data() may be null, which memcpy must not be handed.
    if (!values.empty()) memcpy(values.data(), bytes.data(), values.size() * sizeof(double));
    return values;
}

void writeTextFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file) ADD_FAILURE() << "cannot write " << path;
}

std::string readTextFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        ADD_FAILURE() << "cannot read " << path;
        return "";
    }
    std::ostringstream text;
    // An empty file makes this insertion set the fail bit of text, but str() still returns the
    // empty string, so no check follows.
    text << file.rdbuf();
    return text.str();
}

bool fileExists(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

// The boxes differ only in their id; order and duplicates are kept, so idsOf returns the same
// list.
std::vector<Box> boxesWithIds(const std::vector<int32_t>& ids) {
    std::vector<Box> boxes;
    for (int32_t id : ids)
        boxes.push_back(Box{0, 0, 10, 10, 1.0, id});
    return boxes;
}

std::vector<int32_t> idsOf(const std::vector<Box>& boxes) {
    std::vector<int32_t> ids;
    for (const Box& box : boxes)
        ids.push_back(box.id);
    return ids;
}

void pauseMilliseconds(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Only the 20 ms pauses count towards the limit, not the time spent in the condition, so a slow
// condition makes the wait longer. The condition is tested at least once, even with a limit of 0.
bool waitUntil(const std::function<bool()>& condition, double seconds) {
    for (int waited = 0; waited < seconds * 1000; waited += 20) {
        if (condition()) return true;
        pauseMilliseconds(20);
    }
    return condition();
}

std::vector<MotBox> readMotFile(const std::string& path) {
    std::vector<MotBox> read;
    EXPECT_TRUE(readMotBoxes(path.c_str(), &read).ok()) << path;
    return read;
}

// The search resumes one character after each match, so overlapping matches count: "aa" occurs
// twice in "aaa".
int count(const std::string& text, const std::string& part) {
    int found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        found++;
    return found;
}

// The values are empty on purpose: applyEnvironment removes such variables, so the child finds no
// display and no chosen Qt platform.
const std::vector<std::string> NO_DISPLAY = {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="};

// ---- Child processes -----------------------------------------------------------

static void applyEnvironment(const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) {
        size_t equals = entry.find('=');
        // An entry without an equals sign is ignored. Only the first one splits the entry, so a
        // value may itself contain more.
        if (equals == std::string::npos) continue;
        std::string name = entry.substr(0, equals);
        std::string value = entry.substr(equals + 1);
        if (value.empty())
            unsetenv(name.c_str());
        else
            setenv(name.c_str(), value.c_str(), 1);
    }
}

static void redirect(const std::string& path, int flags, int target) {
    int fd = open(path.c_str(), flags, 0600);
    // This runs in the forked child, where _exit avoids running the test program's exit handlers
    // and flushing its copied stdio buffers.
    if (fd < 0) _exit(126);
    dup2(fd, target);
    close(fd);
}

// The standard streams are files rather than pipes, so a child that prints a lot never blocks
// waiting for the test to read.
ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& input,
                           const std::vector<std::string>& extraEnvironment) {
    // The input must be written before the fork, because the child opens the file without O_CREAT.
    writeTextFile(streams_.file("in"), input);
    pid_ = fork();
    if (pid_ < 0) {
        ADD_FAILURE() << "fork failed";
        return;
    }
    // The parent leaves here; everything below runs in the child alone and ends in execvp or
    // _exit.
    if (pid_ > 0) return;
    applyEnvironment(extraEnvironment);
    redirect(streams_.file("in"), O_RDONLY, 0);
    redirect(streams_.file("out"), O_WRONLY | O_CREAT | O_TRUNC, 1);
    redirect(streams_.file("err"), O_WRONLY | O_CREAT | O_TRUNC, 2);
    std::vector<char*> arguments;
    for (const std::string& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    execvp(arguments[0], arguments.data());
    // Reached only when execvp fails; 127 is also what shells report for a command that is not
    // found.
    _exit(127);
}

ChildProcess::~ChildProcess() {
    // Once the child has been reaped its pid may belong to another process, so ended_ guards the
    // signal. The waitpid keeps a killed child from staying a zombie.
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

// Follows the shell convention: exit codes pass through, and death by a signal gives 128 plus its
// number, so SIGKILL (9) gives 137.
static int exitStatusOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

bool ChildProcess::running() {
    if (pid_ <= 0 || ended_) return false;
    int status;
    // WNOHANG makes waitpid return 0 while the child lives. An ended child's status can be
    // collected only once, so it is stored together with ended_ for later calls.
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    ended_ = true;
    status_ = exitStatusOf(status);
    return false;
}

int ChildProcess::wait(double timeoutSeconds) {
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds((long long)(timeoutSeconds * 1000));
    while (running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            // The order matters: kill does nothing once ended_ is set, and the blocking waitpid
            // relies on the signal having been sent.
            kill(SIGKILL);
            waitpid(pid_, nullptr, 0);
            ended_ = true;
            ADD_FAILURE() << "child process timed out";
            return -1;
        }
        pauseMilliseconds(5);
    }
    return status_;
}

void ChildProcess::kill(int signal) {
    if (pid_ > 0 && !ended_) ::kill(pid_, signal);
}

// Reads the file anew at each call, so during a run it returns what the child has written so far.
std::string ChildProcess::out() const {
    return readTextFile(streams_.file("out"));
}

std::string ChildProcess::err() const {
    return readTextFile(streams_.file("err"));
}

// The output is read into the result before child is destroyed. A timeout shows as status -1
// besides the recorded test failure.
ProgramResult runProgram(const std::vector<std::string>& argv, const std::string& input,
                         const std::vector<std::string>& extraEnvironment, double timeoutSeconds) {
    ChildProcess child(argv, input, extraEnvironment);
    int status = child.wait(timeoutSeconds);
    return {status, child.out(), child.err()};
}

// ---- X server ----------------------------------------------------------------------

// Starts Xvfb on a free display it chooses itself; false when it did not start.
bool XServer::start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
        close(fds[0]);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        std::string fd = std::to_string(fds[1]);
        // Without -noreset the server resets whenever its last client leaves, as between two
        // program runs of one test, and a program that connects during the reset finds no
        // display: its toolkit aborts ("could not connect to display") and no window comes.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-screen", "0",
               screenSize_.c_str(), "-fbdir", framebuffer_.path().c_str(), "-nolisten", "tcp",
               (char*)nullptr);
        _exit(127);
    }
    // The parent's copy of the write end must be closed, or the read below would never see end of
    // file when Xvfb exits without naming a display.
    close(fds[1]);
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    display_ = ":" + number;
    return pid_ > 0 && !number.empty();
}

// Resetting pid_ makes a second call do nothing, as when the destructor follows a failed last
// attempt in the constructor.
void XServer::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

// A server that named its display once refused every client on a loaded
// machine ("could not connect to display"); such a server is replaced.
XServer::XServer(int width, int height)
    : screenSize_(std::to_string(width) + "x" + std::to_string(height) + "x24") {
    for (int attempt = 0; attempt < SERVER_ATTEMPTS; attempt++) {
        // A display number alone is not enough: xdotool must also connect and get an answer before
        // the server is accepted.
        if (start() && waitUntil([&] { return xdotool({"getmouselocation"}) == 0; }, 5)) return;
        stop();
    }
    ADD_FAILURE() << "Xvfb did not start";
}

XServer::~XServer() {
    stop();
}

// The XWD file header: 25 big-endian 32-bit fields, of which these are read.
enum {
    XWD_HEADER_SIZE = 0,
    XWD_WIDTH = 4,
    XWD_HEIGHT = 5,
    XWD_BYTE_ORDER = 7,
    XWD_BITS_PER_PIXEL = 11,
    XWD_BYTES_PER_LINE = 12,
    XWD_RED_MASK = 14,
    XWD_GREEN_MASK = 15,
    XWD_BLUE_MASK = 16,
    XWD_COLOUR_COUNT = 19,
    // This is the number of fields and the next the bytes in one colour map entry; the values
    // above are field indices, each field lying at byte index * 4.
    XWD_FIELDS = 25,
    XWD_COLOUR_SIZE = 12
};

static uint32_t bigEndianAt(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    // The cast stops bytes from 0x80 up from being sign-extended and overwriting the higher bits.
    for (size_t i = 0; i < 4; i++)
        value = value << 8 | (unsigned char)bytes[offset + i];
    return value;
}

static uint8_t maskedChannel(uint32_t pixel, uint32_t mask) {
    // A zero mask has no set bit, so the search for the lowest one below would not end. Otherwise
    // mask 0xff00 gives shift 8, and pixel 0x123456 yields 0x34.
    if (mask == 0) return 0;
    int shift = 0;
    while (!(mask >> shift & 1))
        shift++;
    return (uint8_t)((pixel & mask) >> shift);
}

// Decodes the framebuffer file that Xvfb keeps in the -fbdir directory. The result is an empty
// image when the file is missing, too short or not 32 bits per pixel.
cv::Mat XServer::screen() const {
    std::ifstream file(framebuffer_.file("Xvfb_screen0"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() < XWD_FIELDS * 4) return cv::Mat();
    auto field = [&](int index) { return bigEndianAt(bytes, (size_t)index * 4); };
    uint32_t width = field(XWD_WIDTH), height = field(XWD_HEIGHT), line = field(XWD_BYTES_PER_LINE);
    // The pixels follow the header, whose size the file itself states, and the colour map.
    size_t start = field(XWD_HEADER_SIZE) + (size_t)field(XWD_COLOUR_COUNT) * XWD_COLOUR_SIZE;
    if (field(XWD_BITS_PER_PIXEL) != 32 || bytes.size() < start + (size_t)line * height)
        return cv::Mat();
    bool mostFirst = field(XWD_BYTE_ORDER) != 0;
    const uint32_t blue = field(XWD_BLUE_MASK), green = field(XWD_GREEN_MASK),
                   red = field(XWD_RED_MASK);
    cv::Mat image((int)height, (int)width, CV_8UC3);
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            // Rows are spaced by the file's bytes per line, which may be more than width * 4.
            size_t at = start + (size_t)y * line + (size_t)x * 4;
            uint32_t pixel = 0;
            for (size_t i = 0; i < 4; i++) {
                // The most significant byte is taken first: with the least significant stored
                // first, bytes 11 22 33 00 (hex) are read backwards and give 0x00332211.
                uint32_t byte = (unsigned char)bytes[at + (mostFirst ? i : 3 - i)];
                pixel = pixel << 8 | byte;
            }
            // OpenCV's usual channel order is blue, green, red.
            image.at<cv::Vec3b>((int)y, (int)x) = cv::Vec3b(
                maskedChannel(pixel, blue), maskedChannel(pixel, green), maskedChannel(pixel, red));
        }
    }
    return image;
}

std::vector<std::string> XServer::environment() const {
    // The empty entry removes WAYLAND_DISPLAY, and xcb makes Qt programs use this X server.
    return {"DISPLAY=" + display_, "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=xcb"};
}

int XServer::xdotool(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runProgram(argv, "", environment(), 30).status;
}

bool XServer::waitForWindow(const std::string& name, double timeoutSeconds) const {
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds((long long)(timeoutSeconds * 1000));
    while (std::chrono::steady_clock::now() < deadline) {
        // xdotool treats the name as a regular expression; the anchors demand the whole title, but
        // special characters in name keep their pattern meaning.
        if (xdotool({"search", "--onlyvisible", "--name", "^" + name + "$"}) == 0) return true;
        pauseMilliseconds(50);
    }
    return false;
}

bool XServer::windowRect(const std::string& name, cv::Rect* rect) const {
    ProgramResult result = runProgram(
        {"xdotool", "search", "--onlyvisible", "--name", "^" + name + "$", "getwindowgeometry"}, "",
        environment(), 30);
    size_t position = result.out.find("Position: ");
    size_t geometry = result.out.find("Geometry: ");
    if (result.status != 0 || position == std::string::npos || geometry == std::string::npos)
        return false;
    // Both pairs must parse in full; on false, rect may already be partly overwritten.
    // windowPosition passes a local one, so its caller's x and y stay untouched on failure.
    return sscanf(result.out.c_str() + position, "Position: %d,%d", &rect->x, &rect->y) == 2 &&
           sscanf(result.out.c_str() + geometry, "Geometry: %dx%d", &rect->width, &rect->height) ==
               2;
}

bool XServer::windowPosition(const std::string& name, int* x, int* y) const {
    cv::Rect rect;
    if (!windowRect(name, &rect)) return false;
    *x = rect.x;
    *y = rect.y;
    return true;
}
