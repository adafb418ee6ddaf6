#include "tests/support/windowsPath.h"

std::string windowsPathOf(const std::string& path) {
  std::string windows = path;
  for (char& c : windows) {
    if (c == '/') c = '\\';
  }
  // Wine shows the Unix root as drive Z:.
  if (!windows.empty() && windows[0] == '\\') windows = "Z:" + windows;
  return windows;
}
