// The one file-system step the standard library cannot do the same way everywhere: moving a file onto an
// existing one (std::rename replaces on POSIX but refuses on Windows).
#pragma once

#include <string>

// Renames `from` to `to` in the same folder, replacing a file already at `to`; false when nothing moved.
bool replaceFile(const std::string& from, const std::string& to);

// Whether `path` names an existing regular file (not a folder, not a device).
bool isRegularFile(const std::string& path);
