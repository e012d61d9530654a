#pragma once
// Clip packs (.torlenclips): one file carrying up to 64 clip files, read and installed as a new
// folder of the library on the clip pack thread, and written from clips of the own library.
//
// A pack comes from anywhere: every name it brings passes safeFileName, the install writes
// only through the descriptor of the folder it made itself, and nothing it writes replaces an
// existing entry.
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include "base/bytes.h"
#include "imaging/image.h"

namespace torlen {

struct AppState;

// The most a pack file may hold (2,048 MiB), checked before anything is read.
inline constexpr std::int64_t kMaxClipPackBytes = std::int64_t{2048} << 20;
inline constexpr int kMaxPackClips = 64;
inline constexpr const char* kPackAboutName = "About this pack.txt";

// A pack read from its file; clips are views of data, so a pack is moved, never copied.
struct ClipPack {
  std::string name;
  std::string description;
  std::vector<std::string> tags;
  Bytes data;
  std::vector<std::span<const std::uint8_t>> clips;

  ClipPack() = default;
  ClipPack(ClipPack&&) = default;
  ClipPack& operator=(ClipPack&&) = default;
  ClipPack(const ClipPack&) = delete;
  ClipPack& operator=(const ClipPack&) = delete;
};

// FileFormatError "it is not a Torlen clip pack", "it was saved by a newer version of Torlen
// (clip pack format <n>; this version reads up to 1)", "the file is cut short (it may not have
// finished copying)", "the clip pack is too large (<n> MiB; Torlen reads packs of up to 2,048
// MiB)", "it is not a regular file"; the container's own errors pass through.
ClipPack readClipPack(const std::string& path);

// ASCII letters, digits, space, "-", "." and "_" kept, any other byte "_", trimmed, leading dots
// dropped (the name never makes a hidden file), at most 200 bytes; "clip" when nothing is left.
std::string safeFileName(std::string_view name);
// The folder joined with name, or with name and " 2", " 3"... while any entry of that path
// exists.
std::string uniqueFolderPath(const std::string& folder, const std::string& name);
// The folder joined with base and ext, numbered likewise while any entry of that path exists.
std::string uniqueFilePath(const std::string& folder, const std::string& base,
                           const std::string& ext);
// The About text: the trimmed description, then "Tags: a, b" when there are tags, each line
// ended by a line feed; empty when there is neither.
std::string packAboutText(std::string_view description, std::span<const std::string> tags);
// Writes the About file (atomically), or removes it when its text would be empty.
void writePackAbout(const std::string& path, std::string_view description,
                    std::span<const std::string> tags);

struct InstallResult {
  std::string folder;
  std::vector<std::string> files;
  bool stopped = false;  // stop was set: what this install wrote is removed again
};
using PackProgress =
    std::function<void(const std::string& packName, std::int64_t index, std::int64_t count)>;
// Installs the pack as a new folder of libraryFolder (made when missing). Errors of reading the
// pack come before anything is made; an error while writing leaves what was written. When stop
// becomes true the install ends after the clip being written and removes its own files.
InstallResult installClipPack(const std::string& packPath, const std::string& libraryFolder,
                              const PackProgress& progress,
                              const std::atomic<bool>* stop = nullptr);
InstallResult installClipPack(ClipPack pack, const std::string& libraryFolder,
                              const PackProgress& progress,
                              const std::atomic<bool>* stop = nullptr);

// ---- The clip pack thread ----

// Queues the pack for the clip pack thread; an empty destination is the user's clip-art
// folder. False, reported as "Can't add clip pack: <name>: the file is not there", for a
// missing file.
bool addClipPack(AppState& app, const std::string& path, const std::string& destination);
// Copies a file into the selected own folder (a pack is queued instead) and opens the clip
// editor on it. False with "Could not add the file: <reason>" in the status line.
bool addFileToLibrary(AppState& app, const std::string& path);
// Once per frame: puts finished packs into the library tree and reports them.
void pollClipPackResults(AppState& app);

// ---- Writing packs ----

// The pack file's bytes. ValueError "there are no clips to pack", "a clip pack holds at most 64
// clips", "a clip in a pack holds at most 512 MiB (<name>: <n> MiB)", "a clip pack holds at
// most 2,048 MiB (these clips come to <n> MiB)"; a clip that is no clip container raises the
// container's FileFormatError.
Bytes packClipFiles(std::span<const Bytes> clipFiles, const std::string& name,
                    const std::string& description, std::span<const std::string> tags);
// The picture of up to 9 previews (PNG bytes) laid out in rows: size x size RGBA.
Image packPicture(std::span<const Bytes> previews, int size);
// Writes the export state's pack to path (".torlenclips" appended when missing). False with
// "Export failed: <reason>" in the status line.
bool exportClipPack(AppState& app, const std::string& path);

}  // namespace torlen
