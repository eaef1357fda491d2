// edge.cpp - every program's last catch: an exception that reaches the program's edge (memory
// running out included) becomes one clear error and status 1.
#include "drivers/edge.h"

#include "utils/console.h"
#include "utils/exit_status.h"

#include <exception>
#include <new>

int runAtEdge(const char* program, GuardedRun run, void* context) {
    try {
        return run(context);
    } catch (const std::bad_alloc&) {
        reportLine(program, "not enough memory to go on: the run stops, and what it had not "
                            "written yet is not written");
    } catch (const std::exception& error) {
        reportLine(program, "%s", error.what());
    } catch (...) {
        reportLine(program, "unexpected failure");
    }
    return EXIT_STATUS_FAILURE;
}

namespace {

struct MainRun {
    int (*routine)(int argc, char** argv);
    int argc;
    char** argv;
};

int runMain(void* context) {
    const MainRun* run = (const MainRun*)context;
    return run->routine(run->argc, run->argv);
}

} // namespace

int runMainAtEdge(const char* program, int (*routine)(int argc, char** argv), int argc,
                  char** argv) {
    MainRun run = {routine, argc, argv};
    return runAtEdge(program, runMain, &run);
}
