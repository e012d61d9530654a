#pragma once

// Steps of the file dialogs that their tests call.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs/dialogs.h"

namespace torlen {

// What one dialog is asked.
struct DialogRequest {
  bool save = false;
  std::string title;
  std::vector<FileFilter> filters;
  std::string fileName;
  std::string initialFolder;
  unsigned long parentWindow = 0;  // X window id; 0 for none
};

enum DialogBackend : std::uint8_t { dbNone = 0, dbPortal = 1, dbZenity = 2 };

// The backend in use, asked once per process (forgetDialogBackend asks again, on a new
// connection to the session bus, and asks zenity for its version again).
DialogBackend dialogBackend();
void forgetDialogBackend();

// A filter's label, "name (pattern)", and its patterns, split at ';' (empty parts dropped).
std::string filterLabel(const FileFilter& filter);
std::vector<std::string> filterPatterns(std::string_view pattern);

// The file name cut to at most 32767 UTF-16 units, at a character boundary.
std::string cutFileName(std::string_view name);

// The path a save dialog's answer becomes with the default extension, and whether the dialog
// must ask again: a name with no extension gets "." + extension; when that file exists the
// dialog did not ask about it. extension empty: the answer unchanged.
struct SaveAnswer {
  std::string path;
  bool askAgain = false;
};
SaveAnswer applyDefaultExtension(std::string_view answer, std::string_view extension);

// zenity's arguments for a request; oldZenity (before 3.91) also gets --attach and, for save,
// --confirm-overwrite, which 4.x dropped or made the default.
std::vector<std::string> zenityArguments(const DialogRequest& request, bool oldZenity);
// Whether a `zenity --version` answer is older than 3.91.
bool isOldZenity(std::string_view version);
void forgetZenityVersion();
// Runs zenity; the empty string on cancel or failure.
std::string runZenity(const DialogRequest& request, const std::function<void()>& whileWaiting);

// Whether the session bus offers the portal's FileChooser; runs its dialog.
bool portalFileChooserAvailable();
std::string runPortalFileChooser(const DialogRequest& request,
                                 const std::function<void()>& whileWaiting);

}  // namespace torlen
