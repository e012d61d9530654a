#pragma once

// Thumbnail mode, which file managers run through the program's thumbnailer entry:
//   torlen --thumbnail SIZE INPUT OUTPUT
// writes the picture that a project, clip, clip pack or tool file carries, scaled down to at
// most SIZE pixels on its longer side, as an RGBA PNG to OUTPUT. It reads only the file's
// header and thumbnail and starts nothing else: no display, graphics, settings or lock. A
// failure writes nothing.

namespace torlen {

inline constexpr const char* kThumbnailOption = "--thumbnail";

// The whole run, for main to return: 0 with OUTPUT written; 1 after one line on standard error
// ("Torlen: thumbnail: " and the reason), with no OUTPUT written.
int runThumbnailMode(int argc, char** argv);

}  // namespace torlen
