/*
 * Draws the welcome page's row of example projects and acts on clicks in it. Each tile asks
 * whether its example is on disk, which decides the picture's source, the tooltip and what a click
 * does: open the local project, or start fetching it first. Textures are cached in
 * app.exampleThumbnails by tile index and rebuilt when the file's path or stamp changes, so
 * drawing each frame does not decode again.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/window/start_pages.h"
#include "dialogs/app/app_dialogs.h"
#include "gpu/gpu.h"
#include "gpu/gpu_errors.h"
#include "imaging/png/png.h"
#include "service/examples/examples.h"
#include "service/service_address.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"
#include "vectorio/pictures/pictures.h"

namespace torlen {

namespace {

// The file's size and change time folded into one number: a rewritten file reads anew.
std::int64_t fileStamp(const std::string& path) {
  struct stat info {};
  // The same -1 stands for an example with no local file, so a failed stat is cached like any
  // other stamp.
  if (::stat(path.c_str(), &info) != 0) return -1;
  // Seconds near 1.7e9 give a product near 1.7e18, well within the 64-bit limit of about 9.2e18.
  // The nanoseconds tell apart two writes within one second.
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000007 +
         static_cast<std::int64_t>(info.st_mtim.tv_nsec) + info.st_size * 31;
}

// The picture for one example: the one its file on disk carries, else the table's; made into a
// texture once per source, none when it does not decode or the GPU refuses it.
const GpuTexture& exampleTexture(AppState& app, std::size_t index, const std::string& local) {
  std::vector<ExampleThumbnail>& items = app.exampleThumbnails.items;
  // Also the first-use path, and the one taken after releaseWelcomeTextures has emptied the list.
  if (items.size() != kExampleCount) items.assign(kExampleCount, {});
  ExampleThumbnail& item = items[index];
  const std::int64_t stamp = local.empty() ? -1 : fileStamp(local);
  if (item.tried && item.source == local && item.stamp == stamp) return item.texture;
  // Marked as tried before any decoding, so a picture that fails is not attempted again every
  // frame, only once its source or stamp changes.
  item = ExampleThumbnail{local, stamp, nullptr, true};
  // Declared outside the branch because png may view its bytes until the upload is done.
  Bytes own;
  if (!local.empty()) own = readTorlenThumbnail(local);
  const std::span<const std::uint8_t> png =
      own.empty() ? exampleProjects()[index].thumbnail : std::span<const std::uint8_t>(own);
  if (png.empty()) return item.texture;
  try {
    const ImagePtr image = decodePng(png);
    // Four channels are required because the pixels are uploaded unconverted as RGBA8.
    if (image && image->channels == 4 && image->width > 0 && image->height > 0)
      item.texture = newGpuTexture(image->width, image->height, tfRGBA8,
                                   std::as_bytes(std::span(image->pixels)), true, true);
  } catch (const std::exception&) {
    // The tile shows its frame and name without a picture.
  }
  return item.texture;
}

void exampleTile(AppState& app, std::size_t index, const UiRect& rect) {
  UiContext& ui = *app.ui;
  const ExampleProject& example = exampleProjects()[index];
  const std::string local = localExample(example.file);
  const Interaction hit =
      interact(ui, widgetIdNum(ui, "welcome:example", static_cast<std::int64_t>(index)), rect);
  if (hit.hovered || hit.held)
    fillRoundRect(*ui.renderer, rect, cornerRadius(ui), ui.theme.hoverFill);
  const double pad = 3 * ui.scale;
  const UiRect picture{rect.x + pad, rect.y + pad, rect.w - 2 * pad, rect.h - 2 * pad};
  const GpuTexture& texture = exampleTexture(app, index, local);
  if (texture)
    drawTexture(*ui.renderer, texture, picture, Color{1, 1, 1, 1}, 0, 0, 1, 1);
  else
    strokeRoundRect(*ui.renderer, picture, cornerRadius(ui), 1, ui.theme.borderColor);
  // Without a service address a missing example is copied rather than downloaded, so it gets no
  // cloud mark and a different tooltip.
  const bool fromService = !serviceBaseUrl(app.settings).empty();
  if (local.empty() && fromService) {
    // Not on disk yet: choosing it downloads it.
    const double mark = 18 * ui.scale;
    const UiRect corner{picture.x + picture.w - mark, picture.y + picture.h - mark, mark, mark};
    fillRoundRect(*ui.renderer, corner, mark / 2, ui.theme.panelFill);
    drawIcon(*ui.renderer, icCloud, corner, ui.theme.accentColor, 1);
  }
  const char* first =
      fromService ? " (downloads first)" : " (copied into your examples folder first)";
  tooltipLast(ui, local.empty() ? std::string(example.title) + first : std::string(example.title));
  // Acting comes last, so the tile is fully drawn before a click changes the job or starts a
  // download.
  if (!hit.clicked) return;
  if (local.empty())
    startExampleDownload(app, example.file);
  else
    closeJobAsking(app, "open:" + local, false);
}

}  // namespace

void drawWelcomeExamples(AppState& app, const UiRect& area) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  drawUiText(ui, "Examples", UiRect{area.x, area.y, area.w, 24 * s}, ui.theme.textColor, 0, 0,
             true);
  // Tiles are spaced evenly over the whole width, but each square is capped at
  // kWelcomeExampleSize, so a wide area leaves gaps between them and a narrow one shrinks them.
  const double tile = area.w / static_cast<double>(kExampleCount);
  const double side = std::min(tile, kWelcomeExampleSize * s);
  // The tiles start 32 units down, 8 below the 24-unit heading; x is rounded so that each begins
  // on a whole pixel.
  for (std::size_t i = 0; i < kExampleCount; ++i)
    exampleTile(
        app, i,
        UiRect{std::round(area.x + static_cast<double>(i) * tile), area.y + 32 * s, side, side});
}

// Drops the cache entries along with the textures, so the next draw builds them again from their
// sources.
void releaseWelcomeTextures(AppState& app) { app.exampleThumbnails = {}; }

}  // namespace torlen
