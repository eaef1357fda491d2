// guard.cpp - the image-using drivers' catch of every exception: a clear error and status 1.
#include "drivers/guard.h"

#include "utils/console.h"
#include "utils/exit_status.h"

#include <opencv2/core.hpp>

#include <exception>

int runGuarded(const char* program, GuardedRun run, void* context) {
    try {
        return run(context);
    } catch (const cv::Exception& error) {
        reportLine(program, "the image library failed: %s (in %s)", error.err.c_str(),
                   error.func.c_str());
    } catch (const std::exception& error) {
        reportLine(program, "%s", error.what());
    } catch (...) {
        reportLine(program, "unexpected failure");
    }
    return EXIT_STATUS_FAILURE;
}
