// The info file beside a movie: its text format (round trips, later versions, damage) and its reader
// (missing, damaged, oversized, special files), natively and under Wine.
#include "movie/movieFile.h"
#include "movie/movieInfo.h"

#include "testFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

// Bytes 1 to 255, then a zero byte and "end", 259 bytes in all. The text behind the zero byte is
// lost if any step treats the value as a C string.
std::string everyByte() {
  std::string s;
  for (int c = 1; c < 256; ++c) s += char(c);
  // Added as a char, because a zero byte inside the literal would end it there.
  return s + '\0' + "end";
}

// The destination for parses and reads. After success nothing of it may remain, even for keys the
// text leaves out; after failure it must be unchanged.
MovieInfo sentinelInfo() {
  MovieInfo info;
  info.rerecords = 99;
  info.author = "sentinel";
  return info;
}

TEST(MovieInfo, RecordsComeBackFromTheirText) {
  MovieInfo full;
  full.rerecords = 4294967295u;
  full.author = "A. Player \"ap\" \\ #1";
  full.comment = everyByte();
  // Keys the program does not know keep their raw text, so "\q", an error in an author or comment,
  // passes here. Their order and repeats are kept too.
  full.otherKeys = {{"later.key", "raw \\q value"}, {"flag", ""}, {"later.key", "twice is kept"}};
  MovieInfo onlyComment;
  onlyComment.comment = "line one\r\nline two\n";
  MovieInfo onlyCount;
  onlyCount.rerecords = 1;
  for (const MovieInfo& info : {full, onlyComment, onlyCount, MovieInfo()}) {
    const std::string text = infoFileText(info);
    SCOPED_TRACE(text);
    // One entry a line: no value may bring a line break of its own.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + (info.rerecords != 0) + !info.author.empty() +
                                                              !info.comment.empty() +
                                                              long(info.otherKeys.size()));
    MovieInfo back = sentinelInfo();
    std::size_t line = 7;
    std::string what;
    ASSERT_TRUE(parseInfoFile(text, back, line, what)) << line << ": " << what;
    EXPECT_TRUE(sameInfo(back, info));
  }
}

TEST(MovieInfo, TheFileIsPlainTextAsDocumented) {
  MovieInfo info;
  info.rerecords = 1234;
  info.author = "A. Player";
  info.comment = "first line\nsecond\tline";
  EXPECT_EQ(infoFileText(info),
            "mirelund movie info 1\nrerecords 1234\nauthor A. Player\ncomment first line\\nsecond\\tline\n");
  // Unset fields get no line, so an empty record is the head line alone.
  EXPECT_EQ(infoFileText(MovieInfo()), "mirelund movie info 1\n");
  EXPECT_TRUE(emptyInfo(MovieInfo()));
  EXPECT_FALSE(emptyInfo(info));
}

struct ParseCase {
  const char* name;
  std::string text;
  bool ok;
  std::size_t line;  // where a damaged file is at fault
  const char*
      expected;  // the record's fields as "rerecords|author|comment|other keys", or part of what is wrong
};

// Puts a record on one line for comparison, with values as they are in memory. Known values are
// therefore shown unescaped, while those of other keys still have their backslashes.
std::string fields(const MovieInfo& i) {
  std::string s = std::to_string(i.rerecords) + "|" + i.author + "|" + i.comment + "|";
  for (const auto& [key, value] : i.otherKeys) s += key + "=" + value + ";";
  return s;
}

// What the parser forgives and what it refuses. It accepts a byte order mark, blank lines,
// carriage returns before a break, any version from 1 up and unknown keys. It refuses a known key
// given twice, even with the same value, a count outside 32 bits, a broken escape in a known value
// and a malformed key.
TEST(MovieInfo, ReadsLaterVersionsAndOtherEditorsAndNamesTheDamagedLine) {
  const std::string head = "mirelund movie info 1\n";
  const ParseCase cases[] = {
      {"written by a text editor on Windows",
       "\xEF\xBB\xBFmirelund movie info 1\r\nauthor Ann\r\n\r\nrerecords 12\r\n", true, 0, "12|Ann||"},
      {"no line break at the end", head + "comment last", true, 0, "0||last|"},
      {"carriage returns before a break", head + "later 1\r\r\nauthor a\r\r\r\n", true, 0, "0|a||later=1;"},
      {"a later version with keys of its own",
       "mirelund movie info 7\nfps.avg 59.94\nrerecords 3\nx-y_z \\zz\nnovalue\n", true, 0,
       "3|||fps.avg=59.94;x-y_z=\\zz;novalue=;"},
      {"a key alone is an empty value", head + "author\ncomment \n", true, 0, "0|||"},
      {"spaces belong to the value", head + "author  two  spaces \n", true, 0, "0| two  spaces ||"},
      {"the largest count", head + "rerecords 4294967295\n", true, 0, "4294967295|||"},
      {"empty", "", false, 1, "not a mirelund movie info file"},
      {"another file's text", "stage 3\nrand 5\n", false, 1, "the first line is 'stage 3'"},
      {"version 0", "mirelund movie info 0\n", false, 1, "not a mirelund movie info file"},
      {"no version", "mirelund movie info\n", false, 1, "not a mirelund movie info file"},
      {"count too large", head + "author a\nrerecords 4294967296\n", false, 3,
       "rerecords '4294967296' is not a number"},
      {"negative count", head + "rerecords -1\n", false, 2, "is not a number from 0 to 4294967295"},
      {"count with a sign", head + "rerecords +1\n", false, 2, "is not a number"},
      {"count given twice", head + "rerecords 1\nrerecords 2\n", false, 3, "'rerecords' given twice"},
      {"author given twice", head + "author a\nauthor a\n", false, 3, "'author' given twice"},
      {"unknown escape", head + "comment a\\qb\n", false, 2, "has a backslash that starts no escape"},
      {"cut hex escape", head + "author a\\x4", false, 2, "has a backslash that starts no escape"},
      {"backslash at the end", head + "author a\\\n", false, 2, "has a backslash that starts no escape"},
      {"upper-case key", head + "Author a\n", false, 2, "bad key 'Author'"},
      {"line starting with a space", head + " author a\n", false, 2, "bad key ''"},
      {"binary junk", head + std::string("\x01\x02\xff", 3) + "\n", false, 2, "bad key '\\x01\\x02"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    MovieInfo out = sentinelInfo();
    std::size_t line = 0;
    std::string what;
    const bool ok = parseInfoFile(c.text, out, line, what);
    ASSERT_EQ(ok, c.ok) << line << ": " << what;
    if (ok) {
      EXPECT_EQ(fields(out), c.expected);
    } else {
      EXPECT_EQ(line, c.line);
      // Only part of the message is compared, so a case can name just the words that matter to it.
      EXPECT_NE(what.find(c.expected), std::string::npos) << what;
      EXPECT_TRUE(sameInfo(out, sentinelInfo()));
    }
  }
}

TEST(MovieInfo, EscapesUndoThemselvesAndNothingElse) {
  std::string back;
  ASSERT_TRUE(unescapeInfoValue(escapeInfoValue(everyByte()), back));
  EXPECT_EQ(back, everyByte());
  // Two hex digits give one byte: 41 is 'A' and 7a is 'z'. An escaped quote and an escaped
  // backslash follow.
  ASSERT_TRUE(unescapeInfoValue("\\x41\\x7a\\\"\\\\", back));
  EXPECT_EQ(back, "Az\"\\");
  for (const char* bad : {"\\", "\\x", "\\x4", "\\xg0", "\\a", "\\0"}) {
    back = "kept";
    EXPECT_FALSE(unescapeInfoValue(bad, back)) << bad;
    // The result is written only once the whole value has proved good, so a failed call leaves the
    // old text.
    EXPECT_EQ(back, "kept");
  }
}

// A record may be stored only if parsing its text would give the same record again. storableInfo
// checks this beforehand and gives a reason when it refuses.
TEST(MovieInfo, OnlyRecordsThatReadBackAreStorable) {
  std::string why;
  MovieInfo good;
  good.otherKeys = {{"later", "a \\ b"}};
  EXPECT_TRUE(storableInfo(good, why)) << why;
  // Each entry would be lost or changed on the way back: "author" would be read as the known
  // field, a line break would start a new entry, and a carriage return at the end would be
  // stripped with the break. Keys that are empty, upper-case, spaced or 65 characters long are
  // refused too.
  const std::pair<std::string, std::string> bad[] = {
      {"author", "x"},
      {"Bad", "x"},
      {"", "x"},
      {"two words", "x"},
      {"ok", "a\nb"},
      {"ok", "a\r"},
      {std::string(65, 'k'), "x"},
  };
  for (const auto& entry : bad) {
    MovieInfo info;
    info.otherKeys = {entry};
    // Emptied for each case, so a reason left from the one before cannot pass for this one's.
    why.clear();
    EXPECT_FALSE(storableInfo(info, why)) << entry.first;
    EXPECT_FALSE(why.empty());
  }
}

// Having no info file is the normal state of a movie without notes, so the read succeeds and the
// record becomes empty instead of keeping its old content.
TEST(MovieInfoFile, AMissingFileIsAnEmptyRecord) {
  ScratchDir dir;
  const std::string path = dir.file("m.kvx");
  ASSERT_TRUE(writeMovie(workedExample(), path));
  MovieInfo info = sentinelInfo();
  MovieInfoFailure failure;
  ASSERT_TRUE(readMovieInfo(path, info, &failure));
  EXPECT_TRUE(emptyInfo(info));
  // Also without the movie: the notes are read apart from the pair.
  info = sentinelInfo();
  // The failure pointer is optional.
  ASSERT_TRUE(readMovieInfo(dir.file("none.kvx"), info, nullptr));
  EXPECT_TRUE(emptyInfo(info));
  // Reading must not create the missing info file.
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"m.kvx", "m.kvx.st"}));
}

TEST(MovieInfoFile, FilesThatCannotBeReadSayWhyAndLeaveTheRecord) {
  ScratchDir dir;
  const std::string path = dir.file("m.kvx");
  const std::string info = path + ".info";
  ASSERT_TRUE(writeMovie(workedExample(), path));
  // Each case puts something unreadable at the info file's path. The description is the full line
  // after the path, the reason a shorter text without the path.
  struct Case {
    const char* name;
    std::function<void()> make;
    MovieInfoProblem problem;
    const char* description;  // after "PATH: "
    const char* reason;
  };
  // The text is exactly as long as the limit: 22 bytes of head line, 8 of "comment " and the last
  // line break make 31, which leaves 65505 letters of the 65536 bytes.
  const std::string fullSize =
      "mirelund movie info 1\ncomment " + std::string(maxInfoFileBytes - 31, 'c') + "\n";
  const Case cases[] = {
      {"damaged",
       [&] {
         writeBytes(info, {'x', '\n'});
       },
       MovieInfoProblem::Damaged, "line 1: not a mirelund movie info file (the first line is 'x')",
       "info file damaged (line 1)"},
      {"one byte too large", [&] { writeBytes(info, Bytes(maxInfoFileBytes + 1, 'a')); },
       MovieInfoProblem::TooLarge, "file too large (65537 bytes; an info file may have 65536)",
       "info file too large"},
      {"a folder", [&] { fs::create_directory(info); }, MovieInfoProblem::NotRegular, "not a regular file",
       "info file is not a regular file"},
#ifndef _WIN32
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(info.c_str(), 0600), 0); }, MovieInfoProblem::NotRegular,
       "not a regular file", "info file is not a regular file"},
      {"a link to an endless device", [&] { fs::create_symlink("/dev/zero", info); },
       MovieInfoProblem::NotRegular, "not a regular file", "info file is not a regular file"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // The cases share one folder, so what the last one left must go first, be it a file, folder or
    // FIFO. A link is removed itself, not its target.
    fs::remove_all(info, ec);
    c.make();
    MovieInfo read = sentinelInfo();
    MovieInfoFailure failure;
    ASSERT_FALSE(readMovieInfo(path, read, &failure));
    EXPECT_TRUE(sameInfo(read, sentinelInfo()));
    EXPECT_EQ(failure.problem, c.problem);
    EXPECT_EQ(describeInfoFailure(failure), info + ": " + c.description);
    EXPECT_EQ(infoFailureReason(failure), c.reason);
    // The pair reads as before, whatever is beside it.
    Movie movie;
    // A bad info file must not stop the movie from loading: readMovie depends on the movie file
    // and its side file only.
    EXPECT_TRUE(readMovie(movie, path));
    EXPECT_TRUE(identicalMovies(movie, workedExample()));
  }
  // A file of exactly the limit is read.
  fs::remove_all(info);
  writeBytes(info, Bytes(fullSize.begin(), fullSize.end()));
  // Makes sure the text really sits on the limit; otherwise the read below would prove nothing
  // about it.
  ASSERT_EQ(fs::file_size(info), maxInfoFileBytes);
  MovieInfo read;
  MovieInfoFailure failure;
  ASSERT_TRUE(readMovieInfo(path, read, &failure)) << describeInfoFailure(failure);
  EXPECT_EQ(read.comment.size(), maxInfoFileBytes - 31);
}

}  // namespace
