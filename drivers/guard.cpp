// guard.cpp - the image-using drivers' catch of every exception: a clear error and status 1.
#include "drivers/guard.h"

#include "utils/console.h"
#include "utils/exit_status.h"

#include <opencv2/core.hpp>

namespace {

struct ImageRun {
    const char* program;
    GuardedRun run;
    void* context;
};

// The image library's failures, told in its own words; the rest goes on to the edge.
int runCatchingImageFailures(void* context) {
    const ImageRun* image = (const ImageRun*)context;
    try {
        return image->run(image->context);
    } catch (const cv::Exception& error) {
        reportLine(image->program, "the image library failed: %s (in %s)", error.err.c_str(),
                   error.func.c_str());
    }
    return EXIT_STATUS_FAILURE;
}

} // namespace

int runGuarded(const char* program, GuardedRun run, void* context) {
    ImageRun image = {program, run, context};
    return runAtEdge(program, runCatchingImageFailures, &image);
}
