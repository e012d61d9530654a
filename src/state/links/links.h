#pragma once

// Web links, mail links and paths under the program's folders in texts, drawn clickable and
// opened with the desktop's handler.

#include <string>
#include <string_view>
#include <vector>

#include "ui/widgets/icons/icons.h"
#include "ui/widgets/text.h"

namespace torlen {

struct AppState;

// Opens a web or mail link (http, https, mailto only), or the folder of a path: a file shows
// its folder, a missing link root is made again. Failures go to the status line as
// "Could not open <target>: <reason>"; nothing is raised.
void openLink(AppState& app, std::string_view target);
// The web links and the paths starting with settingsDir, postsDir or an extra root, longest
// first. A path links to itself when it exists and stays inside its root once made canonical,
// else to the root. The spans of a text drawn again within 2 s of UI time are reused.
std::vector<LinkSpan> findLinks(std::string_view text, AppState& app,
                                const std::vector<std::string>& extraRoots = {});
// One label line, muted when secondary, with the text's links; a click opens one.
void linkLabel(AppState& app, std::string_view text, bool secondary = true);
// A wrapped paragraph (size 0: the default). The toolkit's paragraph has one face, so bold
// draws the same text as not bold.
void linkParagraph(AppState& app, std::string_view text, bool bold = false, double size = 0,
                   const std::vector<std::string>& extraRoots = {});
void linkIconParagraph(AppState& app, std::string_view text, Icon icon,
                       const std::vector<std::string>& extraRoots = {});

}  // namespace torlen
