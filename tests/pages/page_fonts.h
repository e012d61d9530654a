#pragma once

// The DejaVu faces that the page tests lay text out in, by their PDF base names.

#include <map>
#include <string>

#include "fonts/ttf/ttf.h"

namespace torlen::test {

inline const std::string kDejaVuDir = "/usr/share/fonts/truetype/dejavu/";
inline const std::map<std::string, std::string> kPageFaceFiles = {
    {"DejaVuSans", kDejaVuDir + "DejaVuSans.ttf"},
    {"DejaVuSans-Bold", kDejaVuDir + "DejaVuSans-Bold.ttf"},
    {"DejaVuSans-Oblique", kDejaVuDir + "DejaVuSans-Oblique.ttf"},
    {"DejaVuSans-Bold-Oblique", kDejaVuDir + "DejaVuSans-BoldOblique.ttf"},
    {"DejaVuSansMono", kDejaVuDir + "DejaVuSansMono.ttf"},
};

inline FontPtr pageFace(const std::string& name) { return loadFontFile(kPageFaceFiles.at(name)); }

}  // namespace torlen::test
