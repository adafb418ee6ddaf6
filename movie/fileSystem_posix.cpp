#include "movie/fileSystem.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

FileInfo fileInfo(const std::string& path) {
  FileInfo info;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    info.kind = errno == ENOENT || errno == ENOTDIR ? FileKind::Missing : FileKind::Unknown;
    return info;
  }
  if (!S_ISREG(st.st_mode)) {
    info.kind = FileKind::Special;
    return info;
  }
  info.kind = FileKind::Regular;
  info.size = std::uint64_t(st.st_size);
  // The permission bits, not access(): a process running as root may write anything.
  info.readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  return info;
}

OpenResult openRegularFile(const std::string& path, InFile& file, std::uint64_t& size) {
  // Non-blocking, so that opening a FIFO does not wait for a writer; reads of a regular file ignore it.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return errno == ENOENT || errno == ENOTDIR ? OpenResult::Missing
           : errno == EISDIR                   ? OpenResult::Special
                                               : OpenResult::Failed;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return OpenResult::Failed;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return OpenResult::Special;
  }
  file.handle = fd;
  size = std::uint64_t(st.st_size);
  return OpenResult::Opened;
}

std::size_t readFile(InFile& file, void* dest, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = read(int(file.handle), static_cast<char*>(dest) + done, n - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += std::size_t(got);
  }
  return done;
}

void closeFile(InFile& file) {
  if (file.handle >= 0) close(int(file.handle));
  file.handle = -1;
}

bool replaceFile(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool removeFile(const std::string& path) { return unlink(path.c_str()) == 0 || errno == ENOENT; }

bool createEmptyFile(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  return close(fd) == 0;
}

namespace {

// fsync rather than fdatasync: a save's files are new, so fdatasync would have to write the same metadata
// (the size, the blocks) and would spare only the times, while the journal is committed all the same.
bool syncData(int fd) { return fsync(fd) == 0; }

}  // namespace

bool flushFileToDisk(const std::string& path) {
  // Through a descriptor of its own: it flushes the file's data whoever wrote it.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = syncData(fd);
  return close(fd) == 0 && ok;
}

WriteResult writeFileToDisk(const std::string& path, const BytePiece* pieces, std::size_t count) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return WriteResult::OpenFailed;
  // One writev for all the pieces; a short write (a signal, a size limit) goes on from where it stopped.
  std::size_t next = 0, skip = 0;  // the first piece not yet written, and its bytes already written
  bool ok = true;
  while (ok && next < count) {
    iovec parts[16];
    int used = 0;
    for (std::size_t k = next; k < count && used < 16; ++k) {
      const std::size_t from = k == next ? skip : 0;
      if (pieces[k].size == from) continue;
      parts[used].iov_base = const_cast<char*>(static_cast<const char*>(pieces[k].data) + from);
      parts[used].iov_len = pieces[k].size - from;
      ++used;
    }
    if (used == 0) break;
    const ssize_t wrote = writev(fd, parts, used);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      ok = false;
      break;
    }
    std::size_t left = std::size_t(wrote);
    while (next < count && left >= pieces[next].size - skip) {
      left -= pieces[next].size - skip;
      skip = 0;
      ++next;
    }
    skip += left;
  }
  ok = ok && syncData(fd);
  ok = close(fd) == 0 && ok;
  return ok ? WriteResult::Written : WriteResult::WriteFailed;
}
