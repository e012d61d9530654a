/*
 * Brings the posts and clip-art sections of a settings archive into this installation's folders on
 * disk. Both import functions build one list of merge keys for the files here and one for the
 * archive's items, let planMerge pair them, then carry out the steps in plan order and count what
 * happened. File content goes to disk through writeBelow, which reports failure as false, so one
 * failed file adds to the "not written" number while the rest go on. Files already written stay
 * written; nothing is rolled back.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <farmhash.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "commands/files/files.h"
#include "settingsfile/transfer_steps.h"
#include "state/app_state.h"
#include "state/settings/settings.h"

namespace torlen {

namespace {

using nlohmann::ordered_json;

// Gives an empty string alike for no data, data that is not an object, a missing key and a value
// that is not text, so callers need no checks of their own.
std::string dataText(const SettingsItem& item, const char* key) {
  if (!item.data) return {};
  const ordered_json& data = item.data->get();
  if (!data.is_object()) return {};
  const auto it = data.find(key);
  return it != data.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Tells a missing key from one holding an empty text, which dataText cannot: the callers fall back
// to the item's name only when the key is missing or not text.
bool hasDataText(const SettingsItem& item, const char* key) {
  if (!item.data || !item.data->get().is_object()) return false;
  const auto it = item.data->get().find(key);
  return it != item.data->get().end() && it->is_string();
}

// The decimal digits of a 64-bit fingerprint, so never empty, even for zero bytes. An unreadable
// clip file's empty fingerprint therefore matches no archive item.
std::string contentHash(std::string_view bytes) { return std::to_string(util::Fingerprint64(bytes.data(), bytes.size())); }

// Closes a descriptor when it goes out of scope.
struct Fd {
  int fd = -1;
  // Copying is deleted because two owners would close the same descriptor number twice.
  explicit Fd(int value) : fd(value) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// "2 added" with 1 gives "2 added, 1 not written"; an empty summary gives "1 not written" without
// a leading comma.
std::string withNotWritten(std::string summary, std::int64_t notWritten) {
  if (notWritten <= 0) return summary;
  if (!summary.empty()) summary += ", ";
  return summary + std::to_string(notWritten) + " not written";
}

}  // namespace

bool writeBelow(const std::string& root, std::string_view relative, std::string_view data,
                double modified) {
  std::error_code error;
  // The error is not looked at, since the open below fails if the folder is still missing. The
  // root itself may be a link; the link checks start with the parts below it.
  std::filesystem::create_directories(root, error);
  Fd folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.fd < 0) return false;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = relative.find('/', start);
    // "a/b/c.png" gives "a", "b" and "c.png". For the last part the count is huge and substr cuts
    // it at the end of the text.
    parts.emplace_back(relative.substr(start, slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  const std::string name = parts.back();
  parts.pop_back();
  for (const std::string& part : parts) {
    // EEXIST also comes back for a file or a link of that name; the openat that follows refuses
    // both.
    if (::mkdirat(folder.fd, part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    const int next = ::openat(folder.fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return false;
    ::close(folder.fd);
    // The old descriptor is closed first and folder then owns the new one, so its destructor
    // closes exactly one on every return.
    folder.fd = next;
  }
  // A link already standing at the name is never written through.
  struct stat st {};
  if (::fstatat(folder.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
    return false;
  // The temporary file lies in the same folder as its target, so the rename stays within one file
  // system and replaces the name in one step.
  const std::string temporary = "." + name + ".part-" + std::to_string(::getpid());
  {
    Fd file(::openat(folder.fd, temporary.c_str(),
                     O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (file.fd < 0) return false;
    std::size_t done = 0;
    // A write may take fewer bytes than asked: if 4 of 10 go in, the next call starts at byte 4.
    // An interrupted call is repeated.
    while (done < data.size()) {
      const ssize_t n = ::write(file.fd, data.data() + done, data.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::unlinkat(folder.fd, temporary.c_str(), 0);
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    // Flushed before the rename, so the final name does not come to stand for content that has not
    // reached the disk.
    if (::fsync(file.fd) != 0) {
      ::unlinkat(folder.fd, temporary.c_str(), 0);
      return false;
    }
  }
  if (::renameat(folder.fd, temporary.c_str(), folder.fd, name.c_str()) != 0) {
    ::unlinkat(folder.fd, temporary.c_str(), 0);
    return false;
  }
  // 1700000000.25 becomes 1700000000 seconds and 250000000 nanoseconds. The access time is left
  // alone, and a time that cannot be set does not make the write fail.
  if (modified > 0) {
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    const double whole = std::floor(modified);
    times[1].tv_sec = static_cast<time_t>(whole);
    times[1].tv_nsec = std::min<long>(999999999, static_cast<long>((modified - whole) * 1e9));
    ::utimensat(folder.fd, name.c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
  return true;
}

std::string importPostFiles(AppState& app, const SettingsSection& section, ImportMode mode) {
  const std::vector<std::string> herePaths = ownPostFiles(app);
  std::vector<MergeKey> here, file;
  for (const std::string& path : herePaths) {
    const std::string name = asciiLower(lastPathPart(path));
    std::string text;
    try {
      text = readWholeTextFile(path);
    } catch (const std::exception&) {
      // An unreadable file differs from any content of the archive.
    }
    // The fingerprint is the whole text. Entries of here keep the order of herePaths, so a step's
    // hereIndex serves both; targets and file follow section.items in the same way.
    here.push_back({itemUid("post", name), name, fileModifiedTime(path), std::move(text)});
  }
  std::vector<std::string> targets;
  for (const SettingsItem& item : section.items) {
    const std::string target = lastPathPart(hasDataText(item, "file") ? dataText(item, "file") : item.name);
    targets.push_back(target);
    file.push_back({item.uid, asciiLower(target), item.modified, dataText(item, "text")});
  }
  const std::vector<MergeStep> plan = planMerge(here, file, mode == imReplace);
  const std::string folder = postsFolder(app);
  MergeCounts counts{};
  std::int64_t notWritten = 0;
  for (const MergeStep& step : plan) {
    // Handled first because a remove step has fileIndex -1, which must not reach the lookups
    // below. A file that is already gone also counts as not written, as remove then returns false.
    if (step.action == mergeRemove) {
      std::error_code error;
      if (std::filesystem::remove(herePaths[static_cast<std::size_t>(step.hereIndex)], error))
        ++counts[mergeRemove];
      else
        ++notWritten;
      continue;
    }
    if (step.action != mergeAdd && step.action != mergeUpdate) {
      ++counts[step.action];
      continue;
    }
    const auto i = static_cast<std::size_t>(step.fileIndex);
    const std::string& name = targets[i];
    // Only a ".pp" name, written in the posts folder itself.
    const bool usable = asciiLower(name).ends_with(".pp") && !safeRelativePath(name).empty() &&
                        name.find('/') == std::string::npos;
    // Names are matched in lower case, so an archive's "Mill.PP" can update "mill.pp" here.
    // Writing under the name found here avoids a second file beside it.
    const std::string written =
        step.action == mergeUpdate ? lastPathPart(herePaths[static_cast<std::size_t>(step.hereIndex)])
                                   : name;
    // Counted only once the write succeeded, which is why countMergeActions, counting planned
    // steps, is not used.
    if (usable && writeBelow(folder, written, dataText(section.items[i], "text"),
                             section.items[i].modified))
      ++counts[step.action];
    else
      ++notWritten;
  }
  return withNotWritten(mergeSummary(counts), notWritten);
}

std::string importClipFiles(AppState& app, const SettingsSection& section,
                            const SettingsArchive& archive) {
  const std::string root = clipartFolder(app);
  std::vector<MergeKey> here, file;
  for (const std::string& relative : ownClipFiles(app)) {
    std::string hash;
    try {
      const Bytes bytes = readWholeFile(root + "/" + relative);
      hash = contentHash({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    } catch (const std::exception&) {
      // Unreadable: an empty fingerprint.
    }
    const std::string lower = asciiLower(relative);
    here.push_back({itemUid("clip", lower), lower, fileModifiedTime(root + "/" + relative), hash});
  }
  for (const SettingsItem& item : section.items) {
    const std::string path = hasDataText(item, "path") ? dataText(item, "path") : item.name;
    const auto entry = archive.files.find(item.file);
    // An item whose bytes the archive lacks is planned with the hash of zero bytes; the check
    // before writing turns it into "not written".
    const std::string_view bytes =
        entry == archive.files.end()
            ? std::string_view()
            : std::string_view(reinterpret_cast<const char*>(entry->second.data()), entry->second.size());
    file.push_back({item.uid, asciiLower(path), item.modified, contentHash(bytes)});
  }
  // Planned without replacing, so clip files the archive lacks stay here and the newer of two
  // differing files wins.
  const std::vector<MergeStep> plan = planMerge(here, file, false);
  MergeCounts counts{};
  std::int64_t notWritten = 0;
  for (const MergeStep& step : plan) {
    if (step.action != mergeAdd && step.action != mergeUpdate) {
      ++counts[step.action];
      continue;
    }
    const SettingsItem& item = section.items[static_cast<std::size_t>(step.fileIndex)];
    const std::string safe =
        safeRelativePath(hasDataText(item, "path") ? dataText(item, "path") : item.name);
    const auto entry = archive.files.find(item.file);
    // The path comes from the archive, so it must pass safeRelativePath before it is joined to the
    // clip-art folder; an empty result means it was refused.
    if (!safe.empty() && !item.file.empty() && entry != archive.files.end() &&
        writeBelow(root, safe,
                   std::string_view(reinterpret_cast<const char*>(entry->second.data()),
                                    entry->second.size()),
                   item.modified))
      ++counts[step.action];
    else
      ++notWritten;
  }
  return withNotWritten(mergeSummary(counts), notWritten);
}

}  // namespace torlen
