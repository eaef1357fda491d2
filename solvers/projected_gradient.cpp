// projected_gradient.cpp - to be written.
