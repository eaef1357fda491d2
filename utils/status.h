// status.h - the one way a project routine below the drivers fails: a code
// that says what kind of failure it was and a message that says, in words a
// user reads, which file (and line) and what is wrong.
//
// A routine that can fail returns a Status; on failure it leaves its outputs
// as its contract says (usually untouched) and prints nothing. Only a driver
// prints a failed Status, once, and turns its code into an exit status.
#ifndef UTILS_STATUS_H
#define UTILS_STATUS_H

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>

// What kind of failure a Status reports; StatusCode::ok is success.
enum class StatusCode {
    ok,
    invalidArgument, // a value or an option the caller gave is out of its range
    missing,         // a file or an item that must exist does not
    unreadable,      // a file exists but cannot be read (a directory, permission, I/O)
    malformed,       // a file or a text is read but its content is wrong
    writeFailed,     // a file cannot be made, written or put in place
    outOfMemory,     // an allocation failed; nothing was written
    interrupted,     // a stop signal ended the work; nothing half-done was kept
};

// The result of a routine that can fail. message is empty on success and
// otherwise a whole sentence without a trailing newline, naming what failed.
class Status {
  public:
    Status() = default;
    Status(StatusCode code, std::string message) : code_(code), message_(std::move(message)) {}

    static Status success() { return Status(); }

    bool ok() const { return code_ == StatusCode::ok; }
    StatusCode code() const { return code_; }
    const std::string& message() const { return message_; }

  private:
    StatusCode code_ = StatusCode::ok;
    std::string message_;
};

// A failed Status whose message is formatted printf-style, of any length.
inline Status failure(StatusCode code, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
inline Status failure(StatusCode code, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list measuring;
    va_copy(measuring, arguments);
    int length = vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    std::string message(length > 0 ? (size_t)length : 0, '\0');
    if (length > 0) vsnprintf(&message[0], message.size() + 1, format, arguments);
    va_end(arguments);
    return Status(code, std::move(message));
}

#endif
