// palette.cpp - to be written.
