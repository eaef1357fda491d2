// compare_main.cpp - the process entry of the solver comparison program.
#include "drivers/compare.h"

int main(int argc, char** argv) {
    return compareMain(argc, argv);
}
