#pragma once

// Steps of the thumbnailer registration that its tests call.

#include <string>
#include <string_view>

namespace torlen {

// The shared-mime-info package of the four container types.
std::string thumbnailMimePackage();
// The thumbnailer entry that runs the program at programPath.
std::string thumbnailerEntry(std::string_view programPath);
// A path as one argument of a desktop entry's Exec value: double-quoted with the quote, the
// backquote, the dollar sign and the backslash escaped and % doubled, then escaped as the
// entry's string values are.
std::string desktopExecArgument(std::string_view path);

}  // namespace torlen
