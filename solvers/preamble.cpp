// preamble.cpp - to be written.
