// The mirelund-movie commands, run in-process on real files.
#include "movie/movieFile.h"
#include "tools/movieText.h"
#include "tools/movieTool.h"
#include "overlay/numberText.h"

#include "testFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>

namespace {

// What one run leaves behind. The two streams are kept apart so that a test can demand that one of
// them stays empty.
struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

// Calls the tool's entry point with string streams in place of the process's own. The arguments
// leave out the program name, and input is what a command reads where its text file is given as
// "-".
ToolRun runTool(const std::vector<std::string>& args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int status = runMovieTool(args, in, out, err);
  return {status, out.str(), err.str()};
}

// Copies the bits with memcpy instead of passing a double by value, since loading a signalling NaN
// as a number can quiet it on some hardware and change the pattern under test.
void setBits(double& d, std::uint64_t bits) { std::memcpy(&d, &bits, sizeof d); }

// Three frames, so that it differs from the worked example.
Movie thirdFrameMovie() {
  Movie m = workedExample();
  m.appendFrame(PadWord(5));
  return m;
}

const std::string workedText =
    "stage 3\nrand 500\nend rand 42\nend x 0x3ff8000000000000\nend y 0xc000000000000000\n"
    "end vx 0x3fd0000000000000\nend vy 0x0000000000000000\nL......\n....... wait 5\n";

// Movies of every shape writeMovie meets: any words, waits of any count and index, any snapshot bits.
Movie randomMovie(std::mt19937& rng) {
  // Without arguments the distribution covers every 32-bit value, so stage and rand also reach the
  // range above 0x7FFFFFFF, where signed handling would go wrong.
  std::uniform_int_distribution<std::uint32_t> any;
  Movie m(any(rng), any(rng));
  // About one movie in four has no frames at all, a shape that plain rng() % 300 would hardly ever
  // give.
  const std::uint32_t frames = rng() % 4 == 0 ? 0 : rng() % 300;
  for (std::uint32_t i = 0; i < frames; ++i) {
    // The low 14 bits hold the seven buttons, two bits for each. About one word in eight also gets
    // bits above them, which the text has to carry as a separate hex field.
    std::uint32_t w = any(rng) & 0x3FFF;
    if (rng() % 8 == 0) w |= any(rng) & ~0x3FFFu;
    // Runs of one word, as a held button makes them.
    if (i > 0 && rng() % 3 != 0) w = m.frame(i - 1).raw();
    m.appendFrame(PadWord(w));
  }
  // Up to 11 waits are set. A third of the indices are drawn from all 32-bit values and so nearly
  // always lie past the last frame; the rest fall on a frame, or on 0 when there are none, which
  // also keeps the modulo from dividing by zero.
  for (int k = rng() % 12; k > 0; --k) {
    const std::uint32_t frame = rng() % 3 == 0 ? any(rng) : (frames ? rng() % frames : 0);
    // The text takes 0 to 255 ticks, so 256, 300 and 512 check that whatever comes back from the
    // file still fits a text line. The 0 checks that a record of no ticks is not mistaken for a
    // missing one.
    const std::uint32_t counts[] = {1, 5, 255, 256, 300, 512, 0, any(rng)};
    m.setExtraWait(frame, counts[rng() % 8]);
  }
  // Bit patterns that a careless trip through decimal would lose: NaNs with payloads, quiet and
  // signalling, minus zero, infinity and the smallest denormal. The last one is simply the double
  // nearest to 0.1.
  const std::uint64_t specials[] = {0x7FF0000000000001u, 0xFFF0000000000123u, 0x7FF8DEADBEEF0001u,
                                    0x8000000000000000u, 0x7FF0000000000000u, 0x0000000000000001u,
                                    0xFFFFFFFFFFFFFFFFu, 0x3FB999999999999Au};
  GameSnapshot end;
  end.rand = any(rng);
  // Half of the fields take a special pattern, the others 64 random bits put together from two
  // 32-bit draws.
  for (double* d : {&end.x, &end.y, &end.vx, &end.vy})
    setBits(*d, rng() % 2 ? specials[rng() % 8] : (std::uint64_t(any(rng)) << 32 | any(rng)));
  m.setEndSnapshot(end);
  return m;
}

TEST(MovieTool, DumpThenBuildReproducesBothFilesByteForByte) {
  ScratchDir dir;
  // The fixed seed makes the engine give the same numbers on every run, so a failing round can be
  // repeated; the trace in the loop tells which round it was.
  std::mt19937 rng(20261222);
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(round);
    const std::string original = dir.file("a.kvx");
    const std::string rebuilt = dir.file("b.kvx");
    // The movie goes to disk first and the comparison starts from there. What writeMovie leaves
    // out, such as waits past the last frame, is therefore no difference between the two sides.
    ASSERT_TRUE(writeMovie(randomMovie(rng), original));
    const ToolRun dumped = runTool({"dump", original});
    ASSERT_EQ(dumped.status, MovieToolOk) << dumped.err;
    const ToolRun built = runTool({"build", "-", rebuilt}, dumped.out);
    ASSERT_EQ(built.status, MovieToolOk) << built.err << "\n" << dumped.out;
    // Bytes are compared, not movies, so a change in record order or in a field that the reader
    // ignores would fail as well.
    EXPECT_EQ(readBytes(rebuilt), readBytes(original));
    EXPECT_EQ(readBytes(rebuilt + ".st"), readBytes(original + ".st")) << dumped.out;
  }
}

TEST(MovieTool, BuildReadsHandWrittenText) {
  // Mixes what a person may type: CRLF and LF endings, a comment line and a trailing comment, a
  // blank line, hex and decimal numbers, and a wait both behind its frame and on a line of its
  // own. The stage 0x10 must come out as 16.
  const std::string text =
      "# a hand-made movie\r\n"
      "stage 0x10\r\n"
      "rand 4294967295\n"
      "end rand 0\n"
      "end x 2880\n"
      "end y -0.5   # decimal is fine\n"
      "end vx -0\n"
      "end vy 0x7ff8000000000001\n"
      "\n"
      "lRUD*xC +80000000\n"
      "....... wait 0\n"
      "..u.... +fffc0000 wait 255\n"
      "wait 100 3\n";
  ScratchDir dir;
  const std::string textPath = dir.file("m.txt");
  {
    // Written as raw bytes, so the CRLF endings reach the tool as they stand on every platform.
    Bytes b(text.begin(), text.end());
    writeBytes(textPath, b);
  }
  const std::string path = dir.file("m.kvx");
  const ToolRun built = runTool({"build", textPath, path});
  ASSERT_EQ(built.status, MovieToolOk) << built.err;
  Movie m;
  ASSERT_TRUE(readMovie(m, path));
  EXPECT_EQ(m.stage(), 16u);
  EXPECT_EQ(m.rand(), 0xFFFFFFFFu);
  ASSERT_EQ(m.frameCount(), 3u);
  // Button i sits at bits 2i and 2i+1: '.' is 0, a lower-case letter 1, '*' 2 and an upper-case
  // letter 3. For "lRUD*xC" that gives 1 + 12 + 48 + 192 + 512 + 1024 + 12288 = 0x36FD, and the
  // upper bits are then or-ed in, making 0x800036FD.
  EXPECT_EQ(m.frame(0).raw(), 0x80000000u | 1u | 3u << 2 | 3u << 4 | 3u << 6 | 2u << 8 | 1u << 10 | 3u << 12);
  EXPECT_EQ(m.frame(1).raw(), 0u);
  // The hex after '+' is already in place within the word and is not shifted: 0xFFFC0000 is joined
  // with 'u' at bit 4.
  EXPECT_EQ(m.frame(2).raw(), 0xFFFC0000u | 1u << 4);
  // "wait 0" keeps a zero record; the wait past the last frame is not stored.
  EXPECT_EQ(m.extraWaits(), (std::map<std::uint32_t, std::uint32_t>{{1, 0}, {2, 255}}));
  // The snapshot is compared by bits because == would fail on the NaN in vy, which is unequal to
  // itself, and would accept plain 0 for the minus zero in vx.
  const GameSnapshot end = m.endSnapshot();
  EXPECT_TRUE(sameBits(end, GameSnapshot(0, 2880.0, -0.5, -0.0, withBits(0x7FF8000000000001u))));
}

TEST(MovieTool, BadTextNamesTheLineAndWritesNothing) {
  const std::string header = "stage 1\nrand 2\nend rand 3\nend x 0\nend y 0\nend vx 0\nend vy 0\n";
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"stage 1\n", "line 2 (end of text): 'rand' is missing"},
      {"", "line 1 (end of text): 'stage' is missing"},
      {"stage 1\nstage 2\n", "line 2: 'stage' given twice"},
      {"stage -1\n", "line 1: stage '-1' is not a 32-bit unsigned number"},
      {"stage 4294967296\n", "line 1: stage '4294967296' is not a 32-bit unsigned number"},
      {"stage 0x1ffffffff\n", "line 1: stage '0x1ffffffff' is not a 32-bit unsigned number"},
      {"speed 3\n", "line 1: unknown word 'speed'"},
      {"end z 1\n", "line 1: unknown end snapshot field 'z' (rand, x, y, vx, vy)"},
      {"end x 0x3ff8\n", "line 1: end x '0x3ff8' is neither 0x and 16 hex digits nor a decimal number"},
      {"end x 1.5q\n", "line 1: end x '1.5q' is neither 0x and 16 hex digits nor a decimal number"},
      {"@H\nL.....z\n", "line 8: button 7 (C) is 'z'"},
      {"@H\nL......\nR......\n", "line 9: button 1 (L) is 'R'; use '.', 'l', 'L' or '*'"},
      {"@H\n....... +1\n", "line 8: upper bits '+1' overlap the button bits 0..13"},
      {"@H\n....... +xyz\n", "line 8: upper bits '+xyz' are not '+' and 1 to 8 hex digits"},
      {"@H\n....... wait 256\n", "line 8: wait ticks '256' is not a number from 0 to 255"},
      {"@H\n....... wait\n", "line 8: unexpected 'wait' after the buttons"},
      {"@H\n....... go\n", "line 8: unexpected 'go' after the buttons"},
      {"@H\n....... wait 1\nwait 0 2\n", "line 9: frame 0 already has a wait (line 8)"},
      {"@H\nwait x 2\n", "line 8: 'wait' on its own line takes a frame index and a tick count"},
      // Repeated frames.
      {"@H\n....... x0\n", "line 8: repeat 'x0' is not 'x' and a number from 1 to 16777216"},
      {"@H\n....... x16777217\n", "line 8: repeat 'x16777217' is not 'x' and a number from 1 to 16777216"},
      {"@H\n....... x99999999999\n", "line 8: repeat 'x99999999999' is not"},
      {"@H\n....... x2 x2\n", "line 8: unexpected 'x2' after the buttons"},
      {"@H\n....... x-2\n", "line 8: unexpected 'x-2' after the buttons"},
      {"@H\n....... wait 5 x3\n", "line 8: a repeated frame takes no wait"},
      {"@H\n....... x3 wait 5\n", "line 8: a repeated frame takes no wait"},
      {"@H\n....... x16777215\nl...... x2\n",
       "line 9: more than 16777216 frames, the most a movie file holds"},
      // Notes.
      {"rerecords -1\n", "line 1: 'rerecords' takes one 32-bit unsigned number"},
      {"rerecords 1 2\n", "line 1: 'rerecords' takes one 32-bit unsigned number"},
      {"rerecords 1\nrerecords 1\n", "line 2: 'rerecords' given twice"},
      {"author Ann\n", "line 1: 'author' takes a text in double quotes"},
      {"author\n", "line 1: 'author' takes a text in double quotes"},
      {"author \"Ann\n", "line 1: the text of 'author' has no closing '\"'"},
      {"author \"Ann\\\"\n", "line 1: the text of 'author' has no closing '\"'"},
      {"comment \"a\\qb\"\n", "line 1: the text of 'comment' 'a\\qb' has a backslash that starts no escape"},
      {"comment \"a\" b\n", "line 1: unexpected 'b' after the text of 'comment'"},
      {"comment \"\"\ncomment \"\"\n", "line 2: 'comment' given twice"},
      {"info author \"x\"\n", "line 1: bad info key 'author'"},
      {"info Key \"x\"\n", "line 1: bad info key 'Key'"},
      {"info \"x\"\n", "line 1: 'info' takes a key and a text in double quotes"},
      {"info k \"a\\nb\"\n", "line 1: the value of info key 'k' does not fit on a line"},
      // Out of range, never an infinity or a zero.
      {"end x 1e999\n",
       "line 1: end x '1e999' is neither 0x and 16 hex digits nor a decimal number in range"},
      {"end y -1e999\n", "line 1: end y '-1e999' is neither"},
      {"end vx 1e-999\n", "line 1: end vx '1e-999' is neither"},
      // Only a mark at the very start is skipped.
      {"stage 1\n\xEF\xBB\xBFrand 2\n", "line 2: unknown word '\xEF\xBB\xBFrand'"},
      {"\xEF\xBB\xBF\xEF\xBB\xBFstage 1\n", "line 1: unknown word '\xEF\xBB\xBFstage'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    // A leading "@H\n" stands for the header. The test for position 0 finds it only at the start,
    // and substr(3) drops those three characters before the header is put in front.
    if (text.rfind("@H\n", 0) == 0) text = header + text.substr(3);
    // A new directory for each case, so that names() shows just what this run left there.
    ScratchDir dir;
    const std::string path = dir.file("m.kvx");
    const ToolRun run = runTool({"build", "-", path}, text);
    EXPECT_EQ(run.status, MovieToolFailed);
    // Searching for a part of the output lets a case give only the beginning of a long message.
    // The "standard input: " in front still ties the line number to the right source.
    EXPECT_NE(run.err.find(std::string("standard input: ") + c.error), std::string::npos) << run.err;
    // Neither the movie nor any file beside it may exist after a failure, not even a half-written
    // one.
    EXPECT_TRUE(dir.names().empty());
  }
}

TEST(MovieText, SkipsAByteOrderMarkAndTakesAnySplitOfTheText) {
  Movie plain;
  std::string error;
  // The plain text has to match first; otherwise the comparisons with the mark and the pieces
  // below would prove nothing.
  ASSERT_TRUE(movieFromText(workedText, plain, error)) << error;
  EXPECT_TRUE(identicalMovies(plain, workedExample()));
  Movie marked;
  ASSERT_TRUE(movieFromText("\xEF\xBB\xBF" + workedText, marked, error)) << error;
  EXPECT_TRUE(identicalMovies(marked, workedExample()));

  // Fed in pieces of every size from one byte up, the mark split too, the same movie comes out.
  const std::string text = "\xEF\xBB\xBF" + workedText + "wait 9 1";
  // Pieces of one and two bytes split the three-byte mark, and a piece of three ends right behind
  // it. The last line has no newline, so finish() must still take it in.
  for (std::size_t piece = 1; piece <= 12; ++piece) {
    SCOPED_TRACE(piece);
    MovieTextParser parser;
    // The std::min shortens the last piece to what is left, so feed() is never handed bytes beyond
    // the text.
    for (std::size_t at = 0; at < text.size(); at += piece)
      ASSERT_TRUE(parser.feed(text.data() + at, std::min(piece, text.size() - at))) << parser.error();
    Movie m;
    ASSERT_TRUE(parser.finish(m)) << parser.error();
    // Frame 9 is past the two frames, yet the parsed movie is expected to hold its wait. Such
    // waits are left out when build writes the file, not while parsing.
    Movie expected = workedExample();
    expected.setExtraWait(9, 1);
    EXPECT_TRUE(identicalMovies(m, expected));
  }
  // A text shorter than a mark.
  MovieTextParser tiny;
  EXPECT_TRUE(tiny.feed("#", 1));
  // Filled beforehand, so the comparison at the end shows that a failed finish() leaves the
  // caller's movie as it was.
  Movie untouched = workedExample();
  EXPECT_FALSE(tiny.finish(untouched));
  EXPECT_EQ(tiny.error(), "line 2 (end of text): 'stage' is missing");
  EXPECT_TRUE(identicalMovies(untouched, workedExample()));
}

TEST(MovieText, ALongLineIsRefusedWithAShortQuote) {
  // Quotes in messages stop after 40 bytes of the source, followed by "...". With "stage " taking
  // 6 of them 34 digits remain, and with "speed" taking 5 there are 35 letters. The strings are
  // built with explicit lengths, so the 5000 zero bytes are not cut off at the first one.
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  } cases[] = {
      {"a number of a million digits", "stage " + std::string(1000000, '7') + "\n",
       "line 1: longer than 4096 bytes: 'stage " + std::string(34, '7') + "...'"},
      {"one line without an end", "stage 1\n" + std::string(5000, '#'),
       "line 2: longer than 4096 bytes: '" + std::string(40, '#') + "...'"},
      {"control bytes", std::string(5000, '\0'),
       "line 1: longer than 4096 bytes: '" +
           [] {
             // Each zero byte is quoted as the four characters \x00, so 40 quoted bytes take 160
             // characters of the message.
             std::string s;
             for (int i = 0; i < 40; ++i) s += "\\x00";
             return s;
           }() +
           "...'"},
      // At the bound the line is a line like any other; long words are quoted short.
      {"a word of 4000 letters", "speed" + std::string(3995, 'x') + "\n",
       "line 1: unknown word 'speed" + std::string(35, 'x') + "...'"},
      {"a frame word with a long tail", "stage 1\nrand 2\n....... " + std::string(4000, 'q') + "\n",
       "line 3: unexpected '" + std::string(40, 'q') + "...' after the buttons"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as a known movie, so a refused text that had already changed it would be noticed
    // below.
    Movie m = workedExample();
    std::string error;
    EXPECT_FALSE(movieFromText(c.text, m, error));
    // Only the start is compared, which leaves room for a tail such as the hint about allowed
    // characters.
    EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    // The longest expected text is the one with control bytes: 33 characters before the quote, 160
    // within it and 4 after it make 197, still under 200.
    EXPECT_LT(error.size(), 200u);
    EXPECT_TRUE(identicalMovies(m, workedExample()));
  }
  Movie m;
  std::string error;
  // The comment line is 2 + 4093 characters and a carriage return, 4096 in all, so it passes.
  EXPECT_TRUE(movieFromText(workedText + "# " + std::string(4093, 'c') + "\r\n", m, error)) << error;
  // Again exactly 4096 bytes, this time without a carriage return: the bound itself is allowed,
  // and the newline does not count towards it.
  EXPECT_TRUE(movieFromText(workedText + "# " + std::string(4094, 'c') + "\n", m, error)) << error;
  // One byte more, 4097, and the line is refused although it is only a comment.
  EXPECT_FALSE(movieFromText(workedText + "# " + std::string(4095, 'c') + "\n", m, error));
  EXPECT_EQ(error, "line 10: longer than 4096 bytes: '# " + std::string(38, 'c') + "...'");
}

TEST(MovieTool, BuildNamesTheWaitsItDoesNotStore) {
  ScratchDir dir;
  const std::string path = dir.file("m.kvx");
  // The movie has frames 0 and 1, so index 2 is the first one past the end. The wait for frame 0
  // is good and must be stored even though it comes after two that are dropped. Dropping waits is
  // a warning, so the status stays MovieToolOk.
  const ToolRun one = runTool({"build", "-", path}, workedText + "wait 2 7\nwait 100 3\nwait 0 4\n");
  EXPECT_EQ(one.status, MovieToolOk);
  EXPECT_EQ(one.err,
            "mirelund-movie: warning: standard input: line 10: the wait for frame 2 is past the last frame "
            "(2 frames) and is not stored\n"
            "mirelund-movie: warning: standard input: line 11: the wait for frame 100 is past the last frame "
            "(2 frames) and is not stored\n");
  Movie back;
  ASSERT_TRUE(readMovie(back, path));
  EXPECT_EQ(back.extraWaits(), (std::map<std::uint32_t, std::uint32_t>{{0, 4}, {1, 5}}));

  // Many of them: ten named, the rest counted.
  std::string text = workedText;
  // Frames 10 to 39 give 30 waits that cannot be stored.
  for (int f = 10; f < 40; ++f) text += "wait " + std::to_string(f) + " 1\n";
  const ToolRun many = runTool({"build", "-", path}, text);
  EXPECT_EQ(many.status, MovieToolOk);
  // Ten lines name a wait and one counts the other 20, which makes 11 newlines.
  EXPECT_EQ(std::count(many.err.begin(), many.err.end(), '\n'), 11);
  EXPECT_NE(many.err.find("standard input: 20 more waits past the last frame are not stored\n"),
            std::string::npos)
      << many.err;

  // Nothing dropped, nothing said.
  EXPECT_EQ(runTool({"build", "-", path}, workedText).err, "");
}

TEST(MovieTool, InfoPrintsTheMovieOrWhereItIsShort) {
  ScratchDir dir;
  const std::string path = dir.file("w.kvx");
  ASSERT_TRUE(writeMovie(workedExample(), path));
  const ToolRun good = runTool({"info", path});
  EXPECT_EQ(good.status, MovieToolOk);
  EXPECT_EQ(good.out,
            "stage: 3\nrand: 500\nframes: 2\nextra waits: 1\n  before frame 1: 5\n"
            "end snapshot: rand 42, x 1.5, y -2, vx 0.25, vy 0\ntrace: none\nrerecords: 0\n");

  // The quotes, the newline in the comment and the unknown key check that info escapes what it
  // prints, so each note stays on one line and a key it has no name for is still shown.
  MovieInfo notes;
  notes.rerecords = 321;
  notes.author = "Ann \"A\" Player";
  notes.comment = "two\nlines";
  notes.otherKeys = {{"later", "kept"}};
  ASSERT_TRUE(writeMovieWithInfo(workedExample(), notes, path, nullptr));
  const ToolRun withNotes = runTool({"info", path});
  EXPECT_EQ(withNotes.status, MovieToolOk);
  EXPECT_NE(
      withNotes.out.find("end snapshot: rand 42, x 1.5, y -2, vx 0.25, vy 0\ntrace: none\nrerecords: 321\n"
                         "author: Ann \\\"A\\\" Player\ncomment: two\\nlines\ninfo later: kept\n"),
      std::string::npos)
      << withNotes.out;
  // Damaged notes: the movie is still shown, and what is wrong with them is said.
  writeBytes(path + ".info", {'n', 'o', '\n'});
  // Status and output are separate matters here: the run fails because of the notes, yet the
  // frames are still printed.
  const ToolRun damaged = runTool({"info", path});
  EXPECT_EQ(damaged.status, MovieToolFailed);
  EXPECT_NE(damaged.out.find("frames: 2\n"), std::string::npos);
  EXPECT_EQ(damaged.err, "mirelund-movie: " + path +
                             ".info: line 1: not a mirelund movie info file (the first line is 'no')\n");
  // A dump of the same damaged movie has to report failure too.
  EXPECT_EQ(runTool({"dump", path}).status, MovieToolFailed);
  // With the damaged notes gone, the failure that follows can come only from the shortened side
  // file.
  std::remove((path + ".info").c_str());

  // Two bytes are taken off the end. The wait field of record 0 starts at offset 40 and needs 4
  // bytes, so the file now stops at 42 and the message must say 2 of 4.
  Bytes side = readBytes(path + ".st");
  side.resize(side.size() - 2);
  writeBytes(path + ".st", side);
  const ToolRun cut = runTool({"info", path});
  EXPECT_EQ(cut.status, MovieToolFailed);
  EXPECT_EQ(cut.err, "mirelund-movie: " + path +
                         ".st: offset 40: wait field of wait record 0 is short: 2 of 4 bytes\n");

  const ToolRun missing = runTool({"info", dir.file("none.kvx")});
  EXPECT_EQ(missing.status, MovieToolFailed);
  EXPECT_EQ(missing.err, "mirelund-movie: " + dir.file("none.kvx") + ": cannot be opened\n");
}

TEST(MovieTool, DiffReportsEachPart) {
  ScratchDir dir;
  const std::string a = dir.file("a.kvx");
  ASSERT_TRUE(writeMovie(workedExample(), a));

  Movie nanMovie = workedExample();
  // Only x becomes NaN. The rand of 42 is the worked example's, and the expected line needs only
  // to reach "x nan".
  nanMovie.setEndSnapshot(GameSnapshot(42, std::numeric_limits<double>::quiet_NaN(), 0, 0, 0));
  Movie longer = workedExample();
  longer.appendFrame(PadWord(1));
  Movie otherFrame = workedExample();
  // Emptying the frames leaves the waits in place, so after the two appends this movie differs in
  // frame 1 alone. Word 3 is the same 'L' that the worked example has in frame 0.
  otherFrame.resizeFrames(0);
  otherFrame.appendFrame(PadWord(3));
  otherFrame.appendFrame(PadWord(0x80000001u));
  Movie otherWaits = workedExample();
  otherWaits.setExtraWait(0, 2);
  // It has no frames or waits either, so other parts differ too; its case looks only at the header
  // line.
  Movie otherStage(4, 500);

  const struct {
    const char* name;
    Movie b;
    int status;
    const char* line;
  } cases[] = {
      {"same", workedExample(), MovieToolOk, "frames: same (2)\n"},
      {"longer", longer, MovieToolFailed,
       "frames: 2 / 3; 1 range differs\n  frame 2: only in the second movie\n"},
      {"frame 1", otherFrame, MovieToolFailed,
       "frames: 2 / 2; 1 range differs\n  frame 1: ....... / l...... +80000000\n"},
      {"waits", otherWaits, MovieToolFailed,
       "extra waits: 1 / 2; 1 frame differs\n  before frame 0: none / 2\n"},
      {"stage", otherStage, MovieToolFailed, "header: differs: stage 3 / 4, rand 500 / 500\n"},
      {"snapshot", nanMovie, MovieToolFailed,
       "end snapshot: differs: rand 42, x 1.5, y -2, vx 0.25, vy 0 / rand 42, x nan"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string b = dir.file("b.kvx");
    // The name b.kvx is used again for every case, so each write must fully replace the movie of
    // the case before.
    ASSERT_TRUE(writeMovie(c.b, b));
    const ToolRun run = runTool({"diff", a, b});
    EXPECT_EQ(run.status, c.status) << run.out;
    // One line of the report is looked for, not the whole, since a movie may differ in more parts
    // than the one its case is about.
    EXPECT_NE(run.out.find(c.line), std::string::npos) << run.out;
  }

  // A NaN snapshot agrees with itself bit for bit.
  const std::string n = dir.file("n.kvx");
  ASSERT_TRUE(writeMovie(nanMovie, n));
  // Comparing with == would call a movie different from itself as soon as its snapshot held a NaN.
  EXPECT_EQ(runTool({"diff", n, n}).status, MovieToolOk);
  EXPECT_EQ(runTool({"diff", n, dir.file("none.kvx")}).status, MovieToolFailed);
}

TEST(MovieTool, DiffListsEveryDifferingRange) {
  Movie a(1, 2), b(1, 2);
  for (std::uint32_t i = 0; i < 20; ++i) {
    a.appendFrame(PadWord(0));
    // Against a's zeros, b has 1 in frames 3 to 5, 3 in frame 9 and 4 in frame 19. Word 4 is the
    // value 1 in the second button, hence ".r.....".
    b.appendFrame(PadWord(i >= 3 && i <= 5 ? 1 : i == 9 ? 3 : i == 19 ? 4 : 0));
  }
  // Two more frames in a than in b. They follow directly on the differing frame 19 but form a
  // range of their own, as they exist on one side only.
  a.appendFrame(PadWord(0));
  a.appendFrame(PadWord(0));
  a.setExtraWait(2, 5);
  a.setExtraWait(7, 1);
  b.setExtraWait(7, 2);
  // A wait of 0 ticks past b's 20 frames; it never reaches the file, so the report counts one wait
  // for b and two differing frames, not three.
  b.setExtraWait(30, 0);
  ScratchDir dir;
  ASSERT_TRUE(writeMovie(a, dir.file("a.kvx")));
  ASSERT_TRUE(writeMovie(b, dir.file("b.kvx")));
  MovieInfo notes;
  notes.rerecords = 9;
  // Writes b a second time, now with notes, over the pair from the line above.
  ASSERT_TRUE(writeMovieWithInfo(b, notes, dir.file("b.kvx"), nullptr));
  // b's wait past its last frame is not stored; the others differ at 2 and 7.
  const ToolRun run = runTool({"diff", dir.file("a.kvx"), dir.file("b.kvx")});
  // The four ranges are 3-5, 9, 19 and 20-21. A range of several frames shows the words of its
  // first frame only, which its line says with "at the first".
  EXPECT_EQ(run.status, MovieToolFailed);
  EXPECT_EQ(run.out,
            "header: same (stage 1, rand 2)\n"
            "frames: 22 / 20; 4 ranges differ\n"
            "  frames 3-5 (3 frames): ....... / l...... at the first\n"
            "  frame 9: ....... / L......\n"
            "  frame 19: ....... / .r.....\n"
            "  frames 20-21 (2 frames): only in the first movie\n"
            "extra waits: 2 / 1; 2 frames differ\n"
            "  before frame 2: 5 / none\n"
            "  before frame 7: 1 / 2\n"
            "end snapshot: same (rand 0, x 0, y 0, vx 0, vy 0)\n"
            "notes: differ: rerecords 0 / 9\n");
  // The notes alone make a difference.
  ASSERT_TRUE(writeMovie(b, dir.file("c.kvx")));
  // Both files come from the same b, so frames, waits and snapshot agree and the failing status
  // can come only from the rerecord counts, 9 against 0.
  const ToolRun notesOnly = runTool({"diff", dir.file("b.kvx"), dir.file("c.kvx")});
  EXPECT_EQ(notesOnly.status, MovieToolFailed);
  EXPECT_NE(notesOnly.out.find("frames: same (20)\n"), std::string::npos);
  EXPECT_NE(notesOnly.out.find("notes: differ: rerecords 9 / 0\n"), std::string::npos);
}

TEST(MovieTool, NotesGoThroughDumpAndBuild) {
  ScratchDir dir;
  const std::string a = dir.file("a.kvx"), b = dir.file("b.kvx");
  MovieInfo notes;
  notes.rerecords = 4242;
  // Holds a '#', quotes and a backslash: inside a quoted text the '#' must not start a comment,
  // and the other two must be escaped.
  notes.author = "Ann # \"the\" \\ Player";
  // The literal has 21 characters, so a length of 22 takes in its closing zero byte as well.
  // Together with \x01 and \xff this checks that arbitrary bytes survive in a comment.
  notes.comment = std::string("line one\nline\ttwo\r\n\x01\xff", 22);
  // The same key twice, once with an empty value: neither entry may be merged or dropped. The
  // first value holds a backslash that starts no known escape, so it must be carried as plain
  // characters.
  notes.otherKeys = {{"later.key", "raw \\q \"v\""}, {"later.key", ""}};
  ASSERT_TRUE(writeMovieWithInfo(workedExample(), notes, a, nullptr));
  const ToolRun dumped = runTool({"dump", a});
  ASSERT_EQ(dumped.status, MovieToolOk) << dumped.err;
  EXPECT_NE(dumped.out.find("\nrerecords 4242\nauthor \"Ann # \\\"the\\\" \\\\ Player\"\n"),
            std::string::npos)
      << dumped.out;
  const ToolRun built = runTool({"build", "-", b}, dumped.out);
  ASSERT_EQ(built.status, MovieToolOk) << built.err;
  // The empty suffix is the movie file itself; the other two are the side file and the notes.
  for (const char* suffix : {"", ".st", ".info"})
    EXPECT_EQ(readBytes(b + suffix), readBytes(a + suffix)) << suffix;
  MovieInfo back;
  ASSERT_TRUE(readMovieInfo(b, back, nullptr));
  EXPECT_TRUE(sameInfo(back, notes));

  // The notes of a hand-written text, with comments after the quotes.
  const ToolRun hand =
      runTool({"build", "-", b}, workedText + "author \"Bo\"  # who\ncomment \"\\x41#\"\nrerecords 0x10\n");
  // The '#' after the closing quote starts a comment, while the one inside the quotes is text. The
  // escape \x41 is 'A', so the comment reads back as "A#".
  ASSERT_EQ(hand.status, MovieToolOk) << hand.err;
  ASSERT_TRUE(readMovieInfo(b, back, nullptr));
  EXPECT_EQ(back.rerecords, 16u);
  EXPECT_EQ(back.author, "Bo");
  EXPECT_EQ(back.comment, "A#");
}

TEST(MovieTool, OldTextBuildsAsBeforeAndLeavesTheNotes) {
  ScratchDir dir;
  const std::string plain = dir.file("plain.kvx"), path = dir.file("m.kvx");
  ASSERT_TRUE(writeMovie(workedExample(), plain));
  MovieInfo notes;
  notes.rerecords = 8;
  // The file at path starts with three frames, so the comparison with plain below holds only if
  // the build really replaces them with two.
  ASSERT_TRUE(writeMovieWithInfo(thirdFrameMovie(), notes, path, nullptr));
  // A text with no note lines: the pair as before, the notes beside it untouched.
  const ToolRun old = runTool({"build", "-", path}, workedText);
  // A text that says nothing of notes is not the same as one that sets them empty; the two builds
  // in this test take one case each.
  ASSERT_EQ(old.status, MovieToolOk) << old.err;
  EXPECT_EQ(readBytes(path), readBytes(plain));
  EXPECT_EQ(readBytes(path + ".st"), readBytes(plain + ".st"));
  MovieInfo back;
  ASSERT_TRUE(readMovieInfo(path, back, nullptr));
  EXPECT_TRUE(sameInfo(back, notes));
  // What dump writes for a movie without notes sets them empty: the info file goes.
  const ToolRun dumped = runTool({"dump", plain});
  ASSERT_EQ(dumped.status, MovieToolOk);
  // These lines are written even though there is nothing to say, and that is what makes the next
  // build clear the notes.
  EXPECT_NE(dumped.out.find("rerecords 0\nauthor \"\"\ncomment \"\"\n"), std::string::npos) << dumped.out;
  ASSERT_EQ(runTool({"build", "-", path}, dumped.out).status, MovieToolOk);
  // No m.kvx.info is left: empty notes are stored as no file, not as an empty one.
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"m.kvx", "m.kvx.st", "plain.kvx", "plain.kvx.st"}));
}

TEST(MovieTool, RepeatedFramesAreOneLineEachWay) {
  Movie m(1, 2);
  // Frames 0 to 119 hold 3, frame 120 holds 0 and frames 121 to 129 hold 1.
  for (std::uint32_t i = 0; i < 130; ++i) m.appendFrame(PadWord(i < 120 ? 3 : i < 121 ? 0 : 1));
  // A repeated line cannot carry a wait, so this one splits the last run of nine into x4, a single
  // frame with the wait, and x4 again.
  m.setExtraWait(125, 4);
  const std::string text = movieToText(m);
  EXPECT_NE(text.find("\nL...... x120  # 0-119\n.......  # 120\nl...... x4  # 121-124\n"
                      "l...... wait 4  # 125\nl...... x4  # 126-129\n"),
            std::string::npos)
      << text;
  // With the last argument true each frame gets its own line: 130 of them, and 12 lines that are
  // not frames.
  const std::string each = movieToText(m, MovieInfo(), true);
  EXPECT_EQ(std::count(each.begin(), each.end(), '\n'), 130 + 12);
  // Both spellings must give the same movie, so the short form loses nothing.
  for (const std::string& t : {text, each}) {
    Movie back;
    std::string error;
    ASSERT_TRUE(movieFromText(t, back, error)) << error;
    EXPECT_TRUE(identicalMovies(back, m));
  }
  // x1 is the frame once; a repeat keeps its upper bits.
  Movie back;
  std::string error;
  ASSERT_TRUE(movieFromText(workedText + "..u.... +fffc0000 x3\n....... x1\n", back, error)) << error;
  // Two frames from the worked text, three from x3 and one from x1 make 6, so the repeated word
  // fills frames 2 to 4 and the single one is frame 5.
  ASSERT_EQ(back.frameCount(), 6u);
  EXPECT_EQ(back.frame(4).raw(), 0xFFFC0000u | 1u << 4);
  EXPECT_EQ(back.frame(5).raw(), 0u);
  // The whole of what a movie file holds, from one line.
  ASSERT_TRUE(movieFromText(workedText + "....... x16777214\n", back, error)) << error;
  // 2 + 16777214 is exactly the 16777216 frames allowed, so the limit itself is accepted.
  EXPECT_EQ(back.frameCount(), maxMovieFrames);
}

TEST(MovieTool, SetEndTakesTheSnapshotOfARunToTheMoviesEnd) {
  ScratchDir dir;
  const std::string path = dir.file("m.kvx"), slot = dir.file("mirelund-0.kvx");
  MovieInfo notes;
  notes.rerecords = 3;
  ASSERT_TRUE(writeMovieWithInfo(workedExample(), notes, path, nullptr));
  // Kept to show later that only the side file changes, while frames and notes stay byte for byte
  // as they were.
  const Bytes movieBytes = readBytes(path), infoBytes = readBytes(path + ".info");
  // A state saved at the end of playing the movie: its frames, the game's values.
  Movie run = workedExample();
  // The long decimal must be printed with every digit and the minus zero as "-0"; rounding or
  // dropping the sign would show in the output below.
  run.setEndSnapshot(GameSnapshot(7, 4351.208430856698, 400, -0.0, 0.25));
  ASSERT_TRUE(writeMovie(run, slot));
  const ToolRun set = runTool({"set-end", path, slot});
  ASSERT_EQ(set.status, MovieToolOk) << set.err;
  EXPECT_EQ(set.out,
            "end snapshot was: rand 42, x 1.5, y -2, vx 0.25, vy 0\n"
            "end snapshot now: rand 7, x 4351.208430856698, y 400, vx -0, vy 0.25\n");
  Movie back;
  ASSERT_TRUE(readMovie(back, path));
  // With equal frames, seed and waits, taking over the snapshot makes the movie identical to the
  // run.
  EXPECT_TRUE(identicalMovies(back, run));
  EXPECT_EQ(readBytes(path), movieBytes);
  EXPECT_EQ(readBytes(path + ".info"), infoBytes);

  // Anything but a run of this movie to its end is refused, and the movie stays.
  Movie shorter = workedExample();
  shorter.resizeFrames(1);
  Movie otherFrame = workedExample();
  // Puts one frame in the place of one, so the count still matches and only the content of frame 1
  // can cause the refusal.
  otherFrame.replaceFrames(1, 1, {PadWord(1)});
  const std::pair<Movie, const char*> refused[] = {
      {shorter, "1 frames where the movie has 2"},
      {otherFrame, "frame 1 is l...... where the movie has ......."},
      {Movie(4, 500), "stage 4, rand 500 where the movie has stage 3, rand 500"},
  };
  // The last of these also has no frames, yet its message names the stage: the header is checked
  // before the frame count.
  for (const auto& [from, why] : refused) {
    SCOPED_TRACE(why);
    ASSERT_TRUE(writeMovie(from, slot));
    // Read again in each round, just before the command, so that the comparison after it covers
    // this refusal alone.
    const Bytes before = readBytes(path + ".st");
    const ToolRun no = runTool({"set-end", path, slot});
    EXPECT_EQ(no.status, MovieToolFailed);
    EXPECT_EQ(no.err, "mirelund-movie: " + slot + " is not a run of " + path + " to its end: " + why + "\n");
    EXPECT_EQ(readBytes(path + ".st"), before);
  }

  // Fields given on the command line; the others stay.
  const ToolRun fields = runTool({"set-end", path, "y", "0x4079000000000000", "rand", "9"});
  // Fields come as name and value pairs, and a double may be given by its bits: 0x4079000000000000
  // is 400.
  ASSERT_EQ(fields.status, MovieToolOk) << fields.err;
  ASSERT_TRUE(readMovie(back, path));
  // Only rand really changes, from 7 to 9, since y was 400 already. The other values are those
  // that the run left, not the ones the movie was first written with.
  EXPECT_TRUE(sameBits(back.endSnapshot(), GameSnapshot(9, 4351.208430856698, 400, -0.0, 0.25)));
  const Bytes before = readBytes(path + ".st");
  // An unknown field, a decimal out of range, a negative rand and a field given twice. These are
  // faults of the command line, so the status is MovieToolUsage, unlike the MovieToolFailed for a
  // file that does not fit.
  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{"set-end", path, "z", "1"},
                                             {"set-end", path, "x", "1e999"},
                                             {"set-end", path, "rand", "-1"},
                                             {"set-end", path, "x", "1", "x", "2"}}) {
    SCOPED_TRACE(bad[2] + " " + bad[3]);
    const ToolRun no = runTool(bad);
    EXPECT_EQ(no.status, MovieToolUsage);
    EXPECT_FALSE(no.err.empty());
    // In the last case the first x is good by itself; it must not be written before the second one
    // is refused.
    EXPECT_EQ(readBytes(path + ".st"), before);
  }
}

TEST(MovieTool, WrongCommandLinesShowUsage) {
  // Besides missing and surplus arguments there are an unknown option, an unknown command and a
  // set-end whose last field has no value.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{},
                                             {"info"},
                                             {"dump", "a", "b"},
                                             {"dump", "--every", "a"},
                                             {"build", "-"},
                                             {"diff", "a"},
                                             {"play", "a.kvx"},
                                             {"set-end", "a"},
                                             {"set-end", "a", "x", "1", "y"}}) {
    SCOPED_TRACE(args.empty() ? "(none)" : args[0]);
    const ToolRun run = runTool(args);
    EXPECT_EQ(run.status, MovieToolUsage);
    // The usage text must come first in the output, so nothing may be printed ahead of it.
    EXPECT_EQ(run.err.rfind("usage: mirelund-movie", 0), 0u);
  }
}

// Numbers in info and in dump's comments: every digit a reader needs, never an exponent to decode.
TEST(MovieText, ExactDecimalIsTheShortestTextWithoutAnExponent) {
  // The value 123456789012345680 shows the rule for large numbers: the shortest digits that
  // identify the double, then zeros up to the decimal point. Small ones get their zeros after the
  // point, and minus zero keeps its sign.
  struct Case {
    double value;
    const char* text;
  } const cases[] = {
      {400, "400"},
      {2880, "2880"},
      {1e21, "1000000000000000000000"},
      {123456789012345680.0, "123456789012345680"},
      {4351.208430856698, "4351.208430856698"},
      {0.25, "0.25"},
      {0.1, "0.1"},
      {1e-4, "0.0001"},
      {-1.5e-7, "-0.00000015"},
      {0.0, "0"},
      {-0.0, "-0"},
      {-2, "-2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(exactDecimal(c.value), c.text);
  }
  // The extremes come out in full and still read back to the very same bits.
  const double extremes[] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                             -std::numeric_limits<double>::min(), 0.1 + 0.2};
  // The sum 0.1 + 0.2 is here because it is not the double nearest to 0.3, so an output rounded to
  // 0.3 would read back as another number.
  for (const double d : extremes) {
    const std::string text = exactDecimal(d);
    SCOPED_TRACE(text.substr(0, 40));
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos);
    double back = 0;
    ASSERT_TRUE(doubleFromText(text, back));
    // Comparing the bytes is stricter than ==, which would let a lost sign on a zero pass.
    EXPECT_EQ(std::memcmp(&back, &d, sizeof d), 0);
  }
  // The largest double is about 1.8e308, which takes 309 digits. The smallest denormal needs the
  // single digit 5 at the 324th decimal place, so 323 zeros come before it.
  EXPECT_EQ(exactDecimal(std::numeric_limits<double>::max()).size(), 309u);
  EXPECT_EQ(exactDecimal(std::numeric_limits<double>::denorm_min()), "0." + std::string(323, '0') + "5");
}

TEST(MovieTool, BuildSaysWhatItWroteAndWhereTheEndSnapshotCameFrom) {
  ScratchDir dir;
  const std::string path = dir.file("m.kvx");
  const ToolRun plain = runTool({"build", "-", path}, workedText);
  ASSERT_EQ(plain.status, MovieToolOk) << plain.err;
  EXPECT_EQ(plain.err, "");
  // The whole output is compared, so the hint on replacing a stale end snapshot has to name this
  // movie's own path in the command it suggests.
  EXPECT_EQ(plain.out,
            "mirelund-movie: wrote " + path + " and " + path +
                ".st: 2 frames, end snapshot rand 42, x 1.5, y -2, vx 0.25, vy 0 as the text gives it\n"
                "mirelund-movie: a text dumped from a movie keeps that movie's end snapshot; if the frames "
                "changed, play the movie to its end, save a state there (Shift+F1) and take its end with: "
                "mirelund-movie set-end " +
                path + " replay/mirelund-0.kvx\n");
  // A single note line is enough for an info file to be written, and the message must then list
  // three files in place of two.
  const ToolRun noted = runTool({"build", "-", path}, workedText + "author \"Bo\"\n");
  ASSERT_EQ(noted.status, MovieToolOk) << noted.err;
  const std::string notedHead =
      "mirelund-movie: wrote " + path + ", " + path + ".st and " + path + ".info: 2 frames";
  EXPECT_EQ(noted.out.substr(0, notedHead.size()), notedHead);
  // Nothing written, nothing claimed.
  const ToolRun bad = runTool({"build", "-", dir.file("bad.kvx")}, "stage 3\n");
  // The text stops after its first line, so parsing fails before anything is written, and standard
  // output must stay empty.
  EXPECT_EQ(bad.status, MovieToolFailed);
  EXPECT_EQ(bad.out, "");
}

TEST(MovieTool, VersionIsTheProjects) {
  const ToolRun run = runTool({"--version"});
  EXPECT_EQ(run.status, MovieToolOk);
  // The expected text takes the version from the build's macro, so it needs no edit when the
  // version changes.
  EXPECT_EQ(run.out, std::string("mirelund-movie ") + MIRELUND_VERSION + "\n");
  EXPECT_EQ(run.err, "");
  // The option stands alone; a further argument makes it a wrong command line.
  EXPECT_EQ(runTool({"--version", "x"}).status, MovieToolUsage);
}

TEST(MovieTool, FrameTextShowsEveryState) {
  EXPECT_EQ(frameText(PadWord(0)), ".......");
  // 0x3FFF sets both bits of all seven buttons, 0x1555 only the lower bit of each and 0x2AAA only
  // the upper one, which gives capitals, small letters and stars.
  EXPECT_EQ(frameText(PadWord(0x3FFF)), "LRUDZXC");
  EXPECT_EQ(frameText(PadWord(0x1555)), "lrudzxc");
  EXPECT_EQ(frameText(PadWord(0x2AAA)), "*******");
  // Upper bits are printed at their place in the word, not shifted down, so the text can be read
  // back by simply or-ing them in.
  EXPECT_EQ(frameText(PadWord(0xFFFFC000u)), "....... +ffffc000");
}

}  // namespace

namespace {

// The frames cycle through the words 0, 1 and 2, and withTrace adds the trace. The trace-diff test
// relies on its values being those of sampleValues with the default seed.
Movie tracedMovie(std::uint32_t frames) {
  Movie m(3, 500);
  for (std::uint32_t i = 0; i < frames; ++i) m.appendFrame(PadWord(i % 3));
  return withTrace(m);
}

TEST(MovieTool, InfoShowsWhatTheTraceCoversOrWhyItWasNotRead) {
  ScratchDir dir;
  const std::string path = dir.file("t.kvx");
  Movie m = tracedMovie(130);
  // Shortens the trace to frames 0 to 99 and leaves the 130 frames of the movie alone, so info has
  // to tell the two counts apart.
  m.trace().cut(100);
  ASSERT_TRUE(writeMovie(m, path));
  const ToolRun covered = runTool({"info", path});
  EXPECT_EQ(covered.status, MovieToolOk);
  EXPECT_NE(covered.out.find("\ntrace: frames 0-99 (100 of 130), full values of 2\n"), std::string::npos)
      << covered.out;
  Bytes newer = readBytes(path + ".trace");
  // Byte 4 is where the reader takes the format's version from, as the message with 9 in it shows.
  newer[4] = 9;
  writeBytes(path + ".trace", newer);
  const ToolRun later = runTool({"info", path});
  // An unreadable trace makes the run fail, but the movie's own figures are still printed.
  EXPECT_EQ(later.status, MovieToolFailed);
  EXPECT_NE(later.out.find("\ntrace: not read (trace file of a later version)\n"), std::string::npos)
      << later.out;
  EXPECT_NE(later.out.find("frames: 130\n"), std::string::npos);
  EXPECT_EQ(later.err,
            "mirelund-movie: " + path + ".trace: a later version (9) of the trace format; not read\n");
}

TEST(MovieTool, TraceDiffNamesTheFirstFrameWhereTheTracesDiffer) {
  ScratchDir dir;
  const Movie base = tracedMovie(200);
  // B's trace: the same to frame `at`, then changed there (and from there on sampleValues of seed 1).
  const auto divergedAt = [&](std::uint32_t at) {
    // The cut keeps frames 0 to at - 1, so the next value appended belongs to frame at. Filling up
    // to 200 again makes both traces equally long, and a difference cannot be put down to
    // coverage.
    Movie m = base;
    m.trace().cut(at);
    TraceValues v = sampleValues(at);
    v.shikiY = 289.9871;
    m.trace().append(v);
    for (std::uint32_t i = at + 1; i < 200; ++i) m.trace().append(sampleValues(i, 1));
    return m;
  };
  struct Case {
    const char* name;
    Movie a, b;
    int status;
    std::string out;
  };
  Movie shorter = base;
  // Covers fewer frames but agrees in all of them, which counts as the same: the status stays
  // MovieToolOk.
  shorter.trace().cut(150);
  // Formatted with four decimals in the same way as the report, so the expected text follows the
  // sample value instead of being typed in.
  const std::string y128 = toFixed(sampleValues(128).shikiY, 4);
  // The two diverging cases differ in what the traces keep. At frame 128 both have the full
  // values, so the field can be named; at 130 there are only hashes on both sides, and the report
  // can do no more than show them.
  const Case cases[] = {
      {"the same", base, base, MovieToolOk, "traces: same (200 frames)\n"},
      {"one covers fewer frames", base, shorter, MovieToolOk,
       "traces: same in the 150 frames both cover (A covers 200, B 150)\n"},
      {"both keep the values", base, divergedAt(128), MovieToolFailed,
       "traces differ first at frame 128: shiki y " + y128 + " expected, 289.9871 found\n"},
      {"neither keeps them", base, divergedAt(130), MovieToolFailed,
       "traces differ first at frame 130: neither keeps the values of this frame; hashes 0x" +
           toHex(traceHash(sampleValues(130)), 8, true) + " / 0x" +
           toHex(divergedAt(130).trace().hashAt(130), 8, true) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(writeMovie(c.a, dir.file("a.kvx")));
    ASSERT_TRUE(writeMovie(c.b, dir.file("b.kvx")));
    const ToolRun run = runTool({"trace-diff", dir.file("a.kvx"), dir.file("b.kvx")});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
  }
  // Where only one side keeps the values of the frame, those are shown with the other's hash.
  Movie lastOnly = base;
  // After the cut and one append the trace covers frames 0 to 130. The base trace goes on past 130
  // and keeps only a hash there.
  lastOnly.trace().cut(130);
  TraceValues last = sampleValues(130);
  last.shikiY = 289.9871;
  lastOnly.trace().append(last);  // frame 130 is B's last: its values are kept
  ASSERT_TRUE(writeMovie(base, dir.file("a.kvx")));
  ASSERT_TRUE(writeMovie(lastOnly, dir.file("b.kvx")));
  ToolRun run = runTool({"trace-diff", dir.file("a.kvx"), dir.file("b.kvx")});
  EXPECT_EQ(run.status, MovieToolFailed);
  // Only the start is compared, since the list of values that follows is long; the changed field
  // is looked for separately.
  EXPECT_EQ(
      run.out.rfind("traces differ first at frame 130: A keeps no values of this frame; found stage 3, ", 0),
      0u)
      << run.out;
  EXPECT_NE(run.out.find("shiki y 289.9871"), std::string::npos) << run.out;
  // The same two movies the other way round, so the side without values is now B and the wording
  // changes with it.
  run = runTool({"trace-diff", dir.file("b.kvx"), dir.file("a.kvx")});
  EXPECT_EQ(run.status, MovieToolFailed);
  EXPECT_EQ(run.out.rfind("traces differ first at frame 130: B keeps no values of this frame (hash 0x" +
                              toHex(traceHash(sampleValues(130)), 8, true) + "); A has stage 3, ",
                          0),
            0u)
      << run.out;

  // No trace, a trace not read, a movie not read, a wrong command line.
  Movie untraced = base;
  // An empty trace in place of the old one, so no trace comes with none.kvx. The command cannot
  // compare then, and says so on the error stream with nothing on standard output.
  untraced.trace() = MovieTrace();
  ASSERT_TRUE(writeMovie(untraced, dir.file("none.kvx")));
  run = runTool({"trace-diff", dir.file("a.kvx"), dir.file("none.kvx")});
  EXPECT_EQ(run.status, MovieToolFailed);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "mirelund-movie: " + dir.file("none.kvx") + " has no trace\n");
  // Three bytes in place of the trace, while the movie beside it stays good, so the message must
  // name the .trace file.
  writeBytes(dir.file("b.kvx.trace"), Bytes(3, 'x'));
  run = runTool({"trace-diff", dir.file("b.kvx"), dir.file("a.kvx")});
  EXPECT_EQ(run.status, MovieToolFailed);
  EXPECT_EQ(run.err, "mirelund-movie: " + dir.file("b.kvx.trace") + ": not a trace file\n");
  run = runTool({"trace-diff", dir.file("a.kvx"), dir.file("missing.kvx")});
  EXPECT_EQ(run.status, MovieToolFailed);
  EXPECT_EQ(run.err, "mirelund-movie: " + dir.file("missing.kvx") + ": cannot be opened\n");
  EXPECT_EQ(runTool({"trace-diff", dir.file("a.kvx")}).status, MovieToolUsage);
}

TEST(MovieTool, BuildWritesNoTraceAndSetEndKeepsIt) {
  ScratchDir dir;
  const std::string path = dir.file("t.kvx");
  ASSERT_TRUE(writeMovie(tracedMovie(70), path));
  EXPECT_EQ(runTool({"set-end", path, "rand", "9"}).status, MovieToolOk);
  Movie back;
  ASSERT_TRUE(readMovie(back, path));
  // A changed end snapshot leaves the frames as they are, so the trace recorded for them still
  // holds and must survive the rewrite.
  EXPECT_TRUE(identicalTraces(back.trace(), tracedMovie(70).trace()));
  // The text carries no trace, and the frames built from it may be others: the old trace goes.
  const ToolRun dumped = runTool({"dump", path});
  ASSERT_EQ(dumped.status, MovieToolOk);
  // The dump does not even mention that there was a trace.
  EXPECT_EQ(dumped.out.find("trace"), std::string::npos);
  EXPECT_EQ(runTool({"build", "-", path}, dumped.out).status, MovieToolOk);
  ASSERT_TRUE(readMovie(back, path));
  EXPECT_TRUE(back.trace().empty());
  // The trace file itself must be gone as well; left behind, it would be taken for the trace of
  // the rebuilt movie.
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"t.kvx", "t.kvx.st"}));
}

}  // namespace
