// render_main.cpp - the process entry of the picture program.
#include "drivers/render.h"

int main(int argc, char** argv) {
    return renderMain(argc, argv);
}
