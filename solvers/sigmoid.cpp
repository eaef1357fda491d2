// sigmoid.cpp - to be written.
