/*
 * Converts a MovieInfo record to the text of an info file and back, working in memory.
 * infoFileText escapes the author and the comment but writes the other keys as they stand, so
 * storableInfo has to accept a record before its text can be relied on to read back the same.
 * parseInfoFile goes through the text line by line, filling a local record that replaces the
 * caller's once the whole text has proved good.
 */
#include "movie/movieInfo.h"

#include <cstring>

namespace {

constexpr char headerWords[] = "mirelund movie info ";
constexpr char writtenVersion[] = "1";
constexpr std::size_t maxKeyBytes = 64;
constexpr char hexDigits[] = "0123456789abcdef";

// strspn stops at a NUL, so a key holding one measures shorter than size() and is refused. A space
// is refused too, as the reader would end the key there.
bool goodKey(const std::string& key) {
  return !key.empty() && key.size() <= maxKeyBytes &&
         std::strspn(key.c_str(), "abcdefghijklmnopqrstuvwxyz0123456789-_.") == key.size();
}

// These must stay the keys that infoFileText writes by name and parseInfoFile looks for:
// storableInfo uses this to keep them out of otherKeys, from where they could be written a second
// time.
bool knownKey(const std::string& key) { return key == "rerecords" || key == "author" || key == "comment"; }

// Ten digits are enough for 4294967295 and cannot overflow the 64-bit v, so one range check at the
// end will do. Leading zeros pass within the ten digits, signs and spaces do not; out is untouched
// on false.
bool decimalU32(const std::string& s, std::uint32_t& out) {
  if (s.empty() || s.size() > 10) return false;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + std::uint64_t(c - '0');
  }
  if (v > 0xFFFFFFFFu) return false;
  out = std::uint32_t(v);
  return true;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A short, printable piece of a line for an error.
std::string quoted(const std::string& text) {
  // The cut counts raw bytes and comes before the escaping, so it cannot split an escape; the
  // piece shown may be longer than 40 characters.
  std::string shown = escapeInfoValue(text.substr(0, 40));
  return "'" + shown + (text.size() > 40 ? "...'" : "'");
}

}  // namespace

bool emptyInfo(const MovieInfo& info) {
  return info.rerecords == 0 && info.author.empty() && info.comment.empty() && info.otherKeys.empty();
}

bool sameInfo(const MovieInfo& a, const MovieInfo& b) {
  return a.rerecords == b.rerecords && a.author == b.author && a.comment == b.comment &&
         a.otherKeys == b.otherKeys;
}

std::string escapeInfoValue(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (char ch : value) {
    // Where char is signed, a UTF-8 byte from 0x80 up would be negative, count as below 0x20 and
    // be escaped.
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\\')
      out += "\\\\";
    else if (c == '"')
      out += "\\\"";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += hexDigits[c >> 4];
      out += hexDigits[c & 15];
    } else
      out += ch;
  }
  return out;
}

bool unescapeInfoValue(const std::string& stored, std::string& value) {
  std::string out;
  out.reserve(stored.size());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (stored[i] != '\\') {
      out += stored[i];
      continue;
    }
    // A backslash as the last byte has no letter after it to name an escape.
    if (++i == stored.size()) return false;
    switch (stored[i]) {
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x': {
        // Both digits must be inside the text. For "\x1b" hi is 1 and lo is 11, giving 1 * 16 + 11
        // = 27.
        const int hi = i + 1 < stored.size() ? hexValue(stored[i + 1]) : -1;
        const int lo = i + 2 < stored.size() ? hexValue(stored[i + 2]) : -1;
        if (hi < 0 || lo < 0) return false;
        out += char(hi * 16 + lo);
        i += 2;
        break;
      }
      default: return false;
    }
  }
  value = std::move(out);
  return true;
}

bool storableInfo(const MovieInfo& info, std::string& why) {
  for (const auto& [key, value] : info.otherKeys) {
    if (!goodKey(key) || knownKey(key)) {
      why = "bad info key " + quoted(key);
      return false;
    }
    // A line ends at '\n' and the reader drops the '\r's before it: such a value would not come back.
    if (value.find('\n') != std::string::npos || (!value.empty() && value.back() == '\r')) {
      why = "the value of info key " + quoted(key) + " does not fit on a line";
      return false;
    }
  }
  return true;
}

std::string infoFileText(const MovieInfo& info) {
  std::string out = std::string(headerWords) + writtenVersion + "\n";
  if (info.rerecords != 0) out += "rerecords " + std::to_string(info.rerecords) + "\n";
  if (!info.author.empty()) out += "author " + escapeInfoValue(info.author) + "\n";
  if (!info.comment.empty()) out += "comment " + escapeInfoValue(info.comment) + "\n";
  for (const auto& [key, value] : info.otherKeys) out += key + (value.empty() ? "" : " " + value) + "\n";
  return out;
}

bool parseInfoFile(const std::string& text, MovieInfo& out, std::size_t& line, std::string& what) {
  MovieInfo read;
  bool seenRerecords = false, seenAuthor = false, seenComment = false;
  std::size_t pos = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  for (line = 1; pos < text.size() || line == 1; ++line) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string entry = text.substr(pos, end - pos);
    pos = end + 1;
    while (!entry.empty() && entry.back() == '\r') entry.pop_back();

    if (line == 1) {
      std::uint32_t version = 0;
      if (entry.compare(0, sizeof headerWords - 1, headerWords) != 0 ||
          !decimalU32(entry.substr(sizeof headerWords - 1), version) || version == 0) {
        what = "not a mirelund movie info file (the first line is " + quoted(entry) + ")";
        return false;
      }
      continue;
    }
    if (entry.empty()) continue;
    const std::size_t space = entry.find(' ');
    const std::string key = entry.substr(0, space);
    const std::string value = space == std::string::npos ? "" : entry.substr(space + 1);
    if (!goodKey(key)) {
      what = "bad key " + quoted(key);
      return false;
    }
    // Null marks a key this version does not know; such a key may come more than once, and each
    // entry is kept.
    bool* seen = key == "rerecords" ? &seenRerecords
                 : key == "author"  ? &seenAuthor
                 : key == "comment" ? &seenComment
                                    : nullptr;
    if (!seen) {
      read.otherKeys.emplace_back(key, value);
      continue;
    }
    if (*seen) {
      what = "'" + key + "' given twice";
      return false;
    }
    *seen = true;
    if (key == "rerecords") {
      if (!decimalU32(value, read.rerecords)) {
        what = "rerecords " + quoted(value) + " is not a number from 0 to 4294967295";
        return false;
      }
    } else if (!unescapeInfoValue(value, key == "author" ? read.author : read.comment)) {
      what = key + " " + quoted(value) + " has a backslash that starts no escape";
      return false;
    }
  }
  line = 0;
  out = std::move(read);
  return true;
}
