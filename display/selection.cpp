// selection.cpp - to be written.
