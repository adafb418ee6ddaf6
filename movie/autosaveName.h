// The name of the file a recording is saved to when the tool stops in the middle of it: one that names no
// movie already in the folder, so that no movie of the user's is ever written over. Portable.
#pragma once

#include <functional>
#include <string>

// A moment of the local calendar.
struct AutosaveTime {
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// "autosave-YYYYMMDD-HHMMSS.kvx" for the moment, or the same with "-2", "-3", ... before ".kvx", the first
// that taken(name) says is free (it is asked in that order); empty when the first thousand are all taken.
std::string autosaveName(const AutosaveTime& at, const std::function<bool(const std::string& name)>& taken);
