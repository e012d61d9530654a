/*
 * Turns files in a clip library into items that can be listed, previewed and packed. Work runs in
 * two stages: readClipInfo gathers the cheap details, which clipInfoReader can do from several
 * threads and newClipItem copies into an item, and loadClipItem later reads the content once and
 * fills in objects, picture and size. The low-level readers and checkClip throw, while those two
 * stages catch the error and record it as broken plus a message. In the other direction,
 * clipJsonForVectors and prepareClipComponent ready drawn objects and reliefs for saving, and
 * packableClipFiles collects finished clip bytes.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include "base/date_text.h"
#include "base/errors.h"
#include "base/json_parse.h"
#include "clipart/clips/clips.h"
#include "clipart/clips/clips_steps.h"
#include "commands/files/files.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/object_transform.h"
#include "document/projectjson/object_json.h"
#include "document/torlenfile.h"
#include "geometry/core/affine.h"
#include "imaging/image_sniff.h"
#include "imaging/png/png.h"
#include "relief/edit/edit.h"
#include "relief/grid_ops.h"
#include "vectorio/dxf/dxf.h"
#include "vectorio/pictures/pictures.h"
#include "vectorio/svg/svg.h"

namespace torlen {

namespace {

// Entries must be lower case and start with the dot, because they are compared with the result of
// extensionOf.
constexpr std::string_view kExtensions[] = {".svg",  ".dxf", ".lbrn2", ".png",       ".jpg",
                                            ".jpeg", ".gif", ".tif",   ".tiff",      ".webp",
                                            ".bmp",  ".stl", ".obj",   ".torlenclip"};
// Decides both the bitmap kind in readClipInfo and the decoding branch in loadClipItem, so the two
// agree on what an image is. An entry added here also belongs in kExtensions, or isClipFileName
// will not accept the file.
constexpr std::string_view kImageExtensions[] = {".png",  ".bmp", ".tif",  ".tiff",
                                                 ".webp", ".jpg", ".jpeg", ".gif"};

// Files above this size are read one at a time across every reader of the library.
constexpr std::int64_t kLargeFileBytes = std::int64_t{64} << 20;
// The most bytes of an image file the library decodes for a preview.
constexpr std::int64_t kMaxImageFileBytes = std::int64_t{512} << 20;
constexpr int kImagePreviewSize = 160;

// No extent on an axis: the union of nothing.
bool emptyBox(const Rect& r) { return !(r.maxX >= r.minX) || !(r.maxY >= r.minY); }

// A function-local static is built once, on first use, even when several threads arrive together,
// and every caller gets the same mutex.
std::mutex& largeReadGate() {
  static std::mutex gate;
  return gate;
}

// Changes A to Z and nothing else, so the result does not depend on the locale and the bytes of
// UTF-8 names pass through unchanged.
std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The last part of a path.
std::string_view baseName(std::string_view path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The extension of the last part of a path, lower-cased, with its dot; empty for none.
std::string extensionOf(std::string_view path) {
  const std::string_view name = baseName(path);
  const auto dot = name.find_last_of('.');
  // A leading dot marks a hidden file, not an extension: ".svg" alone has none, while "a.b.SVG"
  // gives ".svg".
  if (dot == std::string_view::npos || dot == 0) return {};
  return lowerAscii(name.substr(dot));
}

bool isImageExtension(std::string_view ext) {
  return std::find(std::begin(kImageExtensions), std::end(kImageExtensions), ext) !=
         std::end(kImageExtensions);
}

// The result is a view into the caller's text and must not outlive it.
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kBlank = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlank);
  return text.substr(first, last - first + 1);
}

// Owns the descriptor and closes it on every way out, exceptions included. Copying is disabled
// because two owners would close the same number twice.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Rounds up, so a file one byte over a 512 MiB limit is reported as 513 MiB and not as equal to
// the limit.
std::string mebibytes(std::int64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20); }

// Reads up to limit bytes from fd; the file's size is only a guide.
Bytes readUpTo(int fd, std::int64_t size, std::int64_t limit, const std::string& path) {
  Bytes data;
  data.reserve(static_cast<std::size_t>(std::min(size, limit)));
  std::uint8_t buffer[1 << 16];
  // The limit is tested against the bytes really read, so a file that grows meanwhile cannot push
  // the result past it, and one that shrinks simply ends early.
  while (static_cast<std::int64_t>(data.size()) < limit) {
    const auto want = static_cast<std::size_t>(
        std::min<std::int64_t>(sizeof buffer, limit - static_cast<std::int64_t>(data.size())));
    const ssize_t got = ::read(fd, buffer, want);
    if (got < 0) {
      // A signal may interrupt the read before any byte arrives; that is no failure, so the same
      // read is tried again.
      if (errno == EINTR) continue;
      throw IOError("cannot read: " + path + ": " + std::strerror(errno));
    }
    if (got == 0) break;
    data.insert(data.end(), buffer, buffer + got);
  }
  return data;
}

// Opens a library file without blocking and refuses anything but a regular file.
int openRegular(const std::string& path, struct stat& info) {
  // Without O_NONBLOCK, opening a named pipe for reading would wait until some writer appeared.
  // With it the open returns at once and the type check below turns the pipe away.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw IOError("cannot open: " + path + ": " + std::strerror(errno));
  // The check uses the open descriptor, not the path, so it describes the very file that will be
  // read. No OpenFile owns the descriptor yet, hence the explicit close before the throw.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw FileFormatError("it is not a regular file");
  }
  return fd;
}

double numberOr0(const nlohmann::ordered_json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_number() ? it->get<double>() : 0;
}

// Pass null for thumbnail when the picture is not wanted. Otherwise it is moved out before the
// JSON is parsed, so it is already set if the parsing throws.
nlohmann::ordered_json parseClipJson(std::span<const std::uint8_t> data, Bytes* thumbnail) {
  TorlenParts parts = unpackTorlen(data, "clip");
  if (thumbnail) *thumbnail = std::move(parts.thumbnail);
  return parseJson(parts.json);
}

// Centres the objects on the origin and fills the item's outline from them.
void placeObjects(ClipItem& item) {
  Rect bounds;
  for (const DocObjectPtr& object : item.objects)
    bounds = unionRects(bounds, objectBounds(*object));
  if (!emptyBox(bounds)) {
    // A box from 10 to 30 across and 0 to 10 up gives a move of (-20, -5), which leaves it at -10
    // to 10 and -5 to 5.
    const Affine2 move =
        translateAffine(Vec2{-(bounds.minX + bounds.maxX) / 2, -(bounds.minY + bounds.maxY) / 2});
    // The box is measured again from the moved objects, so the size and the outline below rest on
    // what the objects now report.
    Rect moved;
    for (const DocObjectPtr& object : item.objects) {
      transformObject(*object, move);
      moved = unionRects(moved, objectBounds(*object));
    }
    bounds = moved;
  }
  item.bounds = bounds;
  // A straight horizontal or vertical line has zero extent on one axis but is not empty; it keeps
  // its real length on the other.
  const bool empty = emptyBox(bounds);
  item.width = empty ? 0 : bounds.maxX - bounds.minX;
  item.height = empty ? 0 : bounds.maxY - bounds.minY;
  std::vector<Path> paths;
  for (const DocObjectPtr& object : item.objects) {
    for (Path& path : objectPaths(*object)) paths.push_back(std::move(path));
  }
  item.rings = previewRings(paths, bounds);
}

std::vector<DocObjectPtr> objectsOfShapes(const VectorImport& imported,
                                          const std::string& defaultName) {
  std::vector<DocObjectPtr> objects;
  for (const ImportedShape& shape : imported.shapes) {
    auto object = std::make_shared<DocObject>();
    object->path = shape.path;
    object->name = shape.name.empty() ? defaultName : shape.name;
    objects.push_back(std::move(object));
  }
  return objects;
}

}  // namespace

// An unknown kind gives an empty name, so callers can tell it from the four known ones.
std::string_view clipKindName(std::uint8_t kind) {
  switch (kind) {
    case ckVectors:
      return "Vectors";
    case ckComponent:
      return "3D component";
    case ckBitmap:
      return "Bitmap";
    case ckModel:
      return "3D model";
    default:
      return {};
  }
}

std::span<const std::string_view> clipFileExtensions() { return kExtensions; }

bool isClipFileName(std::string_view name) {
  const std::string ext = extensionOf(name);
  return std::find(std::begin(kExtensions), std::end(kExtensions), ext) != std::end(kExtensions);
}

// Throws when the value is not a readable clip and returns silently otherwise. A missing version,
// or one that is not an integer, is accepted.
void checkClip(const nlohmann::ordered_json& value) {
  if (!value.is_object()) throw FileFormatError("it is not a Torlen clip file");
  const auto format = value.find("format");
  if (format == value.end() || !format->is_string() ||
      format->get_ref<const std::string&>() != "torlenclip")
    throw FileFormatError("it is not a Torlen clip file");
  const auto version = value.find("version");
  if (version != value.end() && version->is_number_integer()) {
    // An unsigned number is compared in its own type, since one above the signed 64-bit range
    // would turn negative if read as signed and pass as an old version.
    const bool newer = version->is_number_unsigned() ? version->get<std::uint64_t>() > 2
                                                     : version->get<std::int64_t>() > 2;
    if (newer)
      throw FileFormatError("it was saved by a newer version of Torlen (clip format " +
                            version->dump() + "; this version reads up to 2)");
  }
}

// Cuts at the last dot only and then turns underscores and hyphens into spaces:
// "lib/red_oak-leaf.v2.svg" becomes "red oak leaf.v2".
std::string clipDisplayName(std::string_view path) {
  std::string name(baseName(path));
  const auto dot = name.find_last_of('.');
  if (dot != std::string::npos && dot != 0) name.resize(dot);
  std::replace(name.begin(), name.end(), '_', ' ');
  std::replace(name.begin(), name.end(), '-', ' ');
  return name;
}

// Splits at commas, trims each piece and drops blanks and repeats, keeping first-seen order: "oak,
// leaf,,oak" gives oak and leaf. The comparison is case-sensitive, so "Oak" and "oak" both stay.
std::vector<std::string> parseTags(std::string_view text) {
  std::vector<std::string> tags;
  std::size_t start = 0;
  // Equality is allowed so that empty text or a trailing comma yields one last empty piece; substr
  // accepts a start equal to the size.
  while (start <= text.size()) {
    const auto comma = text.find(',', start);
    const std::string_view piece =
        trimmed(text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
    if (!piece.empty() && std::find(tags.begin(), tags.end(), piece) == tags.end())
      tags.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return tags;
}

// Tags are appended to what the caller passes in. With no sidecar both outputs stay untouched; if
// the sidecar exists but cannot be read, the description is cleared and no error is raised.
void readClipSidecar(const std::string& sidePath, std::string& description,
                     std::vector<std::string>& tags) {
  struct stat info {};
  if (::stat(sidePath.c_str(), &info) != 0) return;
  std::string text;
  try {
    const int fd = openRegular(sidePath, info);
    OpenFile file(fd);
    // A sidecar longer than the limit is cut off there, not refused.
    const Bytes data = readUpTo(fd, info.st_size, kMaxSidecarBytes, sidePath);
    text.assign(data.begin(), data.end());
  } catch (const std::exception&) {
    description.clear();
    return;
  }
  // The lines are views into text, which must stay unchanged until the description has been built.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // The index runs one past the end so that the last line is closed even without a line break. CR,
  // LF and CR LF each count as one break.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(std::string_view(text).substr(start, i - start));
    if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  std::string body;
  bool first = true;
  for (std::string_view line : lines) {
    const std::string_view stripped = trimmed(line);
    // Lines such as "Tags: oak, leaf" are recognised in any letter case, feed the tag list and are
    // left out of the description. A line shorter than five characters is fine, as substr shortens
    // the count.
    if (lowerAscii(stripped.substr(0, 5)) == "tags:") {
      for (std::string& tag : parseTags(stripped.substr(5))) tags.push_back(std::move(tag));
      continue;
    }
    if (!first) body += '\n';
    body += line;
    first = false;
  }
  description = std::string(trimmed(body));
}

// Combines the modification time in nanoseconds with the size, so a change in either gives a
// different stamp. An empty path or a failed stat gives the default stamp.
FileStamp fileStamp(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return {};
  return {static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
          static_cast<std::int64_t>(info.st_size)};
}

// Replaces the extension: "lib/oak.svg" has a seven-character name with its dot at 3, so 11 - 7 +
// 3 characters are kept and the result is "lib/oak.txt". Files that differ only in extension
// therefore share one sidecar.
std::string sidecarPath(const std::string& path) {
  const std::string_view name = baseName(path);
  const auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return path + ".txt";
  return path.substr(0, path.size() - name.size() + dot) + ".txt";
}

// A .torlenclip file carries its description and tags inside itself, so no sidecar is looked up
// for it.
FileStamp sideStamp(const std::string& path) {
  if (extensionOf(path) == ".torlenclip") return {};
  return fileStamp(sidecarPath(path));
}

Bytes readLibraryFile(const std::string& path, std::int64_t maxBytes) {
  struct stat info {};
  const int fd = openRegular(path, info);
  OpenFile file(fd);
  const std::int64_t size = info.st_size;
  if (size > maxBytes)
    throw FileFormatError("it is too large for a clip (" + mebibytes(size) + " MiB; at most " +
                          mebibytes(maxBytes) + " MiB)");
  // Small files skip the gate and can be read in parallel. The limit passed on is one byte above
  // maxBytes, so a caller that checks the length, as clipInfoFromBytes does, notices a file that
  // grew after its size was taken.
  if (size <= kLargeFileBytes) return readUpTo(fd, size, maxBytes + 1, path);
  std::lock_guard hold(largeReadGate());
  return readUpTo(fd, size, maxBytes + 1, path);
}

// Does not pass on read errors: they mark the info as broken with a message. The name taken from
// the path is set first, so even a damaged clip has something to show, and fields read before the
// failure are kept.
ClipInfo clipInfoFromBytes(std::span<const std::uint8_t> data, const std::string& path) {
  ClipInfo info;
  info.name = clipDisplayName(path);
  try {
    if (static_cast<std::int64_t>(data.size()) > kMaxClipFileBytes)
      throw FileFormatError("it is too large for a clip (" +
                            mebibytes(static_cast<std::int64_t>(data.size())) +
                            " MiB; at most 512 MiB)");
    const nlohmann::ordered_json clip = parseClipJson(data, nullptr);
    checkClip(clip);
    if (const auto it = clip.find("name"); it != clip.end() && it->is_string())
      info.name = it->get<std::string>();
    if (const auto it = clip.find("description"); it != clip.end() && it->is_string())
      info.description = it->get<std::string>();
    if (const auto it = clip.find("tags"); it != clip.end() && it->is_array()) {
      // A tag that is not a string becomes an empty one, so the list keeps its length and order.
      for (const auto& tag : *it)
        info.tags.push_back(tag.is_string() ? tag.get<std::string>() : "");
    }
    const auto kind = clip.find("kind");
    // Anything but the exact text "component", including a missing kind, counts as vectors.
    info.kind = kind != clip.end() && kind->is_string() &&
                        kind->get_ref<const std::string&>() == "component"
                    ? ckComponent
                    : ckVectors;
    info.twoSided = clip.contains("backComponent");
    info.width = numberOr0(clip, "width");
    info.height = numberOr0(clip, "height");
  } catch (const std::exception& error) {
    info.broken = true;
    info.error = describeFileError(error);
  }
  return info;
}

// For formats other than .torlenclip the file itself is not opened: the kind comes from the
// extension and the texts from the sidecar. Damage in such a file shows up when loadClipItem reads
// it.
ClipInfo readClipInfo(const std::string& path) {
  const std::string ext = extensionOf(path);
  if (ext == ".torlenclip") {
    // The file is read before clipInfoFromBytes is entered, so its own handler does not cover an
    // open or size error; this one does.
    try {
      return clipInfoFromBytes(readLibraryFile(path, kMaxClipFileBytes), path);
    } catch (const std::exception& error) {
      ClipInfo info;
      info.name = clipDisplayName(path);
      info.broken = true;
      info.error = describeFileError(error);
      return info;
    }
  }
  ClipInfo info;
  info.name = clipDisplayName(path);
  info.kind = isImageExtension(ext)            ? ckBitmap
              : ext == ".stl" || ext == ".obj" ? ckModel
                                               : ckVectors;
  readClipSidecar(sidecarPath(path), info.description, info.tags);
  return info;
}

namespace {

// Atomic because readers on other threads may load it while it is being set.
std::atomic<ClipReadHook> clipReadHook{nullptr};

}  // namespace

void setClipReadHook(ClipReadHook hook) { clipReadHook = hook; }

// Several threads may run this on one job. Each fetch_add hands out a different index, so no two
// threads write the same result.
void clipInfoReader(ClipReadingJob& job) {
  for (;;) {
    const std::size_t i = job.next.fetch_add(1);
    // The results must be sized before the readers start, since nothing here grows them; an index
    // beyond either list ends the thread.
    if (i >= job.paths.size() || i >= job.results.size()) return;
    if (const ClipReadHook hook = clipReadHook.load()) hook();
    job.results[i] = readClipInfo(job.paths[i]);
    // Counted after the result is stored, so an item included in done has already been written.
    job.done.fetch_add(1);
  }
}

// Copies only what the listing knows. Objects, picture and outline stay empty until loadClipItem
// fills them.
ClipItemRef newClipItem(const std::string& path, bool user, FileStamp stamp, const ClipInfo& info) {
  auto item = std::make_shared<ClipItem>();
  item->path = path;
  item->name = info.name;
  item->description = info.description;
  item->tags = info.tags;
  item->kind = info.kind;
  item->user = user;
  item->broken = info.broken;
  item->error = info.error;
  item->twoSided = info.twoSided;
  item->width = info.width;
  item->height = info.height;
  item->stamp = stamp;
  return item;
}

// A component clip keeps its JSON node and the stored thumbnail for later use; any other clip has
// its objects built now and its thumbnail dropped. Throws on unreadable data, which loadClipItem
// catches.
void loadClipFromBytes(ClipItem& item, std::span<const std::uint8_t> data) {
  Bytes thumbnail;
  const nlohmann::ordered_json clip = parseClipJson(data, &thumbnail);
  checkClip(clip);
  const auto kind = clip.find("kind");
  if (kind != clip.end() && kind->is_string() &&
      kind->get_ref<const std::string&>() == "component") {
    if (const auto it = clip.find("component"); it != clip.end())
      item.component = std::make_shared<const nlohmann::ordered_json>(*it);
    item.png = std::move(thumbnail);
    return;
  }
  const auto objects = clip.find("objects");
  if (objects == clip.end() || !objects->is_array()) return;
  // One budget is handed to every object, so what it tracks carries over from one object to the
  // next.
  PictureBudget budget;
  for (const auto& node : *objects) item.objects.push_back(objectFromJson(node, &budget));
}

std::vector<DocObjectPtr> vectorsFromFile(const std::string& path, std::string_view ext,
                                          const std::string& name) {
  // Tested before reading, so a 3D model ends up with no objects and its file is not read here.
  if (ext != ".svg" && ext != ".dxf" && ext != ".lbrn2") return {};
  const Bytes data = readLibraryFile(path, kMaxClipFileBytes);
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  if (ext == ".svg") return objectsOfShapes(importSvg(text), name);
  if (ext == ".dxf") return objectsOfShapes(importDxf(text), name);
  return readVectorText(std::string(ext), text, name);
}

void loadClipItem(ClipItem& item) {
  if (item.loaded) return;
  // Set before the attempt, so a file that fails is not read again on each call; the item stays
  // broken with its message.
  item.loaded = true;
  try {
    const std::string ext = extensionOf(item.path);
    if (isImageExtension(ext)) {
      const ImagePtr image = decodeImage(readLibraryFile(item.path, kMaxImageFileBytes));
      if (const ImagePtr square = fitImageSquare(image, kImagePreviewSize))
        item.png = encodePng(*square, true);
      if (image) {
        item.width = static_cast<double>(image->width);
        item.height = static_cast<double>(image->height);
      }
    } else if (ext == ".torlenclip") {
      loadClipFromBytes(item, readLibraryFile(item.path, kMaxClipFileBytes));
    } else {
      item.objects = vectorsFromFile(item.path, ext, item.name);
    }
    // Component clips have no objects and so keep the width and height taken from their header.
    if (!item.objects.empty()) placeObjects(item);
  } catch (const std::exception& error) {
    item.broken = true;
    item.error = describeFileError(error);
  }
}

// The ordered JSON type writes keys in the order they are inserted here. The version must stay
// within what checkClip accepts.
nlohmann::ordered_json clipHeaderJson(std::string_view kind, const std::string& name,
                                      const std::string& description,
                                      const std::vector<std::string>& tags) {
  nlohmann::ordered_json clip = nlohmann::ordered_json::object();
  clip["format"] = "torlenclip";
  clip["version"] = 1;
  clip["kind"] = kind;
  clip["name"] = name;
  clip["description"] = description;
  clip["tags"] = tags;
  return clip;
}

std::pair<nlohmann::ordered_json, Bytes> clipJsonForVectors(std::span<const DocObjectPtr> objects,
                                                            const std::string& name,
                                                            const std::string& description,
                                                            const std::vector<std::string>& tags) {
  std::vector<DocObjectPtr> copies;
  Rect bounds;
  for (const DocObjectPtr& object : objects) {
    // The work is done on clones because the centring below moves objects in place, and the
    // caller's own must not shift.
    DocObjectPtr copy = cloneObject(*object);
    copy->selected = false;
    bounds = unionRects(bounds, objectBounds(*copy));
    copies.push_back(std::move(copy));
  }
  const bool empty = emptyBox(bounds);
  if (!empty) {
    const Affine2 move =
        translateAffine(Vec2{-(bounds.minX + bounds.maxX) / 2, -(bounds.minY + bounds.maxY) / 2});
    for (const DocObjectPtr& copy : copies) transformObject(*copy, move);
  }
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const DocObjectPtr& copy : copies) list.push_back(objectToJson(*copy));
  Bytes png = imageToPng(drawObjectsPicture(copies, 256));
  nlohmann::ordered_json clip = clipHeaderJson("vectors", name, description, tags);
  // The box was measured before the move, but shifting does not change its extent.
  clip["width"] = empty ? 0.0 : bounds.maxX - bounds.minX;
  clip["height"] = empty ? 0.0 : bounds.maxY - bounds.minY;
  clip["objects"] = std::move(list);
  clip["created"] = formatIsoDate(dateTimeNow());
  return {std::move(clip), std::move(png)};
}

// Returns a component for saving by one of two routes: a bake of its transformed appearance when
// the cache is valid, or a plain copy of its grid when it is not or when the bake yields nothing.
// Position, gap, part and children are then reset on both.
ComponentRef prepareClipComponent(const Component& component, bool twoSided,
                                  const ClipComponentSettings& settings) {
  ComponentRef out;
  if (componentCacheValid(component)) {
    // The bake of the transformed appearance, with the offset of its grid.
    const TransformedCopy baked = bakeComponentTransform(component, settings.bake);
    out = baked.component;
    if (out && out->field) {
      // Cropped to what it covers, as the component's size is measured: the clip's extent is
      // the size the user saw.
      out->field = std::make_shared<HeightGrid>(*out->field);
      out->field->ox = baked.x;
      out->field->oy = baked.y;
      cropToMask(*out);
      if (!twoSided) out->field->ox = out->field->oy = 0;
    }
  }
  if (!out) {
    out = cloneComponent(component);
    out->children.clear();
    // The link to a source whose appearance no longer matches the grid: the grid is the truth.
    out->src.reset();
    if (out->field) {
      // The grid is replaced by a copy of its own before cropping, so the component passed in
      // keeps its data.
      out->field = std::make_shared<HeightGrid>(*out->field);
      cropToMask(*out);
      const HeightGrid* source = component.field.get();
      if (twoSided && source) {
        const auto dx = static_cast<double>(out->cellX - component.cellX);
        const auto dy = static_cast<double>(out->cellY - component.cellY);
        // The crop moves cellX and cellY, and that shift gives the offset from the middle of the
        // source grid. With a source 100 cells wide, a cell of 0.5 and 10 columns cut at the left,
        // ox is (10 - 50) * 0.5 = -20.
        out->field->ox = (dx - static_cast<double>(source->w) / 2) * source->cell;
        out->field->oy = (dy - static_cast<double>(source->h) / 2) * source->cell;
      } else {
        out->field->ox = 0;
        out->field->oy = 0;
      }
    }
  }
  // These resets must follow the offset calculation above, which still needs the cell position
  // left by the crop.
  out->cellX = 0;
  out->cellY = 0;
  out->topGap = 0;
  out->part = 0;
  out->children.clear();
  out->name = settings.name;
  return out;
}

// Empty bytes mean the item cannot be packed, whether from its kind, a failed load or an error.
// For vector files it loads the item as a side effect.
Bytes clipFileBytes(ClipItem& item) {
  try {
    if (extensionOf(item.path) == ".torlenclip") {
      Bytes data = readLibraryFile(item.path, kMaxClipFileBytes);
      // The unpacked parts are discarded; the call is made because it throws on a damaged file.
      // The bytes returned are those of the file, unchanged.
      unpackTorlen(data, "clip");
      return data;
    }
    if (item.kind != ckVectors) return {};
    loadClipItem(item);
    if (item.broken || item.objects.empty()) return {};
    const auto [clip, png] =
        clipJsonForVectors(item.objects, item.name, item.description, item.tags);
    return packTorlenJson("clip", clip, png, {}, {});
  } catch (const std::exception&) {
    return {};
  }
}

// Each item lands in exactly one of the two lists, in input order. A null item goes to skipped, so
// that list can hold null entries.
PackableClips packableClipFiles(std::span<const ClipItemRef> items) {
  PackableClips out;
  for (const ClipItemRef& item : items) {
    Bytes data = item ? clipFileBytes(*item) : Bytes{};
    if (data.empty()) {
      out.skipped.push_back(item);
    } else {
      out.files.push_back(std::move(data));
    }
  }
  return out;
}

}  // namespace torlen
