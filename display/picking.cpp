// picking.cpp - to be written.
