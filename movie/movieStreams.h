// The stream helpers the movie files are read and written with (movie/movieFile.cpp), for the tests that
// check them value by value: bare little-endian values on a stream buffer.
// Layer row mirelund_movie_record.
#pragma once
#include <cstddef>
#include <cstdint>
#include <streambuf>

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
