/*
 * Runs the commands of the mirelund-movie tool: it shows a movie, turns it into text and back,
 * compares two movies or their traces, and replaces the end snapshot. runMovieTool picks one
 * command from the argument count and the first word, and the command's function returns the exit
 * status. Each command reads its files into local Movie and MovieInfo objects, so no state passes
 * from one run to the next. Results go to out, while failures and warnings go to err. The two
 * commands that write, build and set-end, do so only after their whole input has been accepted.
 */
#include "tools/movieTool.h"

#include "movie/movieFile.h"
#include "overlay/numberText.h"
#include "tools/movieText.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <vector>

namespace {

// Goes to err whenever the arguments match no command form, together with the status
// MovieToolUsage. A change to the argument counts tested in runMovieTool needs the same change
// here.
const char usageText[] =
    "usage: mirelund-movie info MOVIE.kvx       stage, rand, frames, extra waits, end snapshot, trace, "
    "notes\n"
    "       mirelund-movie dump [--every-frame] MOVIE.kvx  the movie as editable text\n"
    "       mirelund-movie build TEXT|- MOVIE.kvx  writes MOVIE.kvx, MOVIE.kvx.st (and the notes) from the "
    "text\n"
    "       mirelund-movie diff A.kvx B.kvx     where two movies differ (status 1 when they do)\n"
    "       mirelund-movie trace-diff A.kvx B.kvx  the first frame where the traces differ (A expected, B "
    "found)\n"
    "       mirelund-movie set-end MOVIE.kvx FROM.kvx  the end snapshot of FROM, a run of MOVIE to its end\n"
    "       mirelund-movie set-end MOVIE.kvx FIELD VALUE ...  end snapshot fields (rand, x, y, vx, vy) "
    "given\n"
    "       mirelund-movie --version\n";

// Does not ask for the trace result, so a trace file that was not taken goes unmentioned here.
// Commands that show or compare traces use readWithTrace instead.
bool readOrReport(Movie& movie, const std::string& path, std::ostream& err) {
  MovieReadFailure failure;
  if (readMovieReporting(movie, path, &failure)) return true;
  err << "mirelund-movie: " << describeReadFailure(failure) << "\n";
  return false;
}

// Reads the movie and says in err why its trace file, when there is one, was not taken.
bool readWithTrace(Movie& movie, const std::string& path, TraceReadFailure& trace, std::ostream& err) {
  MovieReadFailure failure;
  if (!readMovieReporting(movie, path, &failure, &trace)) {
    err << "mirelund-movie: " << describeReadFailure(failure) << "\n";
    return false;
  }
  // A trace problem is reported but still counts as success, because the movie itself was read.
  // The caller has to look at trace.problem before it relies on movie.trace().
  if (trace.problem != TraceReadProblem::None)
    err << "mirelund-movie: " << describeTraceFailure(trace) << "\n";
  return true;
}

// The notes are read apart from the movie, so a movie can load well and its notes still fail. The
// caller decides whether that ends the command.
bool readInfoOrReport(MovieInfo& info, const std::string& path, std::ostream& err) {
  MovieInfoFailure failure;
  if (readMovieInfo(path, info, &failure)) return true;
  err << "mirelund-movie: " << describeInfoFailure(failure) << "\n";
  return false;
}

// Two snapshots that differ in their bits can still give the same text here: every NaN prints as
// "nan", whatever its payload.
std::string snapshotText(const GameSnapshot& s) {
  return "rand " + std::to_string(s.rand) + ", x " + exactDecimal(s.x) + ", y " + exactDecimal(s.y) +
         ", vx " + exactDecimal(s.vx) + ", vy " + exactDecimal(s.vy);
}

// A trace of 120 frames in a movie of 500, with full values at 3 of them, reads "frames 0-119 (120
// of 500), full values of 3". The failure and the empty trace return first, so frameCount() - 1 is
// worked out only for a trace that holds frames.
std::string traceText(const Movie& m, const TraceReadFailure& failure) {
  if (failure.problem != TraceReadProblem::None) return "not read (" + traceFailureReason(failure) + ")";
  const MovieTrace& t = m.trace();
  if (t.empty()) return "none";
  std::uint32_t full = 0;
  // fullValues tells by its result whether the frame keeps its values, which adds 1 or 0 to the
  // count; the null pointer means the values themselves are not wanted.
  for (std::uint32_t i = 0; i < t.frameCount(); ++i) full += t.fullValues(i, nullptr);
  return "frames 0-" + std::to_string(t.frameCount() - 1) + " (" + std::to_string(t.frameCount()) + " of " +
         std::to_string(m.frameCount()) + "), full values of " + std::to_string(full);
}

int info(const std::string& path, std::ostream& out, std::ostream& err) {
  Movie m;
  TraceReadFailure traceFailure;
  if (!readWithTrace(m, path, traceFailure, err)) return MovieToolFailed;
  out << "stage: " << m.stage() << "\n";
  out << "rand: " << m.rand() << "\n";
  out << "frames: " << m.frameCount() << "\n";
  out << "extra waits: " << m.extraWaits().size() << "\n";
  // Frames count from 0, so in a movie of 100 frames a wait before frame 99 is the last ordinary
  // one, and one before frame 100 gets the "past the last frame" mark.
  for (const auto& [frame, ticks] : m.extraWaits())
    out << "  before frame " << frame << ": " << ticks
        << (frame >= m.frameCount() ? " (past the last frame)\n" : "\n");
  out << "end snapshot: " << snapshotText(m.endSnapshot()) << "\n";
  out << "trace: " << traceText(m, traceFailure) << "\n";
  MovieInfo notes;
  // The notes are read only now, so damaged notes end the command with a failure status after the
  // movie's own lines have been printed.
  if (!readInfoOrReport(notes, path, err)) return MovieToolFailed;
  out << "rerecords: " << notes.rerecords << "\n";
  if (!notes.author.empty()) out << "author: " << escapeInfoValue(notes.author) << "\n";
  if (!notes.comment.empty()) out << "comment: " << escapeInfoValue(notes.comment) << "\n";
  for (const auto& [key, value] : notes.otherKeys)
    out << "info " << key << ": " << escapeInfoValue(value) << "\n";
  // A trace that was not taken leaves the listing complete but still makes the status a failure,
  // so a script can notice it.
  return traceFailure.problem == TraceReadProblem::None ? MovieToolOk : MovieToolFailed;
}

int dump(const std::string& path, bool everyFrame, std::ostream& out, std::ostream& err) {
  Movie m;
  MovieInfo notes;
  // Damaged notes stop the dump: a text without them would build a movie that lost them.
  if (!readOrReport(m, path, err) || !readInfoOrReport(notes, path, err)) return MovieToolFailed;
  // Reached only when both reads succeeded, so a failed dump puts nothing on out and a redirected
  // file holds no partial text.
  out << movieToText(m, notes, everyFrame);
  return MovieToolOk;
}

// Feeds the text to the parser block by block; false with a line in err when it cannot be read or is bad.
bool parseText(const std::string& textPath, std::istream& in, MovieTextParser& parser, std::ostream& err) {
  const std::string name = textPath == "-" ? "standard input" : textPath;
  std::vector<char> block(65536);
  bool more = true;
  if (textPath == "-") {
    // The last read usually comes up short and puts the stream in a failed state, yet gcount still
    // gives the bytes that arrived. They are fed before the condition is tested again, so the tail
    // of the text is not lost. An empty input feeds zero bytes once.
    while (more && in) {
      in.read(block.data(), std::streamsize(block.size()));
      more = parser.feed(block.data(), std::size_t(in.gcount()));
    }
  } else {
    // C streams: a read error (a folder, a device that fails) is a result here, never an exception.
    std::FILE* file = std::fopen(textPath.c_str(), "rb");
    if (!file) {
      err << "mirelund-movie: " << textPath << ": cannot be opened\n";
      return false;
    }
    std::size_t got = 0;
    // Testing more first stops the reading as soon as the parser has refused the text. A result of
    // 0 from fread means either the end or an error, which only ferror can tell apart.
    while (more && (got = std::fread(block.data(), 1, block.size(), file)) > 0)
      more = parser.feed(block.data(), got);
    // Has to be asked before fclose, after which the stream may no longer be used.
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    // Comes before the parser's verdict, so a read error is named even when the part already fed
    // was bad too.
    if (readError) {
      err << "mirelund-movie: " << textPath << ": cannot be read\n";
      return false;
    }
  }
  if (!more) {
    err << "mirelund-movie: " << name << ": " << parser.error() << "\n";
    return false;
  }
  // True means only that no piece was refused. The text is accepted once finish has succeeded as
  // well, which build calls next.
  return true;
}

int build(const std::string& textPath, const std::string& moviePath, std::istream& in, std::ostream& out,
          std::ostream& err) {
  const std::string name = textPath == "-" ? "standard input" : textPath;
  MovieTextParser parser;
  if (!parseText(textPath, in, parser, err)) return MovieToolFailed;
  Movie m;
  TextNotes notes;
  std::vector<std::string> warnings;
  // Nothing has been written up to here, so a bad text leaves an existing movie at moviePath as it
  // was.
  if (!parser.finish(m, notes, &warnings)) {
    err << "mirelund-movie: " << name << ": " << parser.error() << "\n";
    return MovieToolFailed;
  }
  // A few named, the rest counted: a text with a million of them needs no million lines.
  const std::size_t named = 10;
  for (std::size_t i = 0; i < warnings.size() && i < named; ++i)
    err << "mirelund-movie: warning: " << name << ": " << warnings[i] << "\n";
  // With 25 warnings, the loop above prints 10 and this line reports the other 15.
  if (warnings.size() > named)
    err << "mirelund-movie: warning: " << name << ": " << warnings.size() - named
        << " more waits past the last frame are not stored\n";
  std::string reason;
  // A text with no note lines leaves the notes beside the movie as they are.
  const bool saved = notes.given ? writeMovieWithInfo(m, notes.info, moviePath, &reason)
                                 : writeMovieReporting(m, moviePath, &reason);
  if (!saved) {
    err << "mirelund-movie: " << moviePath << ": cannot write the movie: " << reason << "\n";
    return MovieToolFailed;
  }
  // Notes that were given but are empty count as not written, so the message below then names only
  // the movie and its .st file.
  const bool infoWritten = notes.given && !emptyInfo(notes.info);
  out << "mirelund-movie: wrote " << moviePath << (infoWritten ? ", " : " and ") << moviePath << ".st"
      << (infoWritten ? " and " + moviePath + ".info" : "") << ": " << m.frameCount()
      << " frames, end snapshot " << snapshotText(m.endSnapshot()) << " as the text gives it\n";
  // The text's end lines are those of the movie it was dumped from, whatever was edited since.
  out << "mirelund-movie: a text dumped from a movie keeps that movie's end snapshot; if the frames changed, "
         "play the movie to its end, save a state there (Shift+F1) and take its end with: mirelund-movie "
         "set-end "
      << moviePath << " replay/mirelund-0.kvx\n";
  return MovieToolOk;
}

// Both ends are included, hence the + 1: 5 and 9 give "frames 5-9 (5 frames)".
std::string rangeText(std::uint32_t first, std::uint32_t last) {
  return first == last ? "frame " + std::to_string(first)
                       : "frames " + std::to_string(first) + "-" + std::to_string(last) + " (" +
                             std::to_string(last - first + 1) + " frames)";
}

// Every range of frames that differ, and frames that only one movie has; false when there is none.
bool diffFrames(const Movie& a, const Movie& b, std::ostream& out) {
  const std::uint32_t common = std::min(a.frameCount(), b.frameCount());
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
  // Has no step of its own: equal frames advance by one, and a differing run jumps to its end.
  for (std::uint32_t i = 0; i < common;) {
    if (a.frame(i) == b.frame(i)) {
      ++i;
      continue;
    }
    // j stops at the first equal frame or at common. If frames 3, 4 and 5 differ, j ends at 6, the
    // range kept is 3 to 5, and the scan goes on at 6.
    std::uint32_t j = i + 1;
    while (j < common && !(a.frame(j) == b.frame(j))) ++j;
    ranges.emplace_back(i, j - 1);
    i = j;
  }
  if (ranges.empty() && a.frameCount() == b.frameCount()) {
    out << "frames: same (" << a.frameCount() << ")\n";
    return false;
  }
  // The frames only one movie has count as one more range, the comparison adding 1 or 0. Two
  // differing ranges in movies of 100 and 120 frames give 3.
  const std::size_t count = ranges.size() + (a.frameCount() != b.frameCount());
  out << "frames: " << a.frameCount() << " / " << b.frameCount() << "; " << count
      << (count == 1 ? " range differs\n" : " ranges differ\n");
  // Only the words of a range's first frame are shown; the others in the range may differ in other
  // ways.
  for (const auto& [first, last] : ranges)
    out << "  " << rangeText(first, last) << ": " << frameText(a.frame(first)) << " / "
        << frameText(b.frame(first)) << (first == last ? "\n" : " at the first\n");
  if (a.frameCount() != b.frameCount()) {
    const bool firstLonger = a.frameCount() > b.frameCount();
    // common is also the index of the first frame that only the longer movie has. With 100 and 120
    // frames this prints "frames 100-119 (20 frames)".
    out << "  " << rangeText(common, std::max(a.frameCount(), b.frameCount()) - 1) << ": only in the "
        << (firstLonger ? "first" : "second") << " movie\n";
  }
  return true;
}

bool diffWaits(const Movie& a, const Movie& b, std::ostream& out) {
  if (a.extraWaits() == b.extraWaits()) {
    out << "extra waits: same (" << a.extraWaits().size() << ")\n";
    return false;
  }
  // Keyed by frame, so the output is in frame order and a frame found in both movies is listed
  // once.
  std::map<std::uint32_t, std::pair<std::string, std::string>> differ;
  const auto text = [](const Movie& m, std::uint32_t frame) {
    auto it = m.extraWaits().find(frame);
    return it == m.extraWaits().end() ? std::string("none") : std::to_string(it->second);
  };
  // Going through both movies also finds the frames that only one of them records. The count test
  // is there because a stored wait of 0 ticks is not the same as no record: such a frame is listed
  // as "0 / none" or "none / 0" even if extraWait gives equal numbers.
  for (const Movie* m : {&a, &b})
    for (const auto& entry : m->extraWaits())
      if (a.extraWait(entry.first) != b.extraWait(entry.first) ||
          a.extraWaits().count(entry.first) != b.extraWaits().count(entry.first))
        differ[entry.first] = {text(a, entry.first), text(b, entry.first)};
  out << "extra waits: " << a.extraWaits().size() << " / " << b.extraWaits().size() << "; " << differ.size()
      << (differ.size() == 1 ? " frame differs\n" : " frames differ\n");
  for (const auto& [frame, texts] : differ)
    out << "  before frame " << frame << ": " << texts.first << " / " << texts.second << "\n";
  return true;
}

// Returns true when the notes differ, as diffFrames and diffWaits do for their parts, so diff can
// combine the three alike.
bool diffNotes(const MovieInfo& a, const MovieInfo& b, std::ostream& out) {
  if (sameInfo(a, b)) {
    out << "notes: same (rerecords " << a.rerecords << ")\n";
    return false;
  }
  std::vector<std::string> parts;
  if (a.rerecords != b.rerecords)
    parts.push_back("rerecords " + std::to_string(a.rerecords) + " / " + std::to_string(b.rerecords));
  if (a.author != b.author)
    parts.push_back("author \"" + escapeInfoValue(a.author) + "\" / \"" + escapeInfoValue(b.author) + "\"");
  if (a.comment != b.comment)
    parts.push_back("comment \"" + escapeInfoValue(a.comment) + "\" / \"" + escapeInfoValue(b.comment) +
                    "\"");
  // Shows only how many other keys each side has, so keys with different values can read "other
  // keys 2 / 2" and still be a difference.
  if (a.otherKeys != b.otherKeys)
    parts.push_back("other keys " + std::to_string(a.otherKeys.size()) + " / " +
                    std::to_string(b.otherKeys.size()));
  out << "notes: differ:";
  for (std::size_t i = 0; i < parts.size(); ++i) out << (i ? ", " : " ") << parts[i];
  out << "\n";
  return true;
}

int diff(const std::string& pathA, const std::string& pathB, std::ostream& out, std::ostream& err) {
  Movie a, b;
  MovieInfo notesA, notesB;
  // All four reads come before the first output line, so a comparison is never printed in part
  // because a file could not be read.
  if (!readOrReport(a, pathA, err) || !readOrReport(b, pathB, err) || !readInfoOrReport(notesA, pathA, err) ||
      !readInfoOrReport(notesB, pathB, err))
    return MovieToolFailed;
  bool same = true;

  if (a.stage() == b.stage() && a.rand() == b.rand()) {
    out << "header: same (stage " << a.stage() << ", rand " << a.rand() << ")\n";
  } else {
    same = false;
    out << "header: differs: stage " << a.stage() << " / " << b.stage() << ", rand " << a.rand() << " / "
        << b.rand() << "\n";
  }
  // The call stands on the left of && so that it runs even when same is already false. The other
  // way round, the first difference would suppress the reports that follow.
  same = !diffFrames(a, b, out) && same;
  same = !diffWaits(a, b, out) && same;
  // Compares bits rather than values, so a zero against a negative zero, or NaNs with different
  // payloads, count as different.
  if (sameBits(a.endSnapshot(), b.endSnapshot())) {
    out << "end snapshot: same (" << snapshotText(a.endSnapshot()) << ")\n";
  } else {
    same = false;
    out << "end snapshot: differs: " << snapshotText(a.endSnapshot()) << " / "
        << snapshotText(b.endSnapshot()) << "\n";
  }
  same = !diffNotes(notesA, notesB, out) && same;
  // A difference gives the same status as a file that could not be read; the two are told apart by
  // what went to out and err.
  return same ? MovieToolOk : MovieToolFailed;
}

std::string hashText(std::uint32_t h) { return "0x" + toHex(h, 8, true); }

// What the traces hold at frame i, the first at which they differ (A expected, B found).
std::string traceDifferenceText(const MovieTrace& a, const MovieTrace& b, std::uint32_t i) {
  TraceValues va, vb;
  const bool fullA = a.fullValues(i, &va), fullB = b.fullValues(i, &vb);
  const std::string at = "frame " + std::to_string(i) + ": ";
  if (fullB) {
    // "desync at frame N: ..." with A's values expected and B's found.
    const std::string text = describeTraceDifference(a, i, vb);
    const std::string rest = text.substr(text.find(": ") + 2);
    // When A has only a hash, the text speaks of "the trace". The cut skips those words with their
    // space, 10 characters, and puts "A" in their place.
    return at + (fullA ? rest : "A " + rest.substr(rest.find("the trace ") + 10));
  }
  if (fullA) {
    // The same text with the roles turned: A's values are the ones kept.
    const std::string text = describeTraceDifference(b, i, va);
    // va was passed as the found side, so A's values stand after "; found ", which is 8 characters
    // long.
    const std::string kept = text.substr(text.find("; found ") + 8);
    return at + "B keeps no values of this frame (hash " + hashText(b.hashAt(i)) + "); A has " + kept;
  }
  return at + "neither keeps the values of this frame; hashes " + hashText(a.hashAt(i)) + " / " +
         hashText(b.hashAt(i));
}

int traceDiff(const std::string& pathA, const std::string& pathB, std::ostream& out, std::ostream& err) {
  Movie a, b;
  TraceReadFailure failA, failB;
  if (!readWithTrace(a, pathA, failA, err) || !readWithTrace(b, pathB, failB, err)) return MovieToolFailed;
  bool usable = true;
  // Both sides are looked at before giving up, so two movies without a trace get a message each. A
  // trace that failed to load only clears usable, as readWithTrace has already reported it.
  for (const auto* side : {&failA, &failB}) {
    const std::string& path = side == &failA ? pathA : pathB;
    const Movie& m = side == &failA ? a : b;
    if (side->problem == TraceReadProblem::None && m.trace().empty()) {
      err << "mirelund-movie: " << path << " has no trace\n";
      usable = false;
    } else if (side->problem != TraceReadProblem::None) {
      usable = false;
    }
  }
  if (!usable) return MovieToolFailed;
  const MovieTrace &ta = a.trace(), &tb = b.trace();
  const std::uint32_t common = std::min(ta.frameCount(), tb.frameCount());
  for (std::uint32_t i = 0; i < common; ++i) {
    TraceValues va, vb;
    const bool fullA = ta.fullValues(i, &va), fullB = tb.fullValues(i, &vb);
    // Equal hashes settle the frame unless both traces keep its full values and those differ in
    // their bits. If only one side keeps them, the hash alone decides.
    if (ta.hashAt(i) == tb.hashAt(i) && !(fullA && fullB && !sameTraceBits(va, vb))) continue;
    out << "traces differ first at " << traceDifferenceText(ta, tb, i) << "\n";
    return MovieToolFailed;
  }
  // Traces of different length still count as the same when every frame they share agrees; the
  // message then says how far each one reaches.
  out << "traces: same";
  if (ta.frameCount() == tb.frameCount())
    out << " (" << common << " frames)\n";
  else
    out << " in the " << common << " frames both cover (A covers " << ta.frameCount() << ", B "
        << tb.frameCount() << ")\n";
  return MovieToolOk;
}

// Why FROM is not a run of the movie to its end (the game's state after the movie's last frame), or "".
std::string notARunOf(const Movie& movie, const Movie& from) {
  if (from.stage() != movie.stage() || from.rand() != movie.rand())
    return "stage " + std::to_string(from.stage()) + ", rand " + std::to_string(from.rand()) +
           " where the movie has stage " + std::to_string(movie.stage()) + ", rand " +
           std::to_string(movie.rand());
  if (from.frameCount() != movie.frameCount())
    return std::to_string(from.frameCount()) + " frames where the movie has " +
           std::to_string(movie.frameCount());
  // The counts are known to be equal here, so one index is valid in both movies. Extra waits,
  // traces and notes are not compared and cannot make FROM unfit.
  for (std::uint32_t i = 0; i < movie.frameCount(); ++i)
    if (!(from.frame(i) == movie.frame(i)))
      return "frame " + std::to_string(i) + " is " + frameText(from.frame(i)) + " where the movie has " +
             frameText(movie.frame(i));
  return "";
}

int setEnd(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const std::string& path = args[1];
  Movie m;
  if (!readOrReport(m, path, err)) return MovieToolFailed;
  // Starts from the snapshot the movie has, so in the FIELD VALUE form the fields that are not
  // named keep their values.
  GameSnapshot end = m.endSnapshot();
  if (args.size() == 3) {
    Movie from;
    if (!readOrReport(from, args[2], err)) return MovieToolFailed;
    const std::string why = notARunOf(m, from);
    if (!why.empty()) {
      err << "mirelund-movie: " << args[2] << " is not a run of " << path << " to its end: " << why << "\n";
      return MovieToolFailed;
    }
    end = from.endSnapshot();
  } else {
    std::vector<std::string> seen;
    // runMovieTool lets only an even count through to this branch, so every field has its value:
    // with 6 arguments k takes 2 and 4.
    for (std::size_t k = 2; k + 1 < args.size(); k += 2) {
      const std::string& field = args[k];
      const std::string& value = args[k + 1];
      if (std::find(seen.begin(), seen.end(), field) != seen.end()) {
        err << "mirelund-movie: " << field << " given twice\n";
        return MovieToolUsage;
      }
      seen.push_back(field);
      // Points into end, so a parsed value lands straight in the snapshot to be stored. It is null
      // for "rand", which is a u32 and handled below, and for unknown names.
      double* d = field == "x"    ? &end.x
                  : field == "y"  ? &end.y
                  : field == "vx" ? &end.vx
                  : field == "vy" ? &end.vy
                                  : nullptr;
      // The test of d comes first, so an unknown field never reaches the dereference. The message
      // below uses d again to tell a bad value from an unknown field.
      const bool ok = field == "rand" ? u32FromText(value, end.rand) : d && doubleFromText(value, *d);
      if (!ok) {
        err << "mirelund-movie: "
            << (field == "rand" || d ? field + " '" + value + "' is not a value"
                                     : "unknown end snapshot field '" + field + "'")
            << " (rand: a 32-bit unsigned number; x, y, vx, vy: 0x and 16 hex digits, or a decimal number)\n";
        // A bad pair ends the command before anything is written, even if earlier pairs were good,
        // since they changed only the local end.
        return MovieToolUsage;
      }
    }
  }
  // Has to come before setEndSnapshot, while m still holds the old values.
  out << "end snapshot was: " << snapshotText(m.endSnapshot()) << "\n";
  m.setEndSnapshot(end);
  std::string reason;
  // writeMovie: the notes beside the movie stay as they are.
  if (!writeMovieReporting(m, path, &reason)) {
    err << "mirelund-movie: " << path << ": cannot write the movie: " << reason << "\n";
    return MovieToolFailed;
  }
  out << "end snapshot now: " << snapshotText(m.endSnapshot()) << "\n";
  return MovieToolOk;
}

}  // namespace

// args starts with the command, without the program's name. The streams are passed in, so a caller
// can run the tool on its own streams instead of the console's.
int runMovieTool(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                 std::ostream& err) {
  const std::string command = args.empty() ? "" : args[0];
  if (command == "--version" && args.size() == 1) {
    out << "mirelund-movie " << MIRELUND_VERSION << "\n";
    return MovieToolOk;
  }
  if (command == "info" && args.size() == 2) return info(args[1], out, err);
  if (command == "dump" && args.size() == 2) return dump(args[1], false, out, err);
  // The option is recognised only between the command and the path. With two arguments, the second
  // is taken as the path whatever it says.
  if (command == "dump" && args.size() == 3 && args[1] == "--every-frame")
    return dump(args[2], true, out, err);
  if (command == "build" && args.size() == 3) return build(args[1], args[2], in, out, err);
  if (command == "diff" && args.size() == 3) return diff(args[1], args[2], out, err);
  if (command == "trace-diff" && args.size() == 3) return traceDiff(args[1], args[2], out, err);
  // Three arguments are the FROM form. Otherwise the command and the movie are followed by whole
  // pairs, which makes the count even and at least 4: "set-end M.kvx x 1.5" has 4, while a field
  // without its value makes 5 and gets the usage text.
  if (command == "set-end" && (args.size() == 3 || (args.size() >= 4 && args.size() % 2 == 0)))
    return setEnd(args, out, err);
  err << usageText;
  return MovieToolUsage;
}
