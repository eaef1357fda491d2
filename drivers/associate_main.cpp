// associate_main.cpp - the process entry of the association program.
#include "drivers/association.h"

int main(int argc, char** argv) {
    return associationMain(argc, argv);
}
