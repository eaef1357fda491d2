// solver_clock.cpp - to be written.
