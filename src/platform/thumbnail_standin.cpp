#include "platform/platform.h"

namespace torlen {

// Stand-ins until the file manager's thumbnailer is built.
std::string registerThumbnailHandler(std::string_view) {
  return "the thumbnailer is not available yet";
}

void unregisterThumbnailHandler(std::string_view) {}

}  // namespace torlen
