// Letter-case folding for module names, byte by byte: only A-Z change, every other byte is kept.
// Layer row mirelund_leaves.
#pragma once
#include <string>

// A copy of text with each byte 'A'..'Z' replaced by its lower-case letter.
std::string asciiLower(const std::string& text);
