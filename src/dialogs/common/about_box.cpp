#include <algorithm>

#include "base/version.h"
#include "dialogs/common/common.h"
#include "dialogs/common/common_steps.h"
#include "gpu/gpu.h"
#include "gpu/gpu_errors.h"
#include "imaging/image.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// The program's icon as a texture, made once from appIcon; none when it is missing or the GPU
// refuses it.
const GpuTexture& aboutIconTexture(AppState& app) {
  AboutWindowState& about = app.aboutWindow;
  if (about.iconTried) return about.iconTexture;
  // Set before the checks, so a missing icon or a GPU refusal is remembered as well and not tried
  // again in every frame.
  about.iconTried = true;
  const std::shared_ptr<Image>& icon = app.appIcon;
  // The upload takes four bytes per pixel, so the size must match exactly: a 64 x 64 icon needs
  // 16384 bytes.
  if (!icon || icon->channels != 4 || icon->width <= 0 || icon->height <= 0 ||
      icon->pixels.size() != static_cast<std::size_t>(icon->width * icon->height * 4))
    return about.iconTexture;
  try {
    about.iconTexture = newGpuTexture(icon->width, icon->height, tfRGBA8,
                                      std::as_bytes(std::span(icon->pixels)), true, true);
  } catch (const GpuMemoryError&) {
    // The heading stands alone.
  }
  return about.iconTexture;
}

}  // namespace

void openAboutBox(AppState& app) { openDialogWindow(app.aboutWindow.window); }

void openAgreementWindow(AppState& app) {
  // Set before the window opens, so its first frame already shows the agreement for reading only.
  app.agreement.reading = true;
  openDialogWindow(app.agreement.window);
}

void aboutBox(AppState& app) {
  AboutWindowState& about = app.aboutWindow;
  if (!app.ui || !about.window || !about.window->open) return;
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  if (!beginWindow(ui, "about", "About Torlen", about.window, 460 * s, 270 * s, true, true, false,
                   true))
    return;
  const std::string name = std::string("Torlen ") + kTorlenVersion;
  const GpuTexture& icon = aboutIconTexture(app);
  if (icon) {
    // The icon is 56 px wide and the name starts at 68, which leaves a gap of 12, all x scale.
    const UiRect line = nextRect(ui, 56 * s, 0);
    drawTexture(*ui.renderer, icon, UiRect{line.x, line.y, 56 * s, 56 * s}, Color{1, 1, 1, 1}, 0, 0,
                1, 1);
    drawUiText(ui, name, UiRect{line.x + 68 * s, line.y, std::max(0.0, line.w - 68 * s), line.h},
               ui.theme.textColor, 0, titleTextPx(ui), true);
  } else {
    heading(ui, name);
  }
  paragraph(ui, "2D/3D CAD, CAM and Control for CNC routers and lasers.", false, smallTextPx(ui),
            {});
  space(ui, 6 * s);
  paragraph(ui, kTorlenCopyright, false, smallTextPx(ui), {});
  space(ui, 6 * s);
  windowFooter(ui);
  const std::string licence = "Licence Agreement";
  // Grows with the text but never below 90: at scale 1 a text of 100 px gives 136.
  const double licenceW = std::max(90 * s, textWidth(ui, licence, 0, false) + 36 * s);
  row(ui, rowPx(ui), {-1, licenceW, 90 * s});
  label(ui, "", 0, 0, false, false, {});
  const bool agreement = button(ui, licence);
  const bool close = button(ui, "Close", bkPrimary);
  endRow(ui);
  endWindow(ui);
  if (agreement) {
    // About closes first, so the two windows are not open together.
    about.window->open = false;
    openAgreementWindow(app);
  }
  if (close) about.window->open = false;
}

}  // namespace torlen
