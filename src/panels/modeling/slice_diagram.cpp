/*
 * Draws an imported model in side view against the material, column by column. sliceDiagram maps
 * the model's heights to Z, where 0 is the material's top face and depths are negative, then hands
 * each column to sliceColumnBands, which cuts it at the plane and at both material faces. The
 * helpers above it work only on numbers; sliceDiagram does the drawing. Width and height are
 * scaled separately to fill the plot, so the picture is not in proportion.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "commands/files/files.h"
#include "commands/tools/pick/pick.h"
#include "document/document.h"
#include "panels/modeling/modeling_forms.h"
#include "panels/modeling/modeling_steps.h"
#include "relief/relief.h"
#include "state/app_state.h"
#include "ui/render/primitives.h"
#include "ui/widgets/widgets.h"

namespace torlen {

double SliceMapping::z(double v) const {
  // Only heights above the plane are stretched. With planeHeight 4, planeZ -6 and kz 2, v = 7
  // gives 0, while v = 1 gives -9.
  return (v - planeHeight) * (v > planeHeight ? kz : 1) + planeZ;
}

SliceBands sliceColumnBands(double zt, double zb, double planeZ, double thickness, bool bothSides) {
  SliceBands out;
  const auto add = [&](double low, double high, Color c) {
    // Empty and reversed ranges fail this test, as do NaN limits, so each band stored has a
    // positive height.
    if (low < high) out.bands[out.count++] = {low, high, c};
  };
  // With zt 2, zb -12, planeZ -4 and thickness 10, the four calls give -4..0, -10..-4, 0..2 and
  // -12..-10.
  add(std::max(planeZ, -thickness), std::min(zt, 0.0), kSliceCarved);
  add(std::max(zb, -thickness), std::min(planeZ, 0.0), bothSides ? kSliceOtherSide : kSliceLeftOut);
  add(std::max(zb, 0.0), zt, kSliceOutside);
  add(zb, std::min(zt, -thickness), bothSides || zt > planeZ ? kSliceOutside : kSliceLeftOut);
  return out;
}

SliceWidths sliceWidths(double modelWidth, double materialWidth, double plotWidth) {
  double span = std::max(modelWidth, materialWidth);
  // std::max returns its first argument when that is NaN, so a NaN model width falls back to the
  // material alone.
  if (std::isnan(span)) span = materialWidth;
  if (!(span > 0)) return {};
  // The wider of the two fills the plot: model 150, material 100 and plot 300 give 300 and 200.
  return {materialWidth / span * plotWidth, modelWidth / span * plotWidth};
}

SliceLabels sliceLabelPlaces(double top, double plane, double bottom, double gap) {
  SliceLabels out{top, plane, std::max(bottom, top + gap)};
  // This test also keeps the clamp limits in order. With top 10, bottom 40 and gap 12, a plane at
  // 15 moves to 22.
  if (out.bottom - out.top >= 2 * gap) {
    out.plane = std::clamp(plane, out.top + gap, out.bottom - gap);
  } else if (std::abs(plane - out.bottom) < std::abs(plane - out.top)) {
    out.plane = out.bottom + gap;
  } else {
    out.plane = out.top - gap;
  }
  return out;
}

void sliceDiagram(AppState& app, const UiRect& rect) {
  UiContext& ui = *app.ui;
  Renderer2D& r = *ui.renderer;
  const double s = ui.scale;
  const Theme& theme = ui.theme;
  fillRoundRect(r, rect, 4 * s, theme.onAccentTextColor);
  strokeRoundRect(r, rect, 4 * s, 1, theme.borderColor);
  const ModelImportSettings& info = app.files.modelImport;
  // The two lists are read in pairs, so the shorter one sets the count.
  const std::size_t n = std::min(info.columnTops.size(), info.columnBottoms.size());
  if (n == 0 || !(info.scaledWidth > 0)) return;
  const JobSetup& job = app.doc->job;
  const double thickness = job.thickness;
  const bool bothSides = modelSpansBothSides(app);

  // Above the plane the diagram follows the preview's real size when it is current.
  const double modelHeight = info.modelHeight, planeHeight = info.lowerHeight;
  double kx = 1, kz = 1;
  const ComponentRef preview =
      info.preview[static_cast<std::size_t>(std::clamp<std::int64_t>(app.doc->activeSide, 0, 1))];
  if (preview && app.relief && importIsCurrent(app)) {
    const Rect box = componentBounds2D(app, *preview);
    if (box.maxX > box.minX) kx = (box.maxX - box.minX) / info.scaledWidth;
    // A model with almost nothing above the plane keeps kz at 1 instead of dividing by nearly
    // zero.
    if (modelHeight - planeHeight > 1e-6)
      kz = componentZRange(*app.relief, *preview).span / (modelHeight - planeHeight);
  }
  ModelPlacement measured;
  measured.modelHeight = modelHeight;
  measured.lowerHeight = planeHeight;
  const SliceMapping map{planeHeight, -importBaseZ(app, measured), kz};

  const double x0 = rect.x + 70 * s, y0 = rect.y + 10 * s;
  const double w = rect.w - 80 * s, h = rect.h - 20 * s;
  double top = std::max(map.z(modelHeight), 0.0);
  if (std::isnan(top)) top = 0;
  double bottom = std::min(map.z(0), -thickness);
  if (std::isnan(bottom)) bottom = -thickness;
  // The floor keeps y() from dividing by zero when top and bottom coincide.
  const double range = std::max(top - bottom, 1e-6);
  const auto y = [&](double z) { return y0 + h - (z - bottom) / range * h; };

  const SliceWidths widths = sliceWidths(kx * info.scaledWidth, job.width, w);
  const UiRect material{x0 + (w - widths.material) / 2, y(0), widths.material,
                        y(-thickness) - y(0)};
  fillRect(r, material, {1, 1, 1, 0.55f});

  // Columns that land on the same pixel are drawn once, with their union: the same picture for
  // a model measured finer than the plot.
  const double column = widths.model / static_cast<double>(n);
  const double left = x0 + (w - widths.model) / 2;
  const auto drawColumn = [&](double cx, double cw, double high, double low) {
    const SliceBands bands =
        sliceColumnBands(map.z(high), map.z(low), map.planeZ, thickness, bothSides);
    for (std::size_t b = 0; b < bands.count; ++b) {
      const SliceBand& band = bands.bands[b];
      // The extra half pixel overlaps the next column, so no seam shows between them.
      fillRect(r, {cx, y(band.high), cw + 0.5, y(band.low) - y(band.high)}, band.colour);
    }
  };
  double runX = 0, runW = 0, runHigh = 0, runLow = 0;
  long runPixel = -1;
  for (std::size_t i = 0; i < n; ++i) {
    const double high = info.columnTops[i], low = info.columnBottoms[i];
    if (std::isnan(high) || std::isnan(low)) continue;
    const double cx = left + static_cast<double>(i) * column;
    // Wide columns get the unique numbers -2, -3 and so on, which never merge and never equal -1,
    // the mark for no run yet. With narrow ones, columns at 80.0, 80.4 and 80.8 share pixel 80 and
    // become one run.
    const long pixel = column < 1 ? static_cast<long>(std::floor(cx)) : -2 - static_cast<long>(i);
    if (pixel == runPixel) {
      runW = cx + column - runX;
      runHigh = std::max(runHigh, high);
      runLow = std::min(runLow, low);
      continue;
    }
    if (runPixel != -1) drawColumn(runX, runW, runHigh, runLow);
    runPixel = pixel;
    runX = cx;
    runW = column;
    runHigh = high;
    runLow = low;
  }
  // The loop draws a run only when the next one starts, so the last is still pending here.
  if (runPixel != -1) drawColumn(runX, runW, runHigh, runLow);
  strokeRect(r, material, 1, {0.72f, 0.6f, 0.42f, 1});
  drawDashedLine(r, {x0, y(map.planeZ)}, {x0 + w, y(map.planeZ)}, 1.5 * s, theme.accentColor, 6, 4);

  const double size = smallTextPx(ui);
  const double lx = rect.x + 8 * s;
  const auto text = [&](std::string_view t, double middle, Color c) {
    drawUiTextAt(ui, t, lx, middle + 0.2 * size, c, size, false);
  };
  const bool twoSided = job.doubleSided;
  const bool bottomSide = twoSided && app.doc->activeSide == 1;
  const SliceLabels at = sliceLabelPlaces(y(0), y(map.planeZ), y(-thickness), 1.1 * size);
  text(bottomSide ? "Bottom side" : "Top", at.top, theme.dimTextColor);
  text("Plane", at.plane, theme.accentColor);
  text(!twoSided    ? "Bottom"
       : bottomSide ? "Top side"
                    : "Bottom side",
       at.bottom, theme.dimTextColor);
}

}  // namespace torlen
