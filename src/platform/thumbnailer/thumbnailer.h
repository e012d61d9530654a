#pragma once

// File managers show the pictures that projects, clips, clip packs and tool files carry by
// running the program itself as their thumbnailer: a shared-mime-info package names the four
// file types and a freedesktop thumbnailer entry names the program for them, both under
// $XDG_DATA_HOME. File managers make a new thumbnail when a file's modification time changes,
// so nothing needs telling after a file is written.

#include <cstdint>
#include <span>
#include <string>

namespace torlen {

// Writes mime/packages/torlen.xml and thumbnailers/torlen.thumbnailer under $XDG_DATA_HOME
// where their bytes differ from what should be there, and runs update-mime-database when the
// package changed or the database is older than it; nothing is written or run when all is in
// place. folder (the settings folder) holds nothing here. Returns "" on success, "the
// thumbnail handler could not be registered" when update-mime-database fails, or the file
// error's message.
std::string registerThumbnailHandler(const std::string& folder);
// Removes both files and brings the MIME database up to date; errors are swallowed.
void unregisterThumbnailHandler(const std::string& folder);
// Does nothing: file managers notice the new modification time themselves.
void refreshFilePreview(const std::string& path, std::span<const std::uint8_t> png);

}  // namespace torlen
