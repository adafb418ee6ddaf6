// A movie on disk: the movie file (stage, rand, N, then N frame words) and its side file (path + ".st":
// the end snapshot, then 8-byte wait records), bare little-endian u32 and IEEE binary64 values.
//
// writeMovie never writes a target in place. It writes PATH + movieTempSuffix and PATH.st + movieTempSuffix
// in the target's folder, and only when both are complete moves them over the targets: the old side file is
// first set aside as PATH.st + movieBackupSuffix, so that a failing move of the movie file can put it back.
// Any failure removes what the call created and leaves the files that were there as they were. The suffixes
// do not end in ".kvx" or ".kvx.st", so they never name another movie's files.
#pragma once

#include "movie/movie.h"

#include <cstddef>
#include <cstdint>
#include <streambuf>
#include <string>

// Copies exactly n bytes out of the stream buffer; false when fewer were there.
bool readRaw(std::streambuf& in, void* dest, std::size_t n);
// Reads a little-endian u32; dest is written only when all 4 bytes were there.
bool readU32(std::streambuf& in, std::uint32_t& dest);
// Reads a little-endian IEEE binary64 into dest bit for bit (signalling NaNs too); only when all 8 bytes were there.
bool readF64(std::streambuf& in, double& dest);
// Puts exactly n bytes into the stream buffer; false when it took fewer.
bool writeRaw(std::streambuf& out, const void* src, std::size_t n);
// Writes a little-endian u32.
bool writeU32(std::streambuf& out, std::uint32_t value);
// Writes a little-endian IEEE binary64 with the bits it receives (a 32-bit x87 caller may already have
// quieted a signalling NaN by passing it; the movie writer itself never passes snapshot values by value).
bool writeF64(std::streambuf& out, double value);

// Appended to each target's path to name the file writeMovie writes before moving it into place.
inline constexpr char movieTempSuffix[] = ".mirelund-tmp";
// Appended to the side file's path while writeMovie holds the old side file aside.
inline constexpr char movieBackupSuffix[] = ".mirelund-old";

// The side file's path: the movie file's path followed by ".st".
std::string sideFilePath(const std::string& moviePath);

// Writes both files of the movie (waits only for frames below frameCount with a count other than 0, as
// their low 8 bits); true when both are complete and in place; on false the existing files are untouched.
bool writeMovie(const Movie& movie, const std::string& path);

// Where and why a read failed.
struct MovieReadFailure {
    std::string file;         // path of the file at fault (the movie file or the side file)
    bool openFailed = false;  // the file could not be opened; the fields below are then 0 and empty
    std::uint64_t offset = 0; // byte offset at which the short value starts
    std::string item;         // the value that was short, e.g. "frame 7 of 10" or "wait field of wait record 2"
    std::uint32_t wanted = 0; // bytes that value needs
    std::uint32_t got = 0;    // bytes that were left for it
};

// Reads both files; true when both were read in full, and only then replaces dest (all five fields).
bool readMovie(Movie& dest, const std::string& path);
// readMovie that also fills *failure (when not null) on a false result; same rules, same code.
bool readMovieReporting(Movie& dest, const std::string& path, MovieReadFailure* failure);
// One line for a failure, e.g. "a.kvx.st: offset 40: wait field of wait record 0 is short: 2 of 4 bytes".
std::string describeReadFailure(const MovieReadFailure& failure);
