// conversions.cpp - to be written.
