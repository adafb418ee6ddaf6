// The name of the file a recording is saved to without the user's asking (every minute, and when the tool
// stops in the middle of it): it says which movie it belongs to, and names no movie already in the folder,
// so that no movie of the user's is ever written over. Portable.
// Layer row mirelund_movie_record.
#pragma once

#include <functional>
#include <string>

// A moment of the local calendar.
struct AutosaveTime {
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The movie's part of its autosave's name: the file name of moviePath without its folder (after the last \ or
// /) and without a last ".kvx" in any case; empty for a movie with no file name.
std::string autosaveMovieName(const std::string& moviePath);

// "autosave-NAME-YYYYMMDD-HHMMSS.kvx" for the movie name and the moment ("autosave-YYYYMMDD-HHMMSS.kvx" when
// the name is empty), or the same with "-2", "-3", ... before ".kvx": the first that taken(name) says is free
// (it is asked in that order); empty when the first thousand are all taken.
std::string autosaveName(const std::string& movieName, const AutosaveTime& at,
                         const std::function<bool(const std::string& name)>& taken);
