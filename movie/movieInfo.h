// A movie's notes: the rerecord count, an author and a comment, kept in an optional third file beside the
// movie file and its side file (movieFile.h names it and saves it with them). Nothing here touches a file.
//
// The info file is UTF-8 text, one entry a line, '\n' between lines ('\r's before it are dropped):
//
//   mirelund movie info 1
//   rerecords 1234
//   author A. Player
//   comment first line\nsecond line
//
// The first line names the format and its version; a later version only adds keys, so any version number
// is read. Every other line is a key (lower-case letters, digits, '-', '_', '.'), one space, and the value
// to the end of the line; a line that is only a key has an empty value; empty lines are skipped. A value
// is bytes with '\\' written "\\\\", '"' "\\\"", a newline "\\n", a carriage return "\\r", a tab "\\t" and
// every other byte below 0x20 or 0x7F as "\\xHH". rerecords is decimal (0 to 4294967295). Keys this
// version does not know are kept, values as they stand, and written back in their order after the known
// ones. A known key given twice, a bad value of a known key, a bad key or a first line that is not the
// format's is a damaged file.
// Layer row mirelund_movie_record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct MovieInfo {
  std::uint32_t rerecords = 0;  // state loads during the recording
  std::string author;
  std::string comment;
  // Keys of a later version: key and value as stored (escapes untouched), in file order.
  std::vector<std::pair<std::string, std::string>> otherKeys;
};

// Nothing to store: no rerecords, author, comment or other keys. A movie with such a record has no info file.
bool emptyInfo(const MovieInfo& info);
// Same fields, other keys in the same order.
bool sameInfo(const MovieInfo& a, const MovieInfo& b);

// Whether infoFileText of the record reads back the same: the other keys are good keys this version does
// not know, their values one line each; why says which is not, for a status line.
bool storableInfo(const MovieInfo& info, std::string& why);
// The info file's text for the record (entries that are 0 or empty are left out).
std::string infoFileText(const MovieInfo& info);
// Reads an info file's text; on false, out is untouched and line (1-based) and what say where and why.
bool parseInfoFile(const std::string& text, MovieInfo& out, std::size_t& line, std::string& what);

// The value with the escapes above.
std::string escapeInfoValue(const std::string& value);
// Undoes escapeInfoValue; false when a backslash starts no known escape.
bool unescapeInfoValue(const std::string& stored, std::string& value);
