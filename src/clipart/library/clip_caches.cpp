/*
 * Keeps two on-disk caches for clip files in one folder: index.json, which maps clip paths to
 * their ClipInfo, and one .prev file per clip with its picture and outline. clipItemFor stamps a
 * clip and its side file, asks the index, and reads the clip itself only on a miss. The index
 * lives in one locked, process-wide table that is loaded on first use and reaches the disk only
 * through saveClipIndex; previews have no state in memory. Unequal stamps, damaged entries and
 * failed reads all count as a miss. A pruning save must come after every clip to be kept has been
 * looked up or stored.
 */
#include <farmhash.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include "base/errors.h"
#include "base/file_io.h"
#include "base/json_parse.h"
#include "clipart/clips/clips_steps.h"
#include "clipart/library/library.h"
#include "clipart/library/library_steps.h"

namespace torlen {

namespace {

// First line of a preview entry. parseClipPreview compares the whole line, so a changed text makes
// it refuse the entries already on disk.
constexpr std::string_view kPreviewMagic = "CLIPPREV 1";
// The index of the largest library a scan lists, with room to spare.
constexpr std::int64_t kMaxIndexBytes = std::int64_t{1} << 30;
// Parser limits for the index text: 2^23 is 8,388,608 members and 2^28 is 268,435,456 values.
constexpr std::int64_t kMaxIndexMembers = std::int64_t{1} << 23;
constexpr std::int64_t kMaxIndexValues = std::int64_t{1} << 28;

// The lock guards every other field. The table mirrors the index.json of one folder at a time, and
// an empty folder name means that nothing is loaded.
struct ClipIndex {
  std::mutex lock;
  std::string folder;
  std::unordered_map<std::string, ClipIndexEntry> table;
  // Paths looked up or stored since the index was loaded or last pruned. A prune drops table
  // entries that are not in here.
  std::unordered_set<std::string> seen;
  // Set when the table holds changes that index.json does not have yet.
  bool dirty = false;
};

ClipIndex& theIndex() {
  static ClipIndex index;
  return index;
}

// An empty folder would give "/name" at the file system's root, so the index and preview functions
// below return early for one.
std::string cacheFilePath(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// The JSON library counts unsigned numbers as integers too, so the two are told apart before the
// cast. An unsigned value above INT64_MAX gives 0 instead of wrapping to a negative one, and so
// does a fraction or a non-number.
template <typename Json>
std::int64_t integerOr0(const Json& node) {
  if (node.is_number_integer() && !node.is_number_unsigned())
    return node.template get<std::int64_t>();
  if (node.is_number_unsigned() &&
      node.template get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
    return static_cast<std::int64_t>(node.template get<std::uint64_t>());
  return 0;
}

template <typename Json>
double numberOrZero(const Json& node) {
  return node.is_number() ? node.template get<double>() : 0;
}

// An array of exactly two elements, else nothing.
template <typename Json>
const Json* pairAt(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_array() || it->size() != 2) return nullptr;
  return &*it;
}

// A missing or malformed pair reads as (0, 0). As a clip's stamp that never matches a lookup, as
// lookups with stamp 0 are turned away; as a side stamp it equals that of a clip whose side file
// has no known stamp.
template <typename Json>
FileStamp stampAt(const Json& object, const char* key) {
  const Json* pair = pairAt(object, key);
  if (!pair) return {};
  return {integerOr0((*pair)[0]), integerOr0((*pair)[1])};
}

nlohmann::ordered_json stampJson(FileStamp stamp) {
  return nlohmann::ordered_json::array({stamp.stamp, stamp.size});
}

// True just for the values integerOr0 returns unchanged, which lets strict readers tell a real 0
// from its fallback.
template <typename Json>
bool isInteger(const Json& node) {
  return node.is_number_integer() &&
         (!node.is_number_unsigned() ||
          node.template get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX));
}

// Loads the index of the folder once; any fault leaves it empty. The lock is held.
void loadClipIndex(ClipIndex& index, const std::string& folder) {
  // Switching to another folder drops the table along with changes not saved yet, so save the old
  // folder first.
  if (folder == index.folder) return;
  // Set before the file is read, so a missing or damaged index is not tried again on every call.
  index.folder = folder;
  index.table.clear();
  index.seen.clear();
  index.dirty = false;
  const std::string path = cacheFilePath(folder, "index.json");
  if (!std::filesystem::exists(path)) return;
  try {
    const Bytes data = readLibraryFile(path, kMaxIndexBytes);
    for (auto& [key, entry] :
         parseClipIndex(std::string_view(reinterpret_cast<const char*>(data.data()), data.size())))
      index.table.insert_or_assign(std::move(key), std::move(entry));
  } catch (const std::exception&) {
    // Drops the entries inserted before the fault, so the table is never half loaded.
    index.table.clear();
  }
}

// Narrows to a 32-bit float and writes the low byte first on any machine: 1.0 has the bits
// 0x3F800000 and becomes 00 00 80 3F. getFloat must mirror this order.
void putFloat(Bytes& out, double value) {
  const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(value));
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

double getFloat(const std::uint8_t* at) {
  std::uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(at[i]) << (8 * i);
  return static_cast<double>(std::bit_cast<float>(bits));
}

}  // namespace

std::string clipCacheDir(const std::string& base) { return cacheFilePath(base, "clipart"); }

namespace {

// The index, a preview entry, or either of them half written.
bool isCacheEntryName(std::string_view name) {
  // Strips the suffix of a half-written file first, so "0a.prev.tmp" is judged as "0a.prev". The
  // size test below refuses a bare ".prev".
  if (name.ends_with(".tmp")) name.remove_suffix(4);
  return name == "index.json" || (name.size() > 5 && name.ends_with(".prev"));
}

// Anything at that path, a dangling link too; a path that cannot be looked at counts as taken.
bool entryPresent(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() !=
         std::filesystem::file_type::not_found;
}

}  // namespace

// Moves the cache entries of one folder to another and leaves everything else where it is. Errors
// are not reported.
void moveOldClipCache(const std::string& from, const std::string& to) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (from.empty() || to.empty() || fs::path(from) == fs::path(to)) return;
  // symlink_status does not follow links, so a link to a folder is left alone.
  if (!fs::is_directory(fs::symlink_status(from, error))) return;
  std::vector<std::string> entries;
  bool foreign = false;
  for (fs::directory_iterator it(from, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // A link or a folder with a cache entry's name counts as foreign too.
    if (isCacheEntryName(name) && it->symlink_status(error).type() == fs::file_type::regular)
      entries.push_back(name);
    else
      foreign = true;
  }
  // A listing that broke off could have missed foreign files, so nothing is moved after one.
  if (error) return;
  // Just the parent is made here: creating the target itself would rule out the one-step rename
  // below.
  fs::create_directories(fs::path(to).parent_path(), error);
  // A folder of nothing but the cache moves in one step when the new one does not exist yet.
  if (!foreign && !entryPresent(to)) {
    fs::rename(from, to, error);
    if (!error) return;
  }
  fs::create_directories(to, error);
  for (const std::string& name : entries) {
    const fs::path source = fs::path(from) / name;
    const fs::path target = fs::path(to) / name;
    bool moved = false;
    if (!entryPresent(target)) {
      fs::rename(source, target, error);
      moved = !error;
    }
    // An entry already in the new folder wins, and the old copy is deleted. A file whose rename
    // failed is deleted too; its content can be read from the clip again.
    if (!moved) fs::remove(source, error);
  }
  // Removes the folder only if it is empty by now, as fs::remove does not delete a folder with
  // content.
  if (!foreign) fs::remove(from, error);
}

namespace {

// Reads leniently: a member that is missing or of the wrong type keeps its default, and a node
// that is no object gives a default ClipInfo. It is a template because the index is parsed into
// sorted JSON while clipInfoFromJson takes the ordered kind.
template <typename Json>
ClipInfo infoFromJson(const Json& entry) {
  ClipInfo info;
  if (!entry.is_object()) return info;
  auto text = [&](const char* key) {
    const auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? it->template get<std::string>() : std::string();
  };
  auto flag = [&](const char* key) {
    const auto it = entry.find(key);
    return it != entry.end() && it->is_boolean() && it->template get<bool>();
  };
  info.name = text("name");
  info.description = text("description");
  if (const auto it = entry.find("tags"); it != entry.end() && it->is_array()) {
    // A tag that is not a string becomes an empty one, so the number of tags stays the same.
    for (const auto& tag : *it)
      info.tags.push_back(tag.is_string() ? tag.template get<std::string>() : "");
  }
  if (const auto it = entry.find("kind"); it != entry.end()) {
    const std::int64_t kind = integerOr0(*it);
    // The range is checked on the 64-bit value before the cast: 257 would otherwise wrap to 1 and
    // pass for ckComponent.
    info.kind = kind >= 0 && kind <= 3 ? static_cast<ClipKind>(kind) : ckVectors;
  }
  info.twoSided = flag("twoSided");
  if (const Json* size = pairAt(entry, "size")) {
    info.width = numberOrZero((*size)[0]);
    info.height = numberOrZero((*size)[1]);
  }
  info.broken = flag("broken");
  info.error = text("error");
  return info;
}

}  // namespace

ClipInfo clipInfoFromJson(const nlohmann::ordered_json& entry) { return infoFromJson(entry); }

// Writes the name and kind in every case and the other members only when they differ from the
// defaults, which infoFromJson puts back on reading. A new field needs a line in both.
nlohmann::ordered_json clipInfoToJson(const ClipInfo& info) {
  nlohmann::ordered_json entry = nlohmann::ordered_json::object();
  entry["name"] = info.name;
  entry["kind"] = static_cast<int>(info.kind);
  if (!info.description.empty()) entry["description"] = info.description;
  if (!info.tags.empty()) entry["tags"] = info.tags;
  if (info.twoSided) entry["twoSided"] = true;
  if (info.width != 0 || info.height != 0)
    entry["size"] = nlohmann::ordered_json::array({info.width, info.height});
  if (info.broken) entry["broken"] = true;
  if (!info.error.empty()) entry["error"] = info.error;
  return entry;
}

// A fault in the text, the version or the "files" object yields no entries at all, while a
// malformed single entry only gets defaults and zero stamps, which no lookup accepts.
std::vector<std::pair<std::string, ClipIndexEntry>> parseClipIndex(std::string_view text) {
  std::vector<std::pair<std::string, ClipIndexEntry>> entries;
  try {
    JsonLimits limits;
    limits.maxMembers = kMaxIndexMembers;
    limits.maxValues = kMaxIndexValues;
    const nlohmann::json root = parseJsonSorted(text, limits);
    if (!root.is_object()) return {};
    const auto version = root.find("version");
    if (version == root.end() || !isInteger(*version) || integerOr0(*version) != 1) return {};
    const auto files = root.find("files");
    if (files == root.end() || !files->is_object()) return {};
    entries.reserve(files->size());
    for (const auto& [path, node] : files->items()) {
      ClipIndexEntry entry;
      entry.info = infoFromJson(node);
      if (node.is_object()) {
        entry.stamp = stampAt(node, "stamp");
        entry.side = stampAt(node, "side");
      }
      entries.emplace_back(path, std::move(entry));
    }
  } catch (const std::exception&) {
    return {};
  }
  return entries;
}

// Forgets the table, including unsaved changes. With the folder name empty, the next call that
// needs the index loads it from disk again.
void resetClipIndex() {
  ClipIndex& index = theIndex();
  std::lock_guard hold(index.lock);
  index.folder.clear();
  index.table.clear();
  index.seen.clear();
  index.dirty = false;
}

// A hit needs equal stamps for both the clip and its side file, so editing only the side file's
// description also forces a new read. info is written on a hit alone.
bool lookupClipIndex(const std::string& folder, const std::string& path, FileStamp stamp,
                     FileStamp side, ClipInfo& info) {
  if (folder.empty()) return false;
  ClipIndex& index = theIndex();
  try {
    std::lock_guard hold(index.lock);
    loadClipIndex(index, folder);
    // Marked before the entry is judged, so a path that misses is still protected from the next
    // prune.
    index.seen.insert(path);
    const auto it = index.table.find(path);
    if (it == index.table.end() || stamp.stamp == 0) return false;
    if (!(it->second.stamp == stamp) || !(it->second.side == side)) return false;
    info = it->second.info;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Changes the table in memory only; saveClipIndex writes it out. A clip with stamp 0 is not
// stored, as a change to it could not be noticed.
void storeClipIndex(const std::string& folder, const std::string& path, FileStamp stamp,
                    FileStamp side, const ClipInfo& info) {
  if (folder.empty() || stamp.stamp == 0) return;
  ClipIndex& index = theIndex();
  try {
    std::lock_guard hold(index.lock);
    loadClipIndex(index, folder);
    index.table.insert_or_assign(path, ClipIndexEntry{stamp, side, info});
    index.seen.insert(path);
    index.dirty = true;
  } catch (const std::exception&) {}
}

void saveClipIndex(const std::string& folder, bool prune) {
  if (folder.empty()) return;
  ClipIndex& index = theIndex();
  std::vector<std::string> removed;
  try {
    // Held until the file is written, so two saves cannot overlap and no store slips in between
    // the text and the clearing of dirty.
    std::lock_guard hold(index.lock);
    loadClipIndex(index, folder);
    if (prune) {
      for (auto it = index.table.begin(); it != index.table.end();) {
        if (index.seen.count(it->first) != 0) {
          ++it;
          continue;
        }
        // Copied before the erase, which destroys the key. The list is needed after the lock is
        // released, to delete the previews.
        removed.push_back(it->first);
        it = index.table.erase(it);
      }
      if (!removed.empty()) index.dirty = true;
      // Starts a new round: the next prune counts only paths looked up or stored from here on.
      index.seen.clear();
    }
    if (index.dirty) {
      // Written member by member: an ordered object looks each new key up among the ones
      // before it, and the table's keys are unique and sorted already.
      constexpr auto replace = nlohmann::ordered_json::error_handler_t::replace;
      // One entry gives, for example,
      // {"version":1,"files":{"/c/a.svg":{"name":"a","kind":0,"stamp":[5,9]}}}.
      std::string text = "{\"version\":1,\"files\":{";
      bool first = true;
      for (const auto& [path, entry] : index.table) {
        nlohmann::ordered_json node = clipInfoToJson(entry.info);
        node["stamp"] = stampJson(entry.stamp);
        // Left out when unknown, since stampAt reads a missing pair as (0, 0) again.
        if (entry.side.stamp != 0) node["side"] = stampJson(entry.side);
        if (!first) text += ',';
        first = false;
        // File names may hold bytes that are not UTF-8, for which a strict dump would raise and
        // lose the whole save. With replacement such a path no longer matches after a reload, and
        // its clip is simply read again.
        text += nlohmann::ordered_json(path).dump(-1, ' ', false, replace);
        text += ':';
        text += node.dump(-1, ' ', false, replace);
      }
      text += "}}";
      std::error_code ignored;
      std::filesystem::create_directories(folder, ignored);
      writeFileAtomic(cacheFilePath(folder, "index.json"), text, false);
      // Reached only if the write did not raise; otherwise dirty stays set and the next save tries
      // again.
      index.dirty = false;
    }
  } catch (const std::exception&) {}
  for (const std::string& path : removed) {
    ::remove(cacheFilePath(folder, previewFileName(path)).c_str());
  }
}

// Sixteen hex digits, ".prev" and the final zero take 22 of the 24 bytes. Two paths could share a
// fingerprint, so the entry also records its path and parseClipPreview compares it.
std::string previewFileName(const std::string& path) {
  char name[24];
  std::snprintf(name, sizeof name, "%016llx.prev",
                static_cast<unsigned long long>(util::Fingerprint64(path.data(), path.size())));
  return name;
}

// Layout: the magic line, one line of JSON, the PNG bytes, then the ring points as pairs of 4-byte
// floats. With 100 PNG bytes and rings of 3 and 2 points, 100 + 5 * 8 = 140 bytes follow the JSON
// line.
Bytes clipPreviewBytes(const std::string& path, FileStamp stamp, const ClipPreview& preview) {
  nlohmann::ordered_json line = nlohmann::ordered_json::object();
  line["path"] = path;
  line["stamp"] = stampJson(stamp);
  line["size"] = nlohmann::ordered_json::array({preview.width, preview.height});
  line["png"] = preview.png.size();
  nlohmann::ordered_json counts = nlohmann::ordered_json::array();
  for (const Polyline& ring : preview.rings) counts.push_back(ring.size());
  line["rings"] = std::move(counts);
  if (preview.broken) line["broken"] = true;
  if (!preview.error.empty()) line["error"] = preview.error;
  // An indent of -1 keeps the JSON on one line, and line breaks inside strings are escaped, so the
  // next newline byte is the end of the header.
  const std::string text =
      line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  Bytes out(kPreviewMagic.begin(), kPreviewMagic.end());
  out.push_back('\n');
  out.insert(out.end(), text.begin(), text.end());
  out.push_back('\n');
  out.insert(out.end(), preview.png.begin(), preview.png.end());
  for (const Polyline& ring : preview.rings) {
    for (const Vec2& p : ring) {
      putFloat(out, p.x);
      putFloat(out, p.y);
    }
  }
  return out;
}

// Accepts an entry only if its path and stamp are the ones asked for and its lengths account for
// every byte. preview is left untouched when the result is false.
bool parseClipPreview(std::span<const std::uint8_t> data, const std::string& path, FileStamp stamp,
                      ClipPreview& preview) {
  if (static_cast<std::int64_t>(data.size()) > kMaxPreviewEntryBytes) return false;
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  const auto first = text.find('\n');
  if (first == std::string_view::npos || text.substr(0, first) != kPreviewMagic) return false;
  const auto second = text.find('\n', first + 1);
  if (second == std::string_view::npos) return false;
  if (static_cast<std::int64_t>(second - first - 1) > kMaxPreviewLineBytes) return false;
  try {
    const nlohmann::ordered_json line = parseJson(text.substr(first + 1, second - first - 1));
    if (!line.is_object()) return false;
    const auto pathNode = line.find("path");
    if (pathNode == line.end() || !pathNode->is_string() ||
        pathNode->get_ref<const std::string&>() != path)
      return false;
    const nlohmann::ordered_json* stampNode = pairAt(line, "stamp");
    if (!stampNode || !isInteger((*stampNode)[0]) || !isInteger((*stampNode)[1])) return false;
    if (!(FileStamp{integerOr0((*stampNode)[0]), integerOr0((*stampNode)[1])} == stamp))
      return false;
    // Bytes after the second newline, to be shared between the PNG and the points.
    const std::size_t left = data.size() - second - 1;
    const auto pngNode = line.find("png");
    if (pngNode == line.end() || !isInteger(*pngNode)) return false;
    const std::int64_t pngLength = integerOr0(*pngNode);
    if (pngLength < 0 || static_cast<std::uint64_t>(pngLength) > left) return false;
    // Each count is at most what the bytes left can hold, so the sum stays within left.
    std::vector<std::size_t> counts;
    std::size_t ringBytes = 0;
    const std::size_t pointRoom = left - static_cast<std::size_t>(pngLength);
    if (const auto rings = line.find("rings"); rings != line.end() && rings->is_array()) {
      for (const auto& count : *rings) {
        if (!isInteger(count)) return false;
        const std::int64_t n = integerOr0(count);
        // Dividing the room left avoids a product that could overflow. With 40 bytes of room and
        // counts 3 and 2: 3 is within 40 / 8 = 5, then 2 is within (40 - 24) / 8 = 2.
        if (n < 0 || static_cast<std::uint64_t>(n) > (pointRoom - ringBytes) / 8) return false;
        ringBytes += static_cast<std::size_t>(n) * 8;
        counts.push_back(static_cast<std::size_t>(n));
      }
    }
    // Refuses a cut-off entry as well as one with extra bytes at its end.
    if (ringBytes != pointRoom) return false;
    ClipPreview out;
    if (const nlohmann::ordered_json* size = pairAt(line, "size");
        size && (*size)[0].is_number() && (*size)[1].is_number()) {
      out.width = (*size)[0].get<double>();
      out.height = (*size)[1].get<double>();
    }
    if (const auto it = line.find("broken"); it != line.end() && it->is_boolean())
      out.broken = it->get<bool>();
    if (const auto it = line.find("error"); it != line.end() && it->is_string())
      out.error = it->get<std::string>();
    // The copies below need no bounds checks, because the lengths were matched against the data
    // above.
    const std::uint8_t* at = data.data() + second + 1;
    out.png.assign(at, at + pngLength);
    at += pngLength;
    for (const std::size_t n : counts) {
      Polyline ring(n);
      for (Vec2& p : ring) {
        p = Vec2{getFloat(at), getFloat(at + 4)};
        at += 8;
      }
      out.rings.push_back(std::move(ring));
    }
    preview = std::move(out);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// A missing, oversized or outdated entry gives false, and the caller has to make the preview anew.
bool readClipPreview(const std::string& folder, const std::string& path, FileStamp stamp,
                     ClipPreview& preview) {
  if (folder.empty() || stamp.stamp == 0) return false;
  try {
    const Bytes data =
        readLibraryFile(cacheFilePath(folder, previewFileName(path)), kMaxPreviewEntryBytes);
    return parseClipPreview(data, path, stamp, preview);
  } catch (const std::exception&) {
    return false;
  }
}

// A failed write is ignored: the cost is that a later readClipPreview finds no current entry.
void writeClipPreview(const std::string& folder, const std::string& path, FileStamp stamp,
                      const ClipPreview& preview) {
  if (folder.empty() || stamp.stamp == 0) return;
  try {
    const Bytes data = clipPreviewBytes(path, stamp, preview);
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    writeFileAtomic(cacheFilePath(folder, previewFileName(path)), data, false);
  } catch (const std::exception&) {}
}

// Returns null only when an exception gets this far; a clip that cannot be used still gives an
// item, marked broken.
ClipItemRef clipItemFor(const std::string& path, bool user, const std::string& cacheFolder) {
  try {
    // Stamped before the clip is read: if the file changes during the read, the stored stamp is
    // the older one and the next lookup misses.
    const FileStamp stamp = fileStamp(path);
    const FileStamp side = sideStamp(path);
    ClipInfo info;
    if (!lookupClipIndex(cacheFolder, path, stamp, side, info)) {
      info = readClipInfo(path);
      // Broken results are not stored, so such a file is tried again each time.
      if (!info.broken) storeClipIndex(cacheFolder, path, stamp, side, info);
    }
    return newClipItem(path, user, stamp, info);
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace torlen
