// solved_selection.cpp - a solver's selection taken from its malloc block into an owned vector.
#include "solvers/solvers.h"

#include <cstdlib>
#include <memory>
#include <new>

std::vector<unsigned char> takeSelection(unsigned char* output, int32_t n) {
    // The solvers' contract hands out a malloc block; it is released here.
    std::unique_ptr<unsigned char, void (*)(void*)> owned(output, free);
    size_t count = n > 0 ? (size_t)n : 0;
    if (!owned && count > 0) throw std::bad_alloc();
    return std::vector<unsigned char>(owned.get(), owned.get() + count);
}
