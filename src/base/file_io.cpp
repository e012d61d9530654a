#include "base/file_io.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "base/errors.h"
#include "base/huge_pages.h"

namespace torlen {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now so that a failing close is reported; returns false on error.
  bool close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

template <typename Container>
Container readAll(const std::filesystem::path& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    throw IOError("cannot open: " + path.string());
  }
  Container out;
  // A regular file's size gives the room up front, so the contents are not moved as they grow.
  struct stat info {};
  if (::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    out.reserve(static_cast<std::size_t>(info.st_size));
    adviseHugePages(out.data(), out.capacity());
  }
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw IOError("cannot read: " + path.string());
    }
    if (n == 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  return out;
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string randomSuffix() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string s;
  for (int i = 0; i < 10; ++i) s += kDigits[rng() % 36];
  return s;
}

// The temporary beside `name`: ".<name>.<random>.tmp". A long name is cut, at the start of a
// character, so that the temporary stays within the 255 bytes a file name may have.
std::string temporaryName(const std::string& name) {
  std::size_t keep = std::min<std::size_t>(name.size(), 200);
  while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
    --keep;
  return "." + name.substr(0, keep) + "." + randomSuffix() + ".tmp";
}

// Moves the temporary file to name unless name is taken: renameat2 with RENAME_NOREPLACE, or on a
// file system without it a hard link, which fails as well when the name exists.
int linkWithoutReplacing(int folderFd, const std::string& temp, const std::string& name) {
  if (::renameat2(folderFd, temp.c_str(), folderFd, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::linkat(folderFd, temp.c_str(), folderFd, name.c_str(), 0) != 0) return errno;
  ::unlinkat(folderFd, temp.c_str(), 0);
  return 0;
}

template <typename Fill>
bool newFileAt(int folderFd, const std::string& name, const std::string& shownPath, bool durable,
               Fill fill) {
  std::string temp;
  int raw = -1;
  for (int attempt = 0; attempt < 16 && raw < 0; ++attempt) {
    temp = temporaryName(name);
    raw = ::openat(folderFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   0666);
    if (raw < 0 && errno != EEXIST) break;
  }
  if (raw < 0) throw IOError("cannot open: " + shownPath + ": " + std::strerror(errno));
  FileDescriptor fd(raw);
  auto fail = [&](int reason) {
    ::unlinkat(folderFd, temp.c_str(), 0);
    throw IOError("cannot write: " + shownPath + ": " + std::strerror(reason));
  };
  if (!fill(fd.get())) fail(errno);
  if (durable && ::fsync(fd.get()) != 0) fail(errno);
  if (!fd.close()) fail(errno);
  const int linked = linkWithoutReplacing(folderFd, temp, name);
  if (linked == EEXIST) {
    ::unlinkat(folderFd, temp.c_str(), 0);
    return false;
  }
  if (linked != 0) fail(linked);
  if (durable) ::fsync(folderFd);
  return true;
}

}  // namespace

bool writeNewFileAt(int folderFd, const std::string& name, std::span<const std::uint8_t> data,
                    const std::string& shownPath, bool durable) {
  return newFileAt(folderFd, name, shownPath, durable,
                   [&](int fd) { return writeAll(fd, data.data(), data.size()); });
}

bool copyNewFileAt(int folderFd, const std::string& name, int sourceFd,
                   const std::string& shownPath, bool durable) {
  return newFileAt(folderFd, name, shownPath, durable, [&](int fd) {
    std::uint8_t buffer[1 << 16];
    for (;;) {
      const ssize_t n = ::read(sourceFd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) return true;
      if (!writeAll(fd, buffer, static_cast<std::size_t>(n))) return false;
    }
  });
}

Bytes readWholeFile(const std::filesystem::path& path) { return readAll<Bytes>(path); }

std::string readWholeTextFile(const std::filesystem::path& path) {
  return readAll<std::string>(path);
}

void writeFileAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> data,
                     bool durable, unsigned mode) {
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  std::filesystem::path temp;
  int raw = -1;
  for (int attempt = 0; attempt < 16 && raw < 0; ++attempt) {
    temp = folder / temporaryName(path.filename().string());
    raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (raw < 0 && errno != EEXIST) break;
  }
  if (raw < 0) {
    throw IOError("cannot open: " + path.string() + ": " + std::strerror(errno));
  }
  FileDescriptor fd(raw);
  auto fail = [&] {
    const int reason = errno;
    ::unlink(temp.c_str());
    throw IOError("cannot write: " + path.string() + ": " + std::strerror(reason));
  };
  if (!writeAll(fd.get(), data.data(), data.size())) fail();
  if (durable && ::fsync(fd.get()) != 0) fail();
  if (!fd.close()) fail();
  if (::rename(temp.c_str(), path.c_str()) != 0) fail();
  if (!durable) return;
  // Make the rename itself durable.
  FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

void writeFileAtomic(const std::filesystem::path& path, std::string_view text, bool durable,
                     unsigned mode) {
  writeFileAtomic(path,
                  std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                text.size()),
                  durable, mode);
}

}  // namespace torlen
