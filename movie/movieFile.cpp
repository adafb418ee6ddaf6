#include "movie/movieFile.h"

#include "movie/replaceFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

namespace {

// Frames travel in blocks of this many words (256 KiB): few stream calls and system calls per movie.
constexpr std::size_t blockWords = 65536;

std::size_t readUpTo(std::streambuf& in, void* dest, std::size_t n)
{
    return std::size_t(in.sgetn(static_cast<char*>(dest), std::streamsize(n)));
}

void putU32(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

std::uint32_t getU32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Doubles move as their bits, through memory only: an x87 load (32-bit x86) would quiet a signalling NaN.
void putF64(unsigned char* p, const double& v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    putU32(p, std::uint32_t(bits));
    putU32(p + 4, std::uint32_t(bits >> 32));
}

void getF64(const unsigned char* p, double& dest)
{
    const std::uint64_t bits = std::uint64_t(getU32(p)) | std::uint64_t(getU32(p + 4)) << 32;
    std::memcpy(&dest, &bits, sizeof dest);
}

bool writeF64Bits(std::streambuf& out, const double& value)
{
    unsigned char b[8];
    putF64(b, value);
    return writeRaw(out, b, 8);
}

// Reads one value of `size` bytes for the reader below, noting where it fell short.
class FileReader {
public:
    FileReader(std::streambuf& in, const std::string& file, MovieReadFailure* failure)
        : in_(in), file_(file), failure_(failure)
    {
    }

    // Reads up to n bytes; the offset moves by what was read.
    std::size_t read(void* dest, std::size_t n)
    {
        const std::size_t got = readUpTo(in_, dest, n);
        offset_ += got;
        return got;
    }

    std::uint64_t offset() const { return offset_; }

    // Records that `item` needed `wanted` bytes at `at` and found `got`; always false.
    bool shortAt(std::uint64_t at, std::string item, std::size_t wanted, std::size_t got) const
    {
        if (failure_) {
            *failure_ = MovieReadFailure();
            failure_->file = file_;
            failure_->offset = at;
            failure_->item = std::move(item);
            failure_->wanted = std::uint32_t(wanted);
            failure_->got = std::uint32_t(got);
        }
        return false;
    }

    bool u32(std::uint32_t& dest, const char* item)
    {
        unsigned char b[4];
        const std::uint64_t at = offset_;
        const std::size_t got = read(b, 4);
        if (got != 4)
            return shortAt(at, item, 4, got);
        dest = getU32(b);
        return true;
    }

    bool f64(double& dest, const char* item)
    {
        unsigned char b[8];
        const std::uint64_t at = offset_;
        const std::size_t got = read(b, 8);
        if (got != 8)
            return shortAt(at, item, 8, got);
        getF64(b, dest);
        return true;
    }

private:
    std::streambuf& in_;
    const std::string& file_;
    MovieReadFailure* failure_;
    std::uint64_t offset_ = 0;
};

bool openFailed(const std::string& file, MovieReadFailure* failure)
{
    if (failure) {
        *failure = MovieReadFailure();
        failure->file = file;
        failure->openFailed = true;
    }
    return false;
}

bool readFrames(FileReader& in, std::uint32_t n, Movie& into)
{
    std::vector<unsigned char> buffer(std::min<std::size_t>(blockWords, n) * 4);
    unsigned char* block = buffer.data();
    std::uint32_t done = 0;
    while (done < n) {
        const std::size_t want = std::min<std::size_t>(blockWords, n - done) * 4;
        const std::size_t got = in.read(block, want);
        for (std::size_t k = 0; k + 4 <= got; k += 4)
            into.appendFrame(PadWord(getU32(block + k)));
        done += std::uint32_t(got / 4);
        if (got != want)
            return in.shortAt(12 + 4 * std::uint64_t(done), "frame " + std::to_string(done) + " of " + std::to_string(n),
                              4, got % 4);
    }
    return true;
}

bool readWaits(FileReader& in, Movie& into)
{
    for (std::uint32_t k = 0;; ++k) {
        unsigned char record[8];
        const std::uint64_t at = in.offset();
        const std::size_t got = in.read(record, 8);
        if (got < 4)
            return true; // up to three stray bytes after the last record are ignored
        if (got < 8)
            return in.shortAt(at + 4, "wait field of wait record " + std::to_string(k), 4, got - 4);
        const std::uint32_t frame = getU32(record);
        if (into.extraWaits().count(frame) == 0) // the first record for a frame stands
            into.setExtraWait(frame, record[4]);
    }
}

bool writeBody(const Movie& movie, std::streambuf& movieOut, std::streambuf& sideOut)
{
    const GameSnapshot end = movie.endSnapshot();
    if (!writeU32(sideOut, end.rand) || !writeF64Bits(sideOut, end.x) || !writeF64Bits(sideOut, end.y)
        || !writeF64Bits(sideOut, end.vx) || !writeF64Bits(sideOut, end.vy))
        return false;
    const std::uint32_t n = movie.frameCount();
    if (!writeU32(movieOut, movie.stage()) || !writeU32(movieOut, movie.rand()) || !writeU32(movieOut, n))
        return false;

    const PadWord* frames = movie.frames().data();
    std::vector<unsigned char> buffer(std::min<std::size_t>(blockWords, n) * 4);
    unsigned char* block = buffer.data();
    for (std::uint32_t done = 0; done < n;) {
        const std::uint32_t count = std::uint32_t(std::min<std::size_t>(blockWords, n - done));
        for (std::uint32_t k = 0; k < count; ++k)
            putU32(block + 4 * k, frames[done + k].raw());
        if (!writeRaw(movieOut, block, 4 * std::size_t(count)))
            return false;
        done += count;
    }

    // Ascending frame order, frames below N only, non-zero counts as their low byte.
    for (const auto& [frame, ticks] : movie.extraWaits()) {
        if (frame >= n)
            break;
        if (ticks == 0)
            continue;
        unsigned char record[8] = {};
        putU32(record, frame);
        record[4] = static_cast<unsigned char>(ticks & 0xFF);
        if (!writeRaw(sideOut, record, sizeof record))
            return false;
    }
    return true;
}

// Swaps the finished temporaries in; on false every target is as it was before.
bool moveIntoPlace(const std::string& movieTemp, const std::string& moviePath, const std::string& sideTemp,
                   const std::string& sidePath)
{
    const std::string backup = sidePath + movieBackupSuffix;
    const bool hadSide = isRegularFile(sidePath);
    if (hadSide && !replaceFile(sidePath, backup))
        return false;
    if (!replaceFile(sideTemp, sidePath)) {
        if (hadSide)
            replaceFile(backup, sidePath);
        return false;
    }
    if (!replaceFile(movieTemp, moviePath)) {
        if (hadSide)
            replaceFile(backup, sidePath);
        else
            std::remove(sidePath.c_str());
        return false;
    }
    if (hadSide)
        std::remove(backup.c_str());
    return true;
}

} // namespace

bool readRaw(std::streambuf& in, void* dest, std::size_t n)
{
    return readUpTo(in, dest, n) == n;
}

bool readU32(std::streambuf& in, std::uint32_t& dest)
{
    unsigned char b[4];
    if (!readRaw(in, b, 4))
        return false;
    dest = getU32(b);
    return true;
}

bool readF64(std::streambuf& in, double& dest)
{
    unsigned char b[8];
    if (!readRaw(in, b, 8))
        return false;
    getF64(b, dest);
    return true;
}

bool writeRaw(std::streambuf& out, const void* src, std::size_t n)
{
    return out.sputn(static_cast<const char*>(src), std::streamsize(n)) == std::streamsize(n);
}

bool writeU32(std::streambuf& out, std::uint32_t value)
{
    unsigned char b[4];
    putU32(b, value);
    return writeRaw(out, b, 4);
}

bool writeF64(std::streambuf& out, double value)
{
    return writeF64Bits(out, value);
}

std::string sideFilePath(const std::string& moviePath)
{
    return moviePath + ".st";
}

bool writeMovie(const Movie& movie, const std::string& path)
{
    const std::string sidePath = sideFilePath(path);
    const std::string movieTemp = path + movieTempSuffix;
    const std::string sideTemp = sidePath + movieTempSuffix;

    std::filebuf movieOut;
    if (!movieOut.open(movieTemp, std::ios::out | std::ios::binary | std::ios::trunc))
        return false;
    std::filebuf sideOut;
    if (!sideOut.open(sideTemp, std::ios::out | std::ios::binary | std::ios::trunc)) {
        movieOut.close();
        std::remove(movieTemp.c_str());
        return false;
    }
    bool ok = writeBody(movie, movieOut, sideOut);
    // Closing flushes the last block: a full disk may only show here.
    ok = sideOut.close() != nullptr && ok;
    ok = movieOut.close() != nullptr && ok;
    if (ok && moveIntoPlace(movieTemp, path, sideTemp, sidePath))
        return true;
    std::remove(movieTemp.c_str());
    std::remove(sideTemp.c_str());
    return false;
}

bool readMovieReporting(Movie& dest, const std::string& path, MovieReadFailure* failure)
{
    const std::string sidePath = sideFilePath(path);
    std::filebuf movieIn;
    if (!movieIn.open(path, std::ios::in | std::ios::binary))
        return openFailed(path, failure);
    std::filebuf sideIn;
    if (!sideIn.open(sidePath, std::ios::in | std::ios::binary))
        return openFailed(sidePath, failure);

    FileReader movieFile(movieIn, path, failure);
    std::uint32_t stage = 0, rand = 0, n = 0;
    if (!movieFile.u32(stage, "header stage") || !movieFile.u32(rand, "header rand")
        || !movieFile.u32(n, "header frame count"))
        return false;
    Movie read(stage, rand);
    // Room for the frames the file really holds, never for what its header claims.
    const std::streamoff fileEnd = movieIn.pubseekoff(0, std::ios::end, std::ios::in);
    if (fileEnd >= 0) {
        if (movieIn.pubseekpos(12, std::ios::in) != std::streamoff(12))
            return movieFile.shortAt(12, "frame 0 of " + std::to_string(n), 4, 0);
        if (fileEnd > 12)
            read.reserveFrames(std::uint32_t(std::min<std::uint64_t>(n, std::uint64_t(fileEnd - 12) / 4)));
    }
    if (!readFrames(movieFile, n, read))
        return false;

    FileReader sideFile(sideIn, sidePath, failure);
    GameSnapshot end;
    if (!sideFile.u32(end.rand, "end snapshot rand") || !sideFile.f64(end.x, "end snapshot x")
        || !sideFile.f64(end.y, "end snapshot y") || !sideFile.f64(end.vx, "end snapshot vx")
        || !sideFile.f64(end.vy, "end snapshot vy"))
        return false;
    read.setEndSnapshot(end);
    if (!readWaits(sideFile, read))
        return false;

    dest = std::move(read);
    return true;
}

bool readMovie(Movie& dest, const std::string& path)
{
    return readMovieReporting(dest, path, nullptr);
}

std::string describeReadFailure(const MovieReadFailure& failure)
{
    if (failure.openFailed)
        return failure.file + ": cannot be opened";
    return failure.file + ": offset " + std::to_string(failure.offset) + ": " + failure.item + " is short: "
        + std::to_string(failure.got) + " of " + std::to_string(failure.wanted) + " bytes";
}
