// Test support: build paths as Windows programs under Wine see them. Windows only.
#pragma once
#include <string>

// A build path (a Unix path) as Windows programs under Wine see it: backslashes, the root as drive Z:. A path
// that is already a Windows one comes back as it was, with its slashes turned.
std::string windowsPathOf(const std::string& path);
