// consensus.cpp - to be written.
