/*
 * Turns a movie into lines of text and such text back into a movie. Writing goes straight through
 * the movie, giving equal neighbouring frames one line with a repeat count. Reading is
 * incremental: feed cuts the bytes into lines, each line is split into words and sent to the
 * parser's note, frame or value method, and finish checks that nothing required is missing before
 * it builds the movie. The first error stops all further parsing and stays until the parser is
 * gone. Feed any number of times, then finish. Snapshot doubles travel as bit patterns, their
 * decimal form being only a comment.
 */
#include "tools/movieText.h"

#include "movie/movieFile.h"
#include "overlay/numberText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

namespace {

// The position here is the button's number i, and its state takes bits 2i and 2i+1 of the pad
// word: Z is number 4, so bits 8 and 9.
constexpr char buttonLetters[padButtonCount + 1] = "LRUDZXC";
// Seven buttons of two bits each fill bits 0 to 13; what lies above is written and read as '+HEX'.
constexpr std::uint32_t buttonBits = 0x3FFFu;
// A count whose low byte is 0 but which is not 0: writeMovie then keeps a record with 0 ticks.
constexpr std::uint32_t zeroTickRecord = 256;

// Doubles are handled by reference and copied as bits: a by-value double may go through the x87 FPU
// on 32-bit x86, which quiets signalling NaNs.
std::uint64_t bitsOf(const double& d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

// High half first, each padded to 8 digits, because parseDouble takes a bit pattern only with all
// 16 digits.
std::string hexBits(const double& d) {
  const std::uint64_t bits = bitsOf(d);
  return "0x" + toHex(std::uint32_t(bits >> 32), 8, true) + toHex(std::uint32_t(bits), 8, true);
}

// Errors quote at most this much of what they found.
constexpr std::size_t quotedBytes = 40;

// The text in single quotes, cut to a short piece, control bytes written as \xNN.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (std::size_t i = 0; i < text.size() && i < quotedBytes; ++i) {
    // Unsigned, or on a signed char the bytes from 0x80 up would be negative, pass for control
    // bytes and spoil UTF-8 text.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F)
      out += "\\x" + toHex(c, 2, true);
    else
      out += char(c);
  }
  // Exactly 40 bytes are quoted whole; the dots appear from 41 on.
  return out + (text.size() > quotedBytes ? "...'" : "'");
}

// '\n' is not in the set because take() has already cut the text there.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

// The words before any '#', each copied once.
std::vector<std::string> splitWords(const char* line, std::size_t size) {
  std::vector<std::string> words;
  std::size_t i = 0;
  for (;;) {
    while (i < size && isBlank(line[i])) ++i;
    // A blank or comment line gives an empty list, which endLine takes as nothing to do. '#' also
    // ends a word it touches: "x3#note" gives "x3".
    if (i == size || line[i] == '#') return words;
    const std::size_t start = i;
    while (i < size && !isBlank(line[i]) && line[i] != '#') ++i;
    words.emplace_back(line + start, i - start);
  }
}

// At most 16 digits may be asked for, or the 64-bit value would overflow. On failure out keeps its
// value.
bool parseHexDigits(const std::string& s, std::size_t maxDigits, std::uint64_t& out) {
  if (s.empty() || s.size() > maxDigits) return false;
  std::uint64_t v = 0;
  for (char c : s) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    v = v * 16 +
        std::uint64_t(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
  }
  out = v;
  return true;
}

bool parseDouble(const std::string& s, double& out) {
  // With 0x the digits are the bits of the double, not a hexadecimal number: 0x3FF0000000000000 is
  // 1.0. The 18 characters are the prefix and 16 digits.
  if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    std::uint64_t bits = 0;
    if (s.size() != 18 || !parseHexDigits(s.substr(2), 16, bits)) return false;
    std::memcpy(&out, &bits, sizeof out);
    return true;
  }
  // strtod would skip leading white space and accept the rest, so it is refused first.
  if (s.empty() || std::isspace(static_cast<unsigned char>(s[0]))) return false;
  char* end = nullptr;
  // strtod sets errno on a range error but never clears it, so an old ERANGE would refuse a good
  // number.
  errno = 0;
  const double v = std::strtod(s.c_str(), &end);
  // Refuses trailing characters such as "1.5z", and also a NUL inside the text, where strtod stops
  // before s ends.
  if (end != s.c_str() + s.size()) return false;
  // Out of range: a number too large (1e999) would become an infinity, one too small (1e-999) a zero.
  if (errno == ERANGE && (std::isinf(v) || v == 0)) return false;
  out = v;
  return true;
}

bool allDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Gathers what the lines give until finish builds the movie. The optionals tell a value that was
// not given from a given 0, which both the check for repeats and the check for missing fields
// need.
struct Parser {
  std::optional<std::uint32_t> stage, rand, endRand, rerecords;
  std::optional<std::string> author, comment;
  std::vector<std::pair<std::string, std::string>> otherKeys;
  // Set by any rerecords, author, comment or info line, so the caller can tell a text without
  // notes from one whose notes are empty.
  bool notesGiven = false;
  std::optional<std::uint64_t> endX, endY, endVx, endVy;  // bits
  std::vector<PadWord> frames;
  std::map<std::uint32_t, std::uint32_t> waits;
  // Has the same keys as waits; the line numbers serve the message about a second wait and the
  // warnings in finish.
  std::map<std::uint32_t, std::size_t> waitLine;
  std::string error;

  // Returns false so that a caller can report and leave in one statement.
  bool fail(std::size_t line, const std::string& what) {
    error = "line " + std::to_string(line) + ": " + what;
    return false;
  }

  bool addWait(std::size_t line, std::uint32_t frame, const std::string& ticksText) {
    std::uint32_t ticks = 0;
    if (!parseDecimalOrHex(ticksText, ticks) || ticks > 255)
      return fail(line, "wait ticks " + quoted(ticksText) + " is not a number from 0 to 255");
    // Tested before the search for a duplicate, so with the table full even a repeated frame gets
    // this message.
    if (waitLine.size() == maxWaitRecords)
      return fail(line, "more than " + std::to_string(maxWaitRecords) + " waits, the most a side file holds");
    auto seen = waitLine.find(frame);
    if (seen != waitLine.end())
      return fail(line, "frame " + std::to_string(frame) + " already has a wait (line " +
                            std::to_string(seen->second) + ")");
    waitLine[frame] = line;
    // 0 ticks are kept as 256, whose low byte is 0; movieToText masks with 0xFF and so writes 0
    // again.
    waits[frame] = ticks == 0 ? zeroTickRecord : ticks;
    return true;
  }

  template <typename T>
  bool setOnce(std::size_t line, std::optional<T>& field, const T& value, const std::string& name) {
    // A second value is an error even when it equals the first.
    if (field) return fail(line, "'" + name + "' given twice");
    field = value;
    return true;
  }

  // Needs at least one word, which endLine ensures by dropping empty lines.
  bool valueLine(std::size_t line, const std::vector<std::string>& w) {
    const std::string& key = w[0];
    if (key == "stage" || key == "rand") {
      std::uint32_t v = 0;
      if (w.size() != 2) return fail(line, quoted(key) + " takes one number");
      if (!parseDecimalOrHex(w[1], v))
        return fail(line, key + " " + quoted(w[1]) + " is not a 32-bit unsigned number");
      return setOnce(line, key == "stage" ? stage : rand, v, key);
    }
    if (key == "end") {
      if (w.size() != 3) return fail(line, "'end' takes a field (rand, x, y, vx, vy) and a value");
      const std::string name = "end " + w[1];
      if (w[1] == "rand") {
        std::uint32_t v = 0;
        if (!parseDecimalOrHex(w[2], v))
          return fail(line, name + " " + quoted(w[2]) + " is not a 32-bit unsigned number");
        return setOnce(line, endRand, v, name);
      }
      // Picks the field by name; null stands for an unknown name and is refused before any use.
      std::optional<std::uint64_t>* field = w[1] == "x"    ? &endX
                                            : w[1] == "y"  ? &endY
                                            : w[1] == "vx" ? &endVx
                                            : w[1] == "vy" ? &endVy
                                                           : nullptr;
      if (!field) return fail(line, "unknown end snapshot field " + quoted(w[1]) + " (rand, x, y, vx, vy)");
      double v = 0;
      if (!parseDouble(w[2], v))
        return fail(line, name + " " + quoted(w[2]) +
                              " is neither 0x and 16 hex digits nor a decimal number in range");
      // Kept as bits from here on, so a NaN pattern reaches the snapshot unchanged.
      return setOnce(line, *field, bitsOf(v), name);
    }
    if (key == "rerecords") {
      std::uint32_t v = 0;
      if (w.size() != 2 || !parseDecimalOrHex(w[1], v))
        return fail(line, "'rerecords' takes one 32-bit unsigned number");
      notesGiven = true;
      return setOnce(line, rerecords, v, key);
    }
    if (key == "wait") {
      std::uint32_t frame = 0;
      if (w.size() != 3 || !parseDecimalOrHex(w[1], frame))
        return fail(line, "'wait' on its own line takes a frame index and a tick count");
      // The frame may be any 32-bit index, also one whose line comes later; finish warns of those
      // past the last frame.
      return addWait(line, frame, w[2]);
    }
    return fail(line, "unknown word " + quoted(key));
  }

  // The text in double quotes from raw[at] on, unescaped into value; after it only blanks and a comment.
  bool quotedText(std::size_t line, const std::string& raw, std::size_t at, const std::string& name,
                  std::string& value) {
    while (at < raw.size() && isBlank(raw[at])) ++at;
    if (at == raw.size() || raw[at] != '"') return fail(line, name + " takes a text in double quotes");
    // A backslash takes the next character with it, so an escaped quote does not close the text.
    // In "a\"b" the scan goes from the backslash straight to b and ends at the last quote.
    std::size_t end = at + 1;
    while (end < raw.size() && raw[end] != '"') end += raw[end] == '\\' ? 2 : 1;
    // A backslash as the last character moves end one past the size, hence >= and not ==.
    if (end >= raw.size()) return fail(line, "the text of " + name + " has no closing '\"'");
    const std::string stored = raw.substr(at + 1, end - at - 1);
    if (!unescapeInfoValue(stored, value))
      return fail(line,
                  "the text of " + name + " " + quoted(stored) + " has a backslash that starts no escape");
    std::size_t rest = end + 1;
    while (rest < raw.size() && isBlank(raw[rest])) ++rest;
    if (rest < raw.size() && raw[rest] != '#')
      return fail(line, "unexpected " + quoted(raw.substr(rest)) + " after the text of " + name);
    return true;
  }

  // "author", "comment" or "info KEY", then a text in double quotes, from the whole line.
  bool noteLine(std::size_t line, const std::string& raw, const std::string& key) {
    // Works on the raw line because the text may hold blanks and '#', at which splitWords would
    // cut. Only blanks come before the key, so the first match is the key itself.
    std::size_t at = raw.find(key) + key.size();
    std::string value;
    notesGiven = true;
    if (key != "info") {
      std::optional<std::string>& field = key == "author" ? author : comment;
      if (field) return fail(line, "'" + key + "' given twice");
      if (!quotedText(line, raw, at, "'" + key + "'", value)) return false;
      field = value;
      return true;
    }
    while (at < raw.size() && isBlank(raw[at])) ++at;
    const std::size_t nameStart = at;
    while (at < raw.size() && !isBlank(raw[at]) && raw[at] != '"' && raw[at] != '#') ++at;
    const std::string name = raw.substr(nameStart, at - nameStart);
    if (name.empty()) return fail(line, "'info' takes a key and a text in double quotes");
    if (!quotedText(line, raw, at, "info " + quoted(name), value)) return false;
    // Tests this pair alone, so that a key or text that cannot be stored is reported with its own
    // line number.
    MovieInfo probe;
    probe.otherKeys = {{name, value}};
    std::string why;
    if (!storableInfo(probe, why)) return fail(line, why);
    // Pairs keep the order of their lines, and a key given twice is entered twice.
    otherKeys.emplace_back(name, value);
    return true;
  }

  // Needs a first word of exactly padButtonCount characters, as looksLikeFrame guarantees; the
  // loop indexes it without a check.
  bool frameLine(std::size_t line, const std::vector<std::string>& w) {
    const std::string& b = w[0];
    if (frames.size() == maxMovieFrames)
      return fail(line,
                  "more than " + std::to_string(maxMovieFrames) + " frames, the most a movie file holds");
    std::uint32_t word = 0;
    for (int i = 0; i < padButtonCount; ++i) {
      const char c = b[std::size_t(i)];
      const char upper = buttonLetters[i];
      const char lower = char(std::tolower(upper));
      std::uint32_t state;
      if (c == '.')
        state = 0;
      else if (c == lower)
        state = 1;
      else if (c == '*')
        state = 2;
      else if (c == upper)
        state = 3;
      else
        return fail(line, std::string("button ") + std::to_string(i + 1) + " (" + upper + ") is '" + c +
                              "'; use '.', '" + lower + "', '" + upper + "' or '*'");
      // "L...z.." gives 3 for L in bits 0 and 1 and 1 for Z in bits 8 and 9: 0x103.
      word |= state << (2 * i);
    }
    bool upperSeen = false;
    bool waitSeen = false;
    std::uint32_t repeat = 0;
    // The number this frame will get, taken before it is appended; a wait on the line belongs to
    // it.
    const std::uint32_t index = std::uint32_t(frames.size());
    for (std::size_t k = 1; k < w.size(); ++k) {
      // The extras may come in any order but once each: a second one fails its condition and ends
      // in the error branch below.
      if (w[k][0] == '+' && !upperSeen) {
        std::uint64_t bits = 0;
        if (!parseHexDigits(w[k].substr(1), 8, bits))
          return fail(line, "upper bits " + quoted(w[k]) + " are not '+' and 1 to 8 hex digits");
        // +4000 is bit 14, the lowest allowed; +2000 is bit 13, part of the last button, and is
        // refused.
        if (bits & buttonBits)
          return fail(line, "upper bits " + quoted(w[k]) + " overlap the button bits 0..13");
        word |= std::uint32_t(bits);
        upperSeen = true;
      } else if (w[k].size() > 1 && w[k][0] == 'x' && allDigits(w[k].substr(1)) && repeat == 0) {
        std::uint64_t n = 0;
        // At most nine digits are converted, which cannot overflow; a longer word leaves n at 0
        // and is refused below.
        if (w[k].size() <= 10)
          for (char c : w[k].substr(1)) n = n * 10 + std::uint64_t(c - '0');
        if (n == 0 || n > maxMovieFrames)
          return fail(line, "repeat " + quoted(w[k]) + " is not 'x' and a number from 1 to " +
                                std::to_string(maxMovieFrames));
        // Never 0 here, so repeat == 0 also means that no 'xN' has been seen.
        repeat = std::uint32_t(n);
      } else if (w[k] == "wait" && !waitSeen && k + 1 < w.size()) {
        if (!addWait(line, index, w[k + 1])) return false;
        waitSeen = true;
        // Steps over the tick count, which would otherwise be read as an extra of its own.
        ++k;
      } else {
        return fail(line,
                    "unexpected " + quoted(w[k]) + " after the buttons (expected '+HEX', 'wait T' or 'xN')");
      }
    }
    if (repeat == 0) {
      frames.push_back(PadWord(word));
      return true;
    }
    // Applies to x1 as well: any 'xN' rules out a wait on the same line.
    if (waitSeen)
      return fail(line, "a repeated frame takes no wait: give the frame with the wait a line of its own");
    // Subtracting cannot wrap, since the check at the top left room for at least one frame.
    if (maxMovieFrames - frames.size() < repeat)
      return fail(line,
                  "more than " + std::to_string(maxMovieFrames) + " frames, the most a movie file holds");
    // Grown in doubling steps, never past the most a movie holds: a short text may ask for all of it.
    if (frames.capacity() - frames.size() < repeat)
      frames.reserve(
          std::min<std::size_t>(maxMovieFrames, std::max(frames.capacity() * 2, frames.size() + repeat)));
    frames.insert(frames.end(), repeat, PadWord(word));
    return true;
  }

  // Any button letter may stand in any place here; frameLine checks the places and names the wrong
  // button.
  bool isFrameWord(const std::string& w) const {
    if (w.size() != std::size_t(padButtonCount)) return false;
    for (char c : w)
      if (c != '.' && c != '*' && !std::strchr("LRUDZXClrudzxc", c)) return false;
    return true;
  }

  // A seven-character word of '.', '*' and letters is taken as buttons even when a letter is misplaced.
  bool looksLikeFrame(const std::string& w) const {
    if (w.size() != std::size_t(padButtonCount)) return false;
    for (char c : w)
      if (c != '.' && c != '*' && !std::isalpha(static_cast<unsigned char>(c))) return false;
    // With a '.' or '*' any letters pass, so "L.Q...." is reported as a bad button 3. Letters
    // alone must all be button letters, so "LRUDZXQ" is reported as an unknown word.
    return w.find('.') != std::string::npos || w.find('*') != std::string::npos || isFrameWord(w);
  }
};

}  // namespace

// The reverse of frameLine's button loop: 0x103 gives "L...z..".
std::string frameText(PadWord word) {
  std::string s;
  for (int i = 0; i < padButtonCount; ++i) {
    switch (word.buttonState(i)) {
      case ButtonState::Release: s += '.'; break;
      case ButtonState::Hold: s += char(std::tolower(buttonLetters[i])); break;
      case ButtonState::Repress: s += '*'; break;
      case ButtonState::Press: s += buttonLetters[i]; break;
    }
  }
  // The '+' part appears only when a bit above the buttons is set, so frameLine reads the same
  // word back.
  if (word.raw() & ~buttonBits) s += " +" + toHex(word.raw() & ~buttonBits, 8, true);
  return s;
}

bool u32FromText(const std::string& text, std::uint32_t& out) { return parseDecimalOrHex(text, out); }

// Takes both forms the text allows, 0x with 16 digits or a decimal number.
bool doubleFromText(const std::string& text, double& out) { return parseDouble(text, out); }

std::string exactDecimal(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The fewest significant digits that read back to the value, then laid out without an exponent: a reader
  // of a comment should not have to decode 4e+02.
  char scientific[40] = {};
  // 17 significant digits are enough to read any double back exactly, so the loop ends with a text
  // that does. 0.1 already stops at one digit.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(scientific, sizeof scientific, "%.*e", digits - 1, value);
    const double back = std::strtod(scientific, nullptr);
    // The sign is compared too because -0 and 0 are equal to ==.
    if (back == value && std::signbit(back) == std::signbit(value)) break;
  }
  const std::string text = scientific;
  const std::size_t e = text.find('e');
  const bool negative = text[0] == '-';
  std::string digits;
  for (std::size_t i = negative ? 1 : 0; i < e; ++i)
    if (text[i] != '.') digits += text[i];
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const long exponent = std::strtol(text.c_str() + e + 1, nullptr, 10);
  std::string out = negative ? "-" : "";
  // 5e-02 has exponent -2, so one zero follows the point: 0.05.
  if (exponent < 0) return out + "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
  // The number of digits before the point. 4e+02 needs 3 and is filled up to 400; 1.25e+01 needs 2
  // and becomes 12.5.
  const std::size_t whole = std::size_t(exponent) + 1;
  if (digits.size() <= whole) return out + digits + std::string(whole - digits.size(), '0');
  return out + digits.substr(0, whole) + "." + digits.substr(whole);
}

std::string movieToText(const Movie& movie) { return movieToText(movie, MovieInfo()); }

std::string movieToText(const Movie& movie, const MovieInfo& info, bool everyFrame) {
  std::ostringstream out;
  const GameSnapshot end = movie.endSnapshot();
  out << "# mirelund movie: " << movie.frameCount() << " frames\n";
  out << "stage " << movie.stage() << "\n";
  out << "rand " << movie.rand() << "\n";
  out << "end rand " << end.rand << "\n";
  // Pointers, so that no double is passed by value on its way to hexBits.
  const std::pair<const char*, const double*> doubles[] = {
      {"x", &end.x}, {"y", &end.y}, {"vx", &end.vx}, {"vy", &end.vy}};
  for (const auto& [name, value] : doubles)
    out << "end " << name << " " << hexBits(*value) << "  # " << exactDecimal(*value) << "\n";
  // The note lines are written even when empty, so reading this text back always reports notes as
  // given.
  out << "rerecords " << info.rerecords << "\n";
  out << "author \"" << escapeInfoValue(info.author) << "\"\n";
  out << "comment \"" << escapeInfoValue(info.comment) << "\"\n";
  for (const auto& [key, value] : info.otherKeys)
    out << "info " << key << " \"" << escapeInfoValue(value) << "\"\n";
  out << "# buttons L R U D Z X C: '.' release, lower case hold, capital press, '*' repress; xN: N such "
         "frames\n";
  const auto& waits = movie.extraWaits();
  // Moves along with i, which relies on the waits coming in ascending order of frame.
  auto wait = waits.begin();
  const std::uint32_t n = movie.frameCount();
  for (std::uint32_t i = 0; i < n;) {
    const PadWord word = movie.frame(i);
    out << frameText(word);
    if (wait != waits.end() && wait->first == i) {
      out << " wait " << (wait->second & 0xFF) << "  # " << i << "\n";
      ++wait;
      ++i;
      continue;
    }
    // A run ends at the next frame with a wait, which has a line of its own.
    const std::uint32_t stop = wait != waits.end() && wait->first < n ? wait->first : n;
    // With five equal frames and a wait on frame 3, this gives x3 for 0-2, then the line with the
    // wait, then frame 4 alone.
    std::uint32_t j = i + 1;
    while (!everyFrame && j < stop && movie.frame(j) == word) ++j;
    if (j - i > 1)
      out << " x" << (j - i) << "  # " << i << "-" << (j - 1) << "\n";
    else
      out << "  # " << i << "\n";
    i = j;
  }
  // What remains are waits at or past the frame count, which have no frame line to stand on.
  for (; wait != waits.end(); ++wait) out << "wait " << wait->first << " " << (wait->second & 0xFF) << "\n";
  return out.str();
}

struct MovieTextParser::State {
  Parser parser;
  std::string line;  // the line so far, up to maxTextLineBytes
  // Counts finished lines, blank and comment ones too; the line being gathered is this plus one.
  std::size_t lineNumber = 0;
  std::string head;  // the first bytes, until they are known not to be a byte-order mark
  bool headDone = false;
  bool failed = false;

  void endLine() {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> words = splitWords(line.data(), line.size());
    if (words.empty()) {
      line.clear();
      return;
    }
    // Notes get the raw line, since their quoted text must keep its blanks and any '#'.
    if (words[0] == "author" || words[0] == "comment" || words[0] == "info")
      failed = !parser.noteLine(lineNumber, line, words[0]);
    else
      failed = !(parser.looksLikeFrame(words[0]) ? parser.frameLine(lineNumber, words)
                                                 : parser.valueLine(lineNumber, words));
    line.clear();
  }

  void take(const char* data, std::size_t n) {
    for (std::size_t i = 0; i < n && !failed;) {
      const char* end = static_cast<const char*>(std::memchr(data + i, '\n', n - i));
      // Up to the newline, or to the end of the chunk when the line goes on in the next feed.
      const std::size_t part = (end ? std::size_t(end - data) : n) - i;
      // Checked before appending, so a text without newlines cannot make the buffer grow without
      // bound.
      if (line.size() + part > maxTextLineBytes) {
        // One byte more than quoted() shows, so that its dots mark the cut.
        line.append(data + i, std::min(part, quotedBytes + 1));
        failed = true;
        parser.fail(lineNumber + 1,
                    "longer than " + std::to_string(maxTextLineBytes) + " bytes: " + quoted(line));
        return;
      }
      line.append(data + i, part);
      i += part;
      if (end) {
        ++i;
        endLine();
      }
    }
  }

  // A UTF-8 byte-order mark at the very start is no part of the text.
  void takeHead() {
    headDone = true;
    if (head != "\xEF\xBB\xBF") take(head.data(), head.size());
    head.clear();
  }
};

MovieTextParser::MovieTextParser() : state_(new State) {}

MovieTextParser::~MovieTextParser() = default;

bool MovieTextParser::feed(const char* data, std::size_t n) {
  State& st = *state_;
  if (!st.headDone) {
    // At least 1, because a head of three bytes has already gone through takeHead.
    const std::size_t part = std::min(n, 3 - st.head.size());
    st.head.append(data, part);
    data += part;
    n -= part;
    // Too few bytes yet to rule out the mark; nothing is parsed, so nothing can have failed.
    if (st.head.size() < 3) return true;
    st.takeHead();
  }
  st.take(data, n);
  return !st.failed;
}

bool MovieTextParser::finish(Movie& out, std::vector<std::string>* warnings) {
  TextNotes ignored;
  return finish(out, ignored, warnings);
}

bool MovieTextParser::finish(Movie& out, TextNotes& notes, std::vector<std::string>* warnings) {
  State& st = *state_;
  // A text of fewer than three bytes is still held in head and has to be parsed now.
  if (!st.headDone) st.takeHead();
  // The last line may lack its newline.
  if (!st.failed && !st.line.empty()) st.endLine();
  if (st.failed) return false;
  Parser& p = st.parser;
  const std::pair<bool, const char*> required[] = {
      {bool(p.stage), "stage"},  {bool(p.rand), "rand"},  {bool(p.endRand), "end rand"},
      {bool(p.endX), "end x"},   {bool(p.endY), "end y"}, {bool(p.endVx), "end vx"},
      {bool(p.endVy), "end vy"},
  };
  // Only the first missing field is reported, under the number after the last line.
  for (const auto& [present, name] : required) {
    if (!present) {
      p.error = "line " + std::to_string(st.lineNumber + 1) + " (end of text): '" + name + "' is missing";
      st.failed = true;
      return false;
    }
  }
  Movie m(*p.stage, *p.rand);
  m.reserveFrames(std::uint32_t(p.frames.size()));
  for (PadWord w : p.frames) m.appendFrame(w);
  for (const auto& [frame, ticks] : p.waits) m.setExtraWait(frame, ticks);
  GameSnapshot end;
  end.rand = *p.endRand;
  // Copies the stored bits straight into the field, with no double passed by value between.
  std::memcpy(&end.x, &*p.endX, sizeof end.x);
  std::memcpy(&end.y, &*p.endY, sizeof end.y);
  std::memcpy(&end.vx, &*p.endVx, sizeof end.vx);
  std::memcpy(&end.vy, &*p.endVy, sizeof end.vy);
  m.setEndSnapshot(end);
  if (warnings) {
    // The side file holds waits only for frames below the count: say which ones it will not have.
    for (auto it = p.waitLine.lower_bound(m.frameCount()); it != p.waitLine.end(); ++it)
      warnings->push_back("line " + std::to_string(it->second) + ": the wait for frame " +
                          std::to_string(it->first) + " is past the last frame (" +
                          std::to_string(m.frameCount()) + " frames) and is not stored");
  }
  // Assigned only after every check, so a failed finish leaves the caller's movie and notes as
  // they were.
  out = std::move(m);
  notes.given = p.notesGiven;
  notes.info = MovieInfo();
  notes.info.rerecords = p.rerecords.value_or(0);
  notes.info.author = p.author.value_or("");
  notes.info.comment = p.comment.value_or("");
  notes.info.otherKeys = p.otherKeys;
  return true;
}

// Empty until something fails; the reference is good only while the parser lives.
const std::string& MovieTextParser::error() const { return state_->parser.error; }

bool movieFromText(const std::string& text, Movie& out, std::string& error,
                   std::vector<std::string>* warnings) {
  TextNotes ignored;
  return movieFromText(text, out, ignored, error, warnings);
}

bool movieFromText(const std::string& text, Movie& out, TextNotes& notes, std::string& error,
                   std::vector<std::string>* warnings) {
  MovieTextParser parser;
  // finish is not tried after a failed feed, and error is written only on failure.
  if (parser.feed(text.data(), text.size()) && parser.finish(out, notes, warnings)) return true;
  error = parser.error();
  return false;
}
