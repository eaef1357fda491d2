// identity_colours.cpp - to be written.
