#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include "base/errors.h"
#include "base/file_io.h"
#include "base/json_parse.h"
#include "clipart/packs/packs.h"
#include "document/torlenfile.h"
#include "platform/thumbnailer/thumbnailer.h"

namespace torlen {

namespace {

// Leaves " 9999" and ".torlenclip" room within a file system's 255 bytes a name.
constexpr std::size_t kMaxSafeName = 200;
constexpr int kMaxNumbered = 100000;

std::string_view trimmedText(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t\r\n\v\f");
  if (start == std::string_view::npos) return {};
  const std::size_t end = text.find_last_not_of(" \t\r\n\v\f");
  return text.substr(start, end - start + 1);
}

bool entryExists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

std::string numbered(const std::string& base, int number, const std::string& ext) {
  return number < 2 ? base + ext : base + " " + std::to_string(number) + ext;
}

// A name the install may create in its own folder: one path component, never "." or "..".
void checkComponent(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos)
    throw ValueError("not a file name: " + name);
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

[[noreturn]] void systemFail(const std::string& what, const std::string& path) {
  throw IOError(what + ": " + path + ": " + std::strerror(errno));
}

// Makes a new folder of safeName in the folder open as parentFd, numbered past every taken
// name; the name it got.
std::string makeNewFolderAt(int parentFd, const std::string& parentPath,
                            const std::string& safeName) {
  for (int number = 1; number < kMaxNumbered; ++number) {
    const std::string name = numbered(safeName, number, "");
    checkComponent(name);
    if (::mkdirat(parentFd, name.c_str(), 0777) == 0) return name;
    if (errno != EEXIST) systemFail("cannot create the folder", parentPath + "/" + name);
  }
  throw IOError("cannot create the folder: " + parentPath + "/" + safeName +
                ": every name is taken");
}

// Writes a new file of base and ext in the folder open as folderFd, numbered past every taken
// name; the name it got.
std::string writeNumberedAt(int folderFd, const std::string& folderPath, const std::string& base,
                            const std::string& ext, std::span<const std::uint8_t> data) {
  for (int number = 1; number < kMaxNumbered; ++number) {
    const std::string name = numbered(base, number, ext);
    checkComponent(name);
    if (writeNewFileAt(folderFd, name, data, folderPath + "/" + name, false)) return name;
  }
  throw IOError("cannot write: " + folderPath + "/" + base + ext + ": every name is taken");
}

// The clip's own name, "Clip" when it has none or is no readable clip.
std::string clipNameOf(std::span<const std::uint8_t> clip, Bytes& thumbnail) {
  try {
    TorlenParts parts = unpackTorlen(clip, "clip");
    thumbnail = std::move(parts.thumbnail);
    const nlohmann::ordered_json root = parseJson(parts.json);
    if (root.is_object()) {
      const auto name = root.find("name");
      if (name != root.end() && name->is_string()) return name->get<std::string>();
    }
  } catch (const std::exception&) {
    // A clip that does not read is installed all the same; the library lists it as broken.
  }
  return "Clip";
}

}  // namespace

std::string safeFileName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (const char c : name) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == ' ' || c == '-' || c == '.' || c == '_';
    out += kept ? c : '_';
  }
  // A leading dot would hide the file: the file managers and the settings export leave such
  // names out, while the library lists them. The dots go with the spaces before and after them.
  std::string_view kept = trimmedText(out);
  while (!kept.empty() && kept.front() == '.') kept = trimmedText(kept.substr(1));
  // The result is ASCII, so no character is cut in two.
  std::string result(kept);
  if (result.size() > kMaxSafeName)
    result = std::string(trimmedText(result.substr(0, kMaxSafeName)));
  if (result.empty()) return "clip";
  return result;
}

std::string uniqueFolderPath(const std::string& folder, const std::string& name) {
  for (int number = 1;; ++number) {
    const std::string candidate =
        (std::filesystem::path(folder) / numbered(name, number, "")).string();
    if (!entryExists(candidate)) return candidate;
  }
}

std::string uniqueFilePath(const std::string& folder, const std::string& base,
                           const std::string& ext) {
  for (int number = 1;; ++number) {
    const std::string candidate =
        (std::filesystem::path(folder) / numbered(base, number, ext)).string();
    if (!entryExists(candidate)) return candidate;
  }
}

std::string packAboutText(std::string_view description, std::span<const std::string> tags) {
  std::string text(trimmedText(description));
  if (!tags.empty()) {
    if (!text.empty()) text += "\n";
    text += "Tags: ";
    for (std::size_t i = 0; i < tags.size(); ++i) text += (i ? ", " : "") + tags[i];
  }
  if (!text.empty()) text += "\n";
  return text;
}

void writePackAbout(const std::string& path, std::string_view description,
                    std::span<const std::string> tags) {
  const std::string text = packAboutText(description, tags);
  if (text.empty()) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return;
  }
  writeFileAtomic(path, text);
}

InstallResult installClipPack(const std::string& packPath, const std::string& libraryFolder,
                              const PackProgress& progress, const std::atomic<bool>* stop) {
  return installClipPack(readClipPack(packPath), libraryFolder, progress, stop);
}

InstallResult installClipPack(ClipPack pack, const std::string& libraryFolder,
                              const PackProgress& progress, const std::atomic<bool>* stop) {
  const auto count = static_cast<std::int64_t>(pack.clips.size());
  if (progress) progress(pack.name, 0, count);
  std::filesystem::create_directories(libraryFolder);
  const Descriptor library(::open(libraryFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (library.get() < 0) systemFail("cannot open the folder", libraryFolder);
  // Every later write goes through the new folder's descriptor, opened without following a
  // link: nothing planted on the way can send a write outside it.
  const std::string folderName =
      makeNewFolderAt(library.get(), libraryFolder, safeFileName(pack.name));
  InstallResult result;
  result.folder = (std::filesystem::path(libraryFolder) / folderName).string();
  const Descriptor folder(
      ::openat(library.get(), folderName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder.get() < 0) systemFail("cannot open the folder", result.folder);
  std::vector<std::string> written;
  const std::string about = packAboutText(pack.description, pack.tags);
  if (!about.empty()) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(about.data()),
                                              about.size());
    written.push_back(
        writeNumberedAt(folder.get(), result.folder, "About this pack", ".txt", bytes));
  }
  for (std::int64_t i = 0; i < count; ++i) {
    if (stop && *stop) {
      // Quitting: a pack half installed would look whole in the library, so it is taken back.
      for (const std::string& name : written) ::unlinkat(folder.get(), name.c_str(), 0);
      ::unlinkat(library.get(), folderName.c_str(), AT_REMOVEDIR);
      result.files.clear();
      result.stopped = true;
      return result;
    }
    if (progress) progress(pack.name, i, count);
    const std::span<const std::uint8_t> clip = pack.clips[static_cast<std::size_t>(i)];
    Bytes thumbnail;
    const std::string name =
        writeNumberedAt(folder.get(), result.folder, safeFileName(clipNameOf(clip, thumbnail)),
                        ".torlenclip", clip);
    written.push_back(name);
    const std::string path = result.folder + "/" + name;
    refreshFilePreview(path, thumbnail);
    result.files.push_back(path);
  }
  // One sync for the whole install rather than one a file.
  ::syncfs(folder.get());
  return result;
}

}  // namespace torlen
