#pragma once
// Clip files (.torlenclip), the items of a clip-art library and their pictures.
// Readers here never raise: a file that cannot be used becomes a broken item
// with a one-line reason.
#include <atomic>
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "base/bytes.h"
#include "document/document.h"
#include "geometry/core/vec.h"
#include "geometry/path/path_types.h"
#include "gpu/gpu_objects.h"
#include "imaging/image.h"
#include "relief/relief.h"

namespace torlen {

enum ClipKind : std::uint8_t { ckVectors = 0, ckComponent = 1, ckBitmap = 2, ckModel = 3 };

// "Vectors", "3D component", "Bitmap", "3D model"; empty for any other value.
std::string_view clipKindName(std::uint8_t kind);

// The lower-case extensions the library lists as clip files.
std::span<const std::string_view> clipFileExtensions();
bool isClipFileName(std::string_view name);

// Last-write time in nanoseconds since 1970 and length in bytes; (0, 0) when
// unknown. A stamp of 0 is never cached.
struct FileStamp {
  std::int64_t stamp = 0;
  std::int64_t size = 0;
  bool operator==(const FileStamp&) const = default;
};

struct ClipInfo {
  std::string name;
  std::string description;
  std::vector<std::string> tags;
  ClipKind kind = ckVectors;
  bool twoSided = false;
  double width = 0;
  double height = 0;
  bool broken = false;
  std::string error;
};

struct ClipItem {
  std::string path;
  std::string name;
  std::string description;
  std::vector<std::string> tags;
  ClipKind kind = ckVectors;
  bool user = false;
  bool loaded = false;
  bool broken = false;
  std::string error;
  std::vector<DocObjectPtr> objects;
  Rect bounds;
  std::vector<Polyline> rings;
  Bytes png;
  GpuTexture texture;
  std::int64_t textureStamp = 0;
  std::shared_ptr<const nlohmann::ordered_json> component;
  bool twoSided = false;
  double width = 0;
  double height = 0;
  FileStamp stamp;
  std::uint8_t previewState = 0;
};
using ClipItemRef = std::shared_ptr<ClipItem>;

// The most a .torlenclip file may hold (512 MiB).
inline constexpr std::int64_t kMaxClipFileBytes = std::int64_t{512} << 20;
// The most of a side file that is read (64 KiB).
inline constexpr std::int64_t kMaxSidecarBytes = std::int64_t{64} << 10;

// FileFormatError "it is not a Torlen clip file", or "it was saved by a newer
// version of Torlen (clip format <n>; this version reads up to 2)".
void checkClip(const nlohmann::ordered_json& value);

// A grey picture of the component lit from the upper left, its footprint as
// the opacity: size x size RGBA.
Image renderComponentPreview(const Component& component, int size);
// The image scaled by nearest pixel into a transparent size x size RGBA
// square; null for a null or empty image.
ImagePtr fitImageSquare(const ImagePtr& image, int size);
// The paths' outline mapped into the unit square, at most a little over
// 20,000 points; none for an empty box.
std::vector<Polyline> previewRings(std::span<const Path> paths, const Rect& box);

// A clip object's first keys: the format, version 1, the kind ("vectors" or
// "component"), the name, description and tags.
nlohmann::ordered_json clipHeaderJson(std::string_view kind, const std::string& name,
                                      const std::string& description,
                                      const std::vector<std::string>& tags);
// The clip object of a vector clip made from copies of the objects, centred
// on the origin, and its 256-pixel picture as PNG bytes.
std::pair<nlohmann::ordered_json, Bytes> clipJsonForVectors(std::span<const DocObjectPtr> objects,
                                                            const std::string& name,
                                                            const std::string& description,
                                                            const std::vector<std::string>& tags);

struct ClipComponentSettings {
  std::string name;
  bool bake = false;  // set when every side saved has a current transformed appearance
};
// The component as a clip stores it: at cell (0, 0), its grid's origin (0, 0)
// for one side, else keeping the front and back in their relation in the job.
ComponentRef prepareClipComponent(const Component& component, bool twoSided,
                                  const ClipComponentSettings& settings);

std::string clipDisplayName(std::string_view path);
std::vector<std::string> parseTags(std::string_view text);
// Fills description and tags from the first 64 KiB of the side file.
void readClipSidecar(const std::string& sidePath, std::string& description,
                     std::vector<std::string>& tags);
FileStamp fileStamp(const std::string& path);
std::string sidecarPath(const std::string& path);
FileStamp sideStamp(const std::string& path);

ClipInfo readClipInfo(const std::string& path);
// The objects of an SVG, DXF or LightBurn file (ext lower case, with its dot), read through one
// bounded open and named after name where the file names none; none for another extension.
std::vector<DocObjectPtr> vectorsFromFile(const std::string& path, std::string_view ext,
                                          const std::string& name);

// One reading job of a library scan: results[i] is the info of paths[i]. The scan sizes results
// to paths, and any number of threads run clipInfoReader over the job at once.
struct ClipReadingJob {
  std::vector<std::string> paths;
  std::vector<ClipInfo> results;
  std::atomic<std::size_t> next{0};
  std::atomic<std::int64_t> done{0};  // read by the scan's progress text
};
// Reads the job's paths, taking the next unread one each time, until none is left.
void clipInfoReader(ClipReadingJob& job);
ClipItemRef newClipItem(const std::string& path, bool user, FileStamp stamp, const ClipInfo& info);
void loadClipItem(ClipItem& item);
// The bytes of a clip file for the item: a .torlenclip file as it is, a vector
// file packed as a clip; none for anything else or a file that cannot be read.
Bytes clipFileBytes(ClipItem& item);
struct PackableClips {
  std::vector<Bytes> files;
  std::vector<ClipItemRef> skipped;
};
PackableClips packableClipFiles(std::span<const ClipItemRef> items);

}  // namespace torlen
