#include "tools/movieTool.h"

#include "movie/movieFile.h"
#include "tools/movieText.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <vector>

namespace {

const char usageText[] =
    "usage: mirelund-movie info MOVIE.kvx       stage, rand, frames, extra waits, end snapshot\n"
    "       mirelund-movie dump MOVIE.kvx       the movie as editable text\n"
    "       mirelund-movie build TEXT|- MOVIE.kvx  writes MOVIE.kvx and MOVIE.kvx.st from the text\n"
    "       mirelund-movie diff A.kvx B.kvx     where two movies differ (status 1 when they do)\n";

bool readOrReport(Movie& movie, const std::string& path, std::ostream& err)
{
    MovieReadFailure failure;
    if (readMovieReporting(movie, path, &failure))
        return true;
    err << "mirelund-movie: " << describeReadFailure(failure) << "\n";
    return false;
}

std::string snapshotText(const GameSnapshot& s)
{
    return "rand " + std::to_string(s.rand) + ", x " + exactDecimal(s.x) + ", y " + exactDecimal(s.y) + ", vx "
        + exactDecimal(s.vx) + ", vy " + exactDecimal(s.vy);
}

int info(const std::string& path, std::ostream& out, std::ostream& err)
{
    Movie m;
    if (!readOrReport(m, path, err))
        return MovieToolFailed;
    out << "stage: " << m.stage() << "\n";
    out << "rand: " << m.rand() << "\n";
    out << "frames: " << m.frameCount() << "\n";
    out << "extra waits: " << m.extraWaits().size() << "\n";
    for (const auto& [frame, ticks] : m.extraWaits())
        out << "  before frame " << frame << ": " << ticks << (frame >= m.frameCount() ? " (past the last frame)\n" : "\n");
    out << "end snapshot: " << snapshotText(m.endSnapshot()) << "\n";
    return MovieToolOk;
}

int dump(const std::string& path, std::ostream& out, std::ostream& err)
{
    Movie m;
    if (!readOrReport(m, path, err))
        return MovieToolFailed;
    out << movieToText(m);
    return MovieToolOk;
}

// Feeds the text to the parser block by block; false with a line in err when it cannot be read or is bad.
bool parseText(const std::string& textPath, std::istream& in, MovieTextParser& parser, std::ostream& err)
{
    const std::string name = textPath == "-" ? "standard input" : textPath;
    std::vector<char> block(65536);
    bool more = true;
    if (textPath == "-") {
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
        while (more && (got = std::fread(block.data(), 1, block.size(), file)) > 0)
            more = parser.feed(block.data(), got);
        const bool readError = std::ferror(file) != 0;
        std::fclose(file);
        if (readError) {
            err << "mirelund-movie: " << textPath << ": cannot be read\n";
            return false;
        }
    }
    if (!more) {
        err << "mirelund-movie: " << name << ": " << parser.error() << "\n";
        return false;
    }
    return true;
}

int build(const std::string& textPath, const std::string& moviePath, std::istream& in, std::ostream& err)
{
    const std::string name = textPath == "-" ? "standard input" : textPath;
    MovieTextParser parser;
    if (!parseText(textPath, in, parser, err))
        return MovieToolFailed;
    Movie m;
    std::vector<std::string> warnings;
    if (!parser.finish(m, &warnings)) {
        err << "mirelund-movie: " << name << ": " << parser.error() << "\n";
        return MovieToolFailed;
    }
    // A few named, the rest counted: a text with a million of them needs no million lines.
    const std::size_t named = 10;
    for (std::size_t i = 0; i < warnings.size() && i < named; ++i)
        err << "mirelund-movie: warning: " << name << ": " << warnings[i] << "\n";
    if (warnings.size() > named)
        err << "mirelund-movie: warning: " << name << ": " << warnings.size() - named << " more waits past the last frame are not stored\n";
    std::string reason;
    if (!writeMovieReporting(m, moviePath, &reason)) {
        err << "mirelund-movie: " << moviePath << ": cannot write the movie: " << reason << "\n";
        return MovieToolFailed;
    }
    return MovieToolOk;
}

int diff(const std::string& pathA, const std::string& pathB, std::ostream& out, std::ostream& err)
{
    Movie a, b;
    if (!readOrReport(a, pathA, err) || !readOrReport(b, pathB, err))
        return MovieToolFailed;
    bool same = true;

    if (a.stage() == b.stage() && a.rand() == b.rand()) {
        out << "header: same (stage " << a.stage() << ", rand " << a.rand() << ")\n";
    } else {
        same = false;
        out << "header: differs: stage " << a.stage() << " / " << b.stage() << ", rand " << a.rand() << " / "
            << b.rand() << "\n";
    }

    const std::uint32_t common = std::min(a.frameCount(), b.frameCount());
    std::uint32_t first = 0;
    while (first < common && a.frame(first) == b.frame(first))
        ++first;
    if (first == common && a.frameCount() == b.frameCount()) {
        out << "frames: same (" << a.frameCount() << ")\n";
    } else {
        same = false;
        out << "frames: " << a.frameCount() << " / " << b.frameCount() << "; first difference at frame " << first
            << ": " << (first < a.frameCount() ? frameText(a.frame(first)) : "(none)") << " / "
            << (first < b.frameCount() ? frameText(b.frame(first)) : "(none)") << "\n";
    }

    if (a.extraWaits() == b.extraWaits()) {
        out << "extra waits: same (" << a.extraWaits().size() << ")\n";
    } else {
        same = false;
        auto ia = a.extraWaits().begin();
        auto ib = b.extraWaits().begin();
        while (ia != a.extraWaits().end() && ib != b.extraWaits().end() && *ia == *ib) {
            ++ia;
            ++ib;
        }
        const bool aFirst = ib == b.extraWaits().end() || (ia != a.extraWaits().end() && ia->first <= ib->first);
        const std::uint32_t frame = aFirst ? ia->first : ib->first;
        const auto text = [frame](const Movie& m) {
            auto it = m.extraWaits().find(frame);
            return it == m.extraWaits().end() ? std::string("none") : std::to_string(it->second);
        };
        out << "extra waits: " << a.extraWaits().size() << " / " << b.extraWaits().size()
            << "; first difference before frame " << frame << ": " << text(a) << " / " << text(b) << "\n";
    }

    if (sameBits(a.endSnapshot(), b.endSnapshot())) {
        out << "end snapshot: same (" << snapshotText(a.endSnapshot()) << ")\n";
    } else {
        same = false;
        out << "end snapshot: differs: " << snapshotText(a.endSnapshot()) << " / " << snapshotText(b.endSnapshot())
            << "\n";
    }
    return same ? MovieToolOk : MovieToolFailed;
}

} // namespace

int runMovieTool(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err)
{
    const std::string command = args.empty() ? "" : args[0];
    if (command == "info" && args.size() == 2)
        return info(args[1], out, err);
    if (command == "dump" && args.size() == 2)
        return dump(args[1], out, err);
    if (command == "build" && args.size() == 3)
        return build(args[1], args[2], in, err);
    if (command == "diff" && args.size() == 3)
        return diff(args[1], args[2], out, err);
    err << usageText;
    return MovieToolUsage;
}
