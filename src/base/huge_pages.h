#pragma once

#include <cstddef>

namespace torlen {

// Asks the system to back the 2 MiB-aligned pages inside [data, data + bytes) with huge pages
// when they are first touched, so that filling a large new buffer takes one page fault per
// 2 MiB instead of one per 4 KiB. Only a hint: it changes no contents, and a system without
// huge pages ignores it. Call it on storage that is reserved but not yet written.
void adviseHugePages(const void* data, std::size_t bytes);

}  // namespace torlen
