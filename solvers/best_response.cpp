// best_response.cpp - to be written.
