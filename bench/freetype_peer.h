#pragma once

// The FreeType library the font benchmarks time against, made once per process.

#include <ft2build.h>
#include FT_FREETYPE_H

namespace torlen::bench {

inline FT_Library freeTypeLibrary() {
  static FT_Library lib = [] {
    FT_Library l;
    FT_Init_FreeType(&l);
    return l;
  }();
  return lib;
}

}  // namespace torlen::bench
