// compare_main.cpp - the process entry of the solver comparison program.
#include "drivers/compare.h"
#include "drivers/edge.h"

static const char PROGRAM_NAME[] = "compare-solvers";

int main(int argc, char** argv) {
    return runMainAtEdge(PROGRAM_NAME, compareMain, argc, argv);
}
