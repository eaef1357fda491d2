// drawing.cpp - to be written.
