/*
 * Folds ASCII case without consulting the locale.
 */
#include "host/asciiLower.h"

std::string asciiLower(const std::string& text) {
  std::string lower(text);
  for (char& c : lower) {
    // For 'G': 71 - 65 + 97 = 103, 'g'.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}
