// associate_main.cpp - the process entry of the association program.
#include "drivers/drivers.h"

int main(int argc, char** argv) {
    return associationMain(argc, argv);
}
