#pragma once

// How the clip-art readers are fed untrusted bytes: by their fuzz targets and by the test that
// reads every file under tests/fixtures/clip*/. Kept apart from fuzz_readers.h, whose fixtures
// test lives below the clip-art library.

#include <string_view>

#include "clipart/clips/clips_steps.h"
#include "clipart/library/library_steps.h"
#include "fuzz/fuzz_readers.h"

namespace torlen::fuzz {

// A .torlenclip file's bytes, described and then loaded.
inline void readClip(Input data) {
  clipInfoFromBytes(data, "/lib/fuzz.torlenclip");
  ClipItem item;
  item.path = "/lib/fuzz.torlenclip";
  loadClipFromBytes(item, data);
}

// A preview entry for the path "/lib/a.svg" and the stamp (5, 6).
inline void readClipPreview(Input data) {
  ClipPreview preview;
  parseClipPreview(data, "/lib/a.svg", FileStamp{5, 6}, preview);
}

// The text of an index.json.
inline void readClipIndex(Input data) {
  parseClipIndex(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

}  // namespace torlen::fuzz
