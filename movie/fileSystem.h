// The movie code's file-system calls that differ between the platforms: opening a file for reading only
// when it is a regular one, moving a file onto another, and the checks, removals and flushes of a save.
// Layer row mirelund_movie_record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What is at a path (links followed).
enum class FileKind {
  Missing,  // nothing there
  Regular,  // a regular file
  Special,  // a folder, a device, a pipe or anything else that is not a regular file
  Unknown,  // the system would not say
};

struct FileInfo {
  FileKind kind = FileKind::Missing;
  std::uint64_t size = 0;  // bytes, for a regular file
  bool readOnly = false;   // a regular file nobody may write to
};

// What is at the path.
FileInfo fileInfo(const std::string& path);

// A file open for reading; `handle` is the system's, -1 when none.
struct InFile {
  std::intptr_t handle = -1;
};

enum class OpenResult { Opened, Missing, Special, Failed };

// Opens the path for reading when it is a regular file, without waiting on a pipe or a device (they give
// Special); on Opened, size holds the file's length.
OpenResult openRegularFile(const std::string& path, InFile& file, std::uint64_t& size);
// Reads up to n bytes; fewer only at the end of the file or on a read error.
std::size_t readFile(InFile& file, void* dest, std::size_t n);
// Closes the file (nothing when it is not open).
void closeFile(InFile& file);

// Renames `from` to `to` in the same folder, replacing a file already at `to`; false when nothing moved.
// A sharing violation (another program holding one of the files) is retried for about a second.
bool replaceFile(const std::string& from, const std::string& to);
// Removes the file at path (never a folder); true when nothing is left there.
bool removeFile(const std::string& path);
// Creates the file empty, or empties it; false when it cannot.
bool createEmptyFile(const std::string& path);
// Forces the file's data out to the disk.
bool flushFileToDisk(const std::string& path);

// Bytes for writeFileToDisk, in the order given.
struct BytePiece {
  const void* data = nullptr;
  std::size_t size = 0;
};

enum class WriteResult {
  Written,     // all the bytes are in the file and on the disk
  OpenFailed,  // the file could not be created or emptied
  WriteFailed  // created, but the bytes or the flush did not all go (a full disk, a size limit)
};

// Creates the file or empties it, writes the pieces one after the other with as few system calls as the
// system allows, forces the data out to the disk as flushFileToDisk does, and closes it.
WriteResult writeFileToDisk(const std::string& path, const BytePiece* pieces, std::size_t count);
