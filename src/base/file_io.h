#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace torlen {

// The whole content of a file; IOError "cannot open: <path>" when it cannot
// be opened, "cannot read: <path>" when reading fails.
Bytes readWholeFile(const std::filesystem::path& path);
std::string readWholeTextFile(const std::filesystem::path& path);

// Writes a file so that a reader never sees a half-written one: the data goes
// to a temporary file in the same folder, is flushed to disk and then renamed
// over the target. On failure the old file is left as it was and IOError is
// raised: "cannot open: <path>: <reason>" when the file cannot be created,
// "cannot write: <path>: <reason>" when writing or replacing fails, with the
// system's words for the error ("No space left on device"). A cache, which a
// lost write only makes slower, passes durable = false to skip the flushes;
// the temporary file's name stays unique to the writer. mode is the new file's permission
// before the umask; 0600 keeps a private file private from its first byte.
void writeFileAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> data,
                     bool durable = true, unsigned mode = 0666);
void writeFileAtomic(const std::filesystem::path& path, std::string_view text, bool durable = true,
                     unsigned mode = 0666);

// Writes a new file in the folder open as folderFd without ever replacing anything: the data
// goes to a temporary file there and is linked in under name only while no entry of that name
// (file, folder or link) exists. False, with nothing left behind, when the name is taken; the
// caller tries another. name must be one path component. IOError as writeFileAtomic raises it,
// naming shownPath. durable = false leaves the flush to one sync of the whole file system.
bool writeNewFileAt(int folderFd, const std::string& name, std::span<const std::uint8_t> data,
                    const std::string& shownPath, bool durable = true);
// The same with the bytes copied from sourceFd (read from its current offset to its end).
bool copyNewFileAt(int folderFd, const std::string& name, int sourceFd,
                   const std::string& shownPath, bool durable = true);

}  // namespace torlen
