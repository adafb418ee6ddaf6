#include "movie/fileSystem.h"

#include <windows.h>

namespace {

// How long a move or a removal waits out another program holding one of the files (a virus scanner or
// an indexer that opened the file just closed), in steps.
constexpr int sharingRetries = 50;
constexpr DWORD sharingRetryMs = 20;

// Whether a failure with this error on a file at `path` may be another program holding the file: a sharing
// violation, or a denied access to a plain file that could be replaced (the answer when the file replaced is
// open without delete sharing). Folders and read-only files are refused for good.
bool heldByAnother(DWORD error, const std::string& path) {
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return true;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

}  // namespace

FileInfo fileInfo(const std::string& path) {
  FileInfo info;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
    const DWORD error = GetLastError();
    // Wine answers ERROR_INVALID_PARAMETER for a Unix pipe or device.
    info.kind = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileKind::Missing
                : error == ERROR_INVALID_PARAMETER                             ? FileKind::Special
                                                                               : FileKind::Unknown;
    return info;
  }
  if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
    info.kind = FileKind::Special;
    return info;
  }
  info.kind = FileKind::Regular;
  info.size = std::uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  info.readOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  return info;
}

OpenResult openRegularFile(const std::string& path, InFile& file, std::uint64_t& size) {
  const HANDLE h =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return OpenResult::Missing;
    // A folder cannot be opened this way at all.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
               ? OpenResult::Special
               : OpenResult::Failed;
  }
  // Pipes and character devices (a console, NUL, a link to a Unix device under Wine) are not disk files.
  BY_HANDLE_FILE_INFORMATION details;
  LARGE_INTEGER length;
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &details) ||
      (details.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !GetFileSizeEx(h, &length)) {
    CloseHandle(h);
    return OpenResult::Special;
  }
  file.handle = reinterpret_cast<std::intptr_t>(h);
  size = std::uint64_t(length.QuadPart);
  return OpenResult::Opened;
}

std::size_t readFile(InFile& file, void* dest, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const DWORD want = DWORD(n - done < (1u << 20) ? n - done : (1u << 20));
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(file.handle), static_cast<char*>(dest) + done, want, &got,
                  nullptr) ||
        got == 0)
      break;
    done += got;
  }
  return done;
}

void closeFile(InFile& file) {
  if (file.handle != -1) CloseHandle(reinterpret_cast<HANDLE>(file.handle));
  file.handle = -1;
}

bool replaceFile(const std::string& from, const std::string& to) {
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return true;
    if (!heldByAnother(GetLastError(), to) || attempt == sharingRetries) return false;
    Sleep(sharingRetryMs);
  }
}

bool removeFile(const std::string& path) {
  for (int attempt = 0;; ++attempt) {
    if (DeleteFileA(path.c_str())) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
    // A read-only leftover of our own: Windows will not delete it until the attribute is gone.
    if (error == ERROR_ACCESS_DENIED) {
      const DWORD attributes = GetFileAttributesA(path.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
          !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
          SetFileAttributesA(path.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY)))
        continue;
    }
    if (!heldByAnother(error, path) || attempt == sharingRetries) return false;
    Sleep(sharingRetryMs);
  }
}

bool createEmptyFile(const std::string& path) {
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  return CloseHandle(h) != 0;
}

bool flushFileToDisk(const std::string& path) {
  // FlushFileBuffers needs a handle with write access; it flushes the file's data whoever wrote it.
  const HANDLE h =
      CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = FlushFileBuffers(h) != 0;
  return CloseHandle(h) != 0 && ok;
}

WriteResult writeFileToDisk(const std::string& path, const BytePiece* pieces, std::size_t count) {
  // The sharing of the C runtime's fopen, which saves used before.
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return WriteResult::OpenFailed;
  bool ok = true;
  for (std::size_t k = 0; ok && k < count; ++k) {
    const char* from = static_cast<const char*>(pieces[k].data);
    std::size_t left = pieces[k].size;
    while (ok && left > 0) {
      const DWORD want = DWORD(left < (1u << 30) ? left : (1u << 30));
      DWORD wrote = 0;
      ok = WriteFile(h, from, want, &wrote, nullptr) && wrote > 0;
      from += wrote;
      left -= wrote;
    }
  }
  ok = ok && FlushFileBuffers(h);
  ok = CloseHandle(h) && ok;
  return ok ? WriteResult::Written : WriteResult::WriteFailed;
}
