// Where a book's chapters and pictures come from: the built-in manual, or a TORLEN_HELP folder
// that stands in for it while a manual is being written.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "help/book/book.h"

namespace torlen {

namespace {

struct BuiltinFile {
  const char* name;
  const char* data;
  std::size_t size;
};

#include "builtin_manual/data.inc"

// Chapters and pictures, each sorted by name. The empty rows keep the arrays valid while the
// manual folder holds none.
constexpr BuiltinFile kBuiltinChapters[] = {
#include "builtin_manual/chapters.inc"
    {nullptr, nullptr, 0}};
constexpr BuiltinFile kBuiltinPictures[] = {
#include "builtin_manual/pictures.inc"
    {nullptr, nullptr, 0}};

[[noreturn]] void folderFail(std::string_view what, const std::string& path, int code) {
  throw OSError(std::string(what) + path + ": " + std::strerror(code), code);
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

struct FolderEntry {
  std::string name;
  bool folder = false;  // a plain directory
  bool file = false;    // a plain file; links are neither
};

// The folder's entries but "." and "..", each as lstat sees it.
std::vector<FolderEntry> listFolder(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (!dir) folderFail("cannot list ", path, errno);
  std::vector<FolderEntry> out;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (!entry) {
      const int code = errno;
      closedir(dir);
      if (code) folderFail("cannot list ", path, code);
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (lstat((path + "/" + name).c_str(), &info) != 0) {
      const int code = errno;
      closedir(dir);
      folderFail("cannot list ", path + "/" + name, code);
    }
    out.push_back({name, S_ISDIR(info.st_mode), S_ISREG(info.st_mode)});
  }
  return out;
}

Bytes readFileBytes(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) folderFail("cannot read ", path, errno);
  Bytes out;
  std::uint8_t buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      close(fd);
      folderFail("cannot read ", path, code);
    }
    if (got == 0) break;
    out.insert(out.end(), buffer, buffer + got);
  }
  close(fd);
  return out;
}

bool isChapterName(std::string_view name) {
  const std::string lower = lowerAscii(name);
  return lower.ends_with(".md") && lower != "readme.md";
}

}  // namespace

const HelpSource& builtinHelpSource() {
  // Never destroyed: a manual or search worker may still be reading it while the process
  // exits and runs the destructors of statics.
  static const HelpSource& source = *new HelpSource([] {
    HelpSource out;
    for (const BuiltinFile& file : kBuiltinChapters)
      if (file.name) out.chapters.push_back({file.name, std::string(file.data, file.size)});
    for (const BuiltinFile& file : kBuiltinPictures)
      if (file.name) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data);
        out.pictures.push_back({file.name, Bytes(bytes, bytes + file.size)});
      }
    return out;
  }());
  return source;
}

HelpSource readHelpFolder(const std::filesystem::path& folder) {
  HelpSource source;
  const std::string root = folder.string();
  std::vector<std::string> chapterPaths;
  for (const FolderEntry& entry : listFolder(root))
    if (entry.file && isChapterName(entry.name)) chapterPaths.push_back(root + "/" + entry.name);
  std::sort(chapterPaths.begin(), chapterPaths.end());
  for (const std::string& path : chapterPaths) {
    const Bytes bytes = readFileBytes(path);
    source.chapters.push_back(
        {path.substr(path.rfind('/') + 1), std::string(bytes.begin(), bytes.end())});
  }
  std::vector<std::string> pending = {""};
  while (!pending.empty()) {
    const std::string relative = pending.back();
    pending.pop_back();
    const std::string path = relative.empty() ? root : root + "/" + relative;
    for (const FolderEntry& entry : listFolder(path)) {
      const std::string name = relative.empty() ? entry.name : relative + "/" + entry.name;
      if (entry.folder)
        pending.push_back(name);
      else if (entry.file && !lowerAscii(entry.name).ends_with(".md"))
        source.pictures.push_back({name, readFileBytes(root + "/" + name)});
    }
  }
  return source;
}

HelpBookRef loadHelpBook() {
  const char* folder = std::getenv("TORLEN_HELP");
  struct stat info {};
  if (folder && *folder && stat(folder, &info) == 0 && S_ISDIR(info.st_mode)) {
    try {
      HelpBookRef book = buildHelpBook(readHelpFolder(folder));
      reportDeadHelpLinks(*book);
      return book;
    } catch (const std::exception&) {
      // A folder that does not read falls back to the built-in manual, as if it were not set.
    }
  }
  return buildHelpBook(builtinHelpSource());
}

}  // namespace torlen
