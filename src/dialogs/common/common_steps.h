#pragma once

// Steps of the shared dialogs that tests call.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gpu/gpu_objects.h"
#include "state/app/state_dialogs.h"
#include "vectorio/pictures/pictures.h"

namespace torlen {

struct AppState;
struct UiWindow;

// Sets the window's open flag and clears its placed flag (made when missing).
void openDialogWindow(std::shared_ptr<UiWindow>& window);

// The home folder: $HOME, else the account's entry.
std::string chooserHomeFolder();
// Absolute and lexically normal; "" stays "".
std::string normalChooserFolder(std::string_view folder);
// The folder a choice starts in: the chooser's folder, lastDir, then home, the first that is
// an existing folder.
std::string chooserStartFolder(const AppState& app);

// Reads chooserFolder into the entries: no dot names; folders, then the files of the types;
// folders first, then by ASCII case-folded name, the shorter first; stable.
void listChooserFolder(AppState& app);
// True when a comes before b in the listing.
bool chooserEntryBefore(const ChooserEntry& a, const ChooserEntry& b);
// The file name's extension from its last ".", lowered; "" without one.
std::string chooserExtension(std::string_view name);

// The textures of the selected file, loaded first when the selection changed.
const std::vector<GpuTexture>& chooserPreviews(AppState& app);
// The caption of previewIndex, "" outside the list.
std::string previewCaption(const AppState& app);
// One caption per thumbnail: names with ", top"/", bottom" for two-sided sheets, else
// "Sheet n", "Sheet n of m", "Top", "Bottom" or "Sheet n, top".
std::vector<std::string> sheetCaptions(std::span<const SheetPreview> previews);
// A thumbnail the chooser decodes: at most 2,000,000 bytes and 2048 px a side by its header.
inline constexpr std::int64_t kMaxChooserThumbBytes = 2'000'000;
inline constexpr std::int64_t kMaxChooserThumbSide = 2048;
bool chooserThumbnailFits(std::span<const std::uint8_t> png);

// What a confirmed name does: a Save path naming a file asks to replace it, a Save name that
// is a folder and an Open name that is no file are refused; the path, or "" with footerNote
// set. replacing: the "Replace" button confirmed it.
std::string confirmChooserPath(AppState& app, const std::string& name, bool addExtension,
                               bool replacing);

// Tool files larger than this are refused before they are read.
inline constexpr std::int64_t kMaxToolImportBytes = std::int64_t{256} << 20;
// An imported folder keeps at most this many names and bytes (cut at a name).
inline constexpr std::size_t kMaxImportFolderNames = 64;
inline constexpr std::size_t kMaxImportFolderBytes = 1024;
std::string boundedImportFolder(std::string_view folder);

}  // namespace torlen
