#pragma once
// Steps of the clip readers that the tests and the fuzzers call on bytes.
#include <cstdint>
#include <span>
#include <string>
#include "base/bytes.h"
#include "clipart/clips/clips.h"

namespace torlen {

// A library file's bytes through one bounded open: a regular file only
// (IOError "it is not a regular file", never blocking on a FIFO), at most
// maxBytes (FileFormatError "it is too large for a clip (<n> MiB; at most
// <m> MiB)" before anything is read). Reads of files over 64 MiB pass one at
// a time through a process-wide gate.
Bytes readLibraryFile(const std::string& path, std::int64_t maxBytes);

// readClipInfo and loadClipItem of a .torlenclip file's bytes.
ClipInfo clipInfoFromBytes(std::span<const std::uint8_t> data, const std::string& path);
void loadClipFromBytes(ClipItem& item, std::span<const std::uint8_t> data);

// Called by clipInfoReader before each file it reads, when set; none by default. The tests slow
// the readers with it to stop a scan in the middle of its reading.
using ClipReadHook = void (*)();
void setClipReadHook(ClipReadHook hook);

}  // namespace torlen
