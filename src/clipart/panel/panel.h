#pragma once
// Clips going into the open job: added at a point or the stock's centre, and dragged from a
// tile onto a view.
#include <span>
#include <string>
#include <vector>
#include "clipart/clips/clips.h"
#include "clipart/library/library.h"
#include "geometry/core/vec.h"

namespace torlen {

struct AppState;

// Adds a vector clip to the job under one undo step, hands an image to the image import, and
// opens Import 3D Model for a component or a model. Without atPoint the clip goes to the centre
// of the stock. False, with the reason in the status line, when nothing happened.
bool addClipToJob(AppState& app, const ClipItemRef& item, Vec2 point, bool atPoint);
// Carries the armed clip drag in each frame: the picture by the pointer, and at the release a
// drop on the view under it. viewRect is the design view area in window pixels.
void dragClip(AppState& app, const UiRect& viewRect);
// The import of a .torlenclip file named by the user (File > Import, a drop, the command line).
bool importClipFile(AppState& app, const std::string& path, Vec2 point, bool atPoint);

// ---- The Clipart panel ----

// The Clipart tab: the Search Clipart, Folders and clip grid sections, or the one the dock's
// solo section names.
void clipartPanel(AppState& app);
// The selected clip's details under the grid, with Add to job, Edit... and Delete.
void clipDetails(AppState& app, const ClipItemRef& item);
// Deletes the clip's file, and its side file when no other listed clip shares it, and takes it
// off the tree. deleteOwnClip does it only for a clip of the user's own tree.
void deleteClip(AppState& app, const ClipItemRef& item);
void deleteOwnClip(AppState& app, const ClipItemRef& item);
// "My clipart / Animals / Birds": the root's name, then the folder's path below it.
std::string folderLabel(const ClipFolder& folder, const ClipFolder& root);
// The displayed folder that holds this very item, or none.
ClipFolderRef findClipFolder(AppState& app, const ClipItemRef& item);
// Creates the folder of that name in the selected own folder (else the user's clip-art folder)
// and selects it; false with the reason in the status line.
bool createClipFolder(AppState& app, const std::string& name);

// ---- Folder rows and their commands ----

// One folder's row of the tree, with its menu, then its open sub-folders' rows.
void folderTreeRow(AppState& app, const ClipFolderRef& folder, int depth);
bool isLibraryRoot(AppState& app, const ClipFolderRef& folder);
// Gathers the folder's own clips as a pack and asks where to write it.
void exportFolderAsPack(AppState& app, const ClipFolderRef& folder);
// Asks before deleting the folder with everything in it, naming what it holds.
void confirmDeleteFolder(AppState& app, const ClipFolder& folder);
// The holding sentence of that prompt: "It holds 3 clips and 1 folder, which go with it.".
std::string folderHoldingSentence(const ClipFolder& folder);

// ---- Export as Clipart and the clip export dialog ----

// Opens the clip export dialog for the selected vectors (true) or components (false), with a
// proposed name and picture; says what to select when nothing fits.
void exportAsClipart(AppState& app, bool vectors);
// What the main menu's Export as Clipart takes: the vectors when any is selected, else the
// components when one is; with nothing selected, what the job holds, so that the hint names it
// (the components only for a job with components and no vectors).
bool menuExportsVectors(const AppState& app);
// The component a component clip is made of: the one selected, or several baked into one under
// bakeName; none when there is none. The relief is brought up to date.
ComponentRef componentToExport(AppState& app, const std::vector<std::int64_t>& ids,
                               const std::string& bakeName);
// Write a new .torlenclip into the folder (made when missing) under the name made safe, numbered
// past every taken name and never replacing a file; the path written. IOError and the container
// writer's errors pass.
std::string saveVectorClip(std::span<const DocObjectPtr> objects, const std::string& folder,
                           const std::string& name, const std::string& description,
                           const std::vector<std::string>& tags);
std::string saveComponentClip(const Component& front, const std::string& folder,
                              const std::string& name, const std::string& description,
                              const std::vector<std::string>& tags, const Component* back,
                              bool backFlipHorizontal);

// Draws the clip export dialog while its window is open; the shell calls it every frame.
void clipExportDialog(AppState& app);
// The item's description and tags live in a .txt beside it (every kind but .torlenclip).
bool usesSideFile(const ClipItem& item);
// The Folder choice's labels: each own folder under the first, or "My clipart" alone.
std::vector<std::string> exportFolderLabels(const std::vector<ClipFolderRef>& folders);
// The dialog's sentence for its mode.
std::string clipExportText(AppState& app);
// The dialog's Create and Save; false with the reason in the status line when nothing was done.
bool createExportFolder(AppState& app);
bool saveClipExport(AppState& app);
// Writes the edit of an own clip: its texts, and its file (with its side file) moved to the
// folder and the new name, never over another file. The new path, or "" with "Could not save
// the clip: <reason>" in the status line.
std::string saveEditedClip(AppState& app, const ClipItemRef& item, const std::string& name,
                           const std::string& description, const std::vector<std::string>& tags,
                           const std::string& folder);

}  // namespace torlen
