// objectives.cpp - to be written.
