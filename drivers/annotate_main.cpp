// annotate_main.cpp - the process entry of the annotation program.
#include "drivers/annotation.h"

int main(int argc, char** argv) {
    return annotationMain(argc, argv);
}
