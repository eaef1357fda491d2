// support.h - fixtures the tests share: temporary directories, double-array
// files, child processes with captured output, and an X server with xdotool
// for tests that drive real windows.
#ifndef TESTS_SUPPORT_H
#define TESTS_SUPPORT_H

#include "files/files.h"

#include <opencv2/core.hpp>

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// A fresh directory under the system's temporary folder, removed with its
// contents when the object goes. path() ends with a '/', as the programs'
// directory arguments do.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const {
        return path_;
    }
    std::string file(const std::string& name) const {
        return path_ + name;
    }

  private:
    std::string path_;
};

// Whole-file helpers; they fail the current test when the file cannot be used.
void writeDoubleFile(const std::string& path, const std::vector<double>& values);
std::vector<double> readDoubleFile(const std::string& path);
void writeTextFile(const std::string& path, const std::string& text);
std::string readTextFile(const std::string& path);
bool fileExists(const std::string& path);
// The boxes of a MOTChallenge text file, in file order.
std::vector<MotBox> readMotFile(const std::string& path);

// A child process whose standard output and error go to files; standard input
// is the given text (empty: end of input at once).
class ChildProcess {
  public:
    // Starts argv[0] with the arguments; extraEnvironment holds "NAME=value"
    // entries set for the child, and "NAME=" entries unset it.
    ChildProcess(const std::vector<std::string>& argv, const std::string& input = "",
                 const std::vector<std::string>& extraEnvironment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Waits up to timeoutSeconds; returns the exit status, 128 + the signal
    // for a killed child, or -1 on time-out (the child is then killed).
    int wait(double timeoutSeconds = 120);
    // True while the child has not ended.
    bool running();
    void kill(int signal);
    pid_t pid() const {
        return pid_;
    }
    std::string out() const;
    std::string err() const;

  private:
    pid_t pid_ = -1;
    int status_ = -1;
    bool ended_ = false;
    TempDir streams_;
};

// Runs a program to its end; the usual way to call a command-line program.
struct ProgramResult {
    int status;
    std::string out;
    std::string err;
};
ProgramResult runProgram(const std::vector<std::string>& argv, const std::string& input = "",
                         const std::vector<std::string>& extraEnvironment = {},
                         double timeoutSeconds = 300);

// An Xvfb server on a free display number (Xvfb picks it), 1600x1200x24,
// started by the constructor and stopped by its process id when it goes.
// Its screen can be read back, for tests of what a window shows.
class XServer {
  public:
    // A screen of width x height pixels.
    explicit XServer(int width = 1600, int height = 1200);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    bool ok() const {
        return pid_ > 0;
    }
    // ":N", for DISPLAY.
    const std::string& display() const {
        return display_;
    }
    // The environment entries a window program needs on this server.
    std::vector<std::string> environment() const;
    // Runs xdotool with the arguments on this server; returns its exit status.
    int xdotool(const std::vector<std::string>& arguments) const;
    // Waits until a window of that exact name is mapped; true when it is.
    bool waitForWindow(const std::string& name, double timeoutSeconds = 60) const;
    // The screen position of a window's top-left corner; false if not found.
    bool windowPosition(const std::string& name, int* x, int* y) const;
    // The screen rectangle of a window, its position and size; false if not found.
    bool windowRect(const std::string& name, cv::Rect* rect) const;
    // What the screen shows now, 8-bit blue-green-red, read from the server's
    // framebuffer file; empty when it cannot be read.
    cv::Mat screen() const;

  private:
    static constexpr int SERVER_ATTEMPTS = 3;
    bool start();
    void stop();
    std::string screenSize_; // Xvfb's WIDTHxHEIGHTxDEPTH
    pid_t pid_ = -1;
    std::string display_;
    TempDir framebuffer_; // Xvfb keeps its screen here as an XWD file
};

// The environment entries that leave a program without any display.
extern const std::vector<std::string> NO_DISPLAY;

// Writes a box file: the 5 columns x1, y1, x2, y2, score of the boxes.
void writeBoxFile(const std::string& path, const std::vector<Box>& boxes);

// Writes the node, weights and association files of the pair (first, second)
// under the directory prefix, class Ped: every box of earlier matched with
// every box of later, of weight(a, b) each, and a cost of 10 between two
// matches that share a box.
void writeAllPairFiles(const std::string& directory, int first, int second,
                       const std::vector<Box>& earlier, const std::vector<Box>& later,
                       const std::function<double(const Box&, const Box&)>& weight);

// Boxes (0, 0)-(10, 10) of score 1 with the given identities, and the
// identities of boxes.
std::vector<Box> boxesWithIds(const std::vector<int32_t>& ids);
std::vector<int32_t> idsOf(const std::vector<Box>& boxes);

// Sleeps for the given milliseconds.
void pauseMilliseconds(int milliseconds);

// Polls condition every 20 ms for up to seconds; true once it holds.
bool waitUntil(const std::function<bool()>& condition, double seconds);

// The number of times part occurs in text, overlapping ones included.
int count(const std::string& text, const std::string& part);

#endif
