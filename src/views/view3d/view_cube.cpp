/*
 * Draws and picks an orientation cube with a ring around its base. The cube's pieces are built
 * once in cube units; cubeProjection then maps them to pixels from the view rectangle and the
 * camera's axes, and drawing and picking both use that mapping, so what is hit is what is seen.
 * Covering comes from order: pieces facing away are skipped, and the ring is drawn half before and
 * half after the cube. Piece indices link picking to the highlight and the tooltip.
 */
#include "views/view3d/view_cube.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/constants.h"
#include "document/document.h"
#include "simulation/scene/renderer.h"
#include "state/app_state.h"
#include "ui/core/core.h"
#include "ui/render/render.h"
#include "ui/widgets/text.h"

namespace torlen {

namespace {

constexpr double kBevel = 0.72;  // half-size of a face's square
constexpr double kRingZ = -1.0;
constexpr double kRingRadius = 1.6;
constexpr double kFrontFacing = -0.001;
constexpr double kTextShown = -0.3;
constexpr double kTextOpaqueSpan = 0.35;
constexpr int kRingSegments = 72;
constexpr int kRingTicks = 12;

// Filled on the first call of viewCubePieces and not changed afterwards, so piece indices stay
// valid.
std::vector<ViewCubePiece> pieces;

void setAxis(Vec3& v, int a, double value) { (a == 0 ? v.x : a == 1 ? v.y : v.z) = value; }

// Makes 24 points, the corners of the six face squares, and for each of 26 directions takes the
// points farthest along it. A face gets 4, an edge 4 and a corner 3, so the bevels need no case of
// their own.
void buildViewCubePieces() {
  std::vector<Vec3> points;
  for (int a = 0; a < 3; ++a)
    for (double b : {-1.0, 1.0})
      for (double d : {-kBevel, kBevel})
        for (double f : {-kBevel, kBevel}) {
          Vec3 p;
          setAxis(p, a, b);
          setAxis(p, (a + 1) % 3, d);
          setAxis(p, (a + 2) % 3, f);
          points.push_back(p);
        }
  for (int x = -1; x <= 1; ++x)
    for (int y = -1; y <= 1; ++y)
      for (int z = -1; z <= 1; ++z) {
        if (x == 0 && y == 0 && z == 0) continue;
        const Vec3 direction{double(x), double(y), double(z)};
        const Vec3 n = normalisedOrZero(direction);
        double m = -1e9;
        for (const Vec3& p : points) m = std::max(m, dot(n, p));
        std::vector<Vec3> outline;
        Vec3 c;
        for (const Vec3& p : points)
          if (dot(n, p) > m - 1e-6) outline.push_back(p);
        for (const Vec3& p : outline) c = c + p;
        c = c * (1.0 / static_cast<double>(outline.size()));
        // The helper axis must not be parallel to n, or u would be zero; only top and bottom need
        // the x axis.
        const Vec3 u = normalisedOrZero(std::abs(n.z) < 0.9 ? cross(n, Vec3{0, 0, 1})
                                                            : cross(n, Vec3{1, 0, 0}));
        const Vec3 v = cross(n, u);
        const auto angle = [&](const Vec3& p) { return std::atan2(dot(p - c, v), dot(p - c, u)); };
        // Order around the centre makes the outline a simple convex polygon, as filling and
        // picking need.
        std::stable_sort(outline.begin(), outline.end(),
                         [&](const Vec3& p, const Vec3& q) { return angle(p) < angle(q); });
        pieces.push_back({direction, std::move(outline)});
      }
}

// The cube's projection for one camera: centre, pixels per cube unit and the camera's axes.
struct CubeProjection {
  Vec2 centre;
  double k = 0;
  CameraBasis basis;

  Vec2 at(const Vec3& p) const {
    // Screen y grows downwards, so up is subtracted: with k 30 a point one unit up lies 30 pixels
    // above the centre. No perspective is applied.
    return {centre.x + k * dot(basis.right, p), centre.y - k * dot(basis.up, p)};
  }
  bool frontFacing(const Vec3& direction) const {
    return dot(normalisedOrZero(direction), basis.forward) < kFrontFacing;
  }
};

CubeProjection cubeProjection(const AppState& app, const UiRect& view) {
  const UiRect square = viewCubeRect(app, view);
  CubeProjection out;
  out.centre = {square.x + square.w / 2, square.y + square.h / 2};
  // Four units span the square, which leaves room for the ring and its ticks: 1.6 + 0.16 = 1.76 of
  // the 2 units on each side.
  out.k = square.w / 4;
  if (app.renderer3d) out.basis = cameraBasis(app.renderer3d->camera);
  return out;
}

std::vector<Vec2> projectedOutline(const CubeProjection& proj, const ViewCubePiece& piece) {
  std::vector<Vec2> out;
  out.reserve(piece.outline.size());
  for (const Vec3& p : piece.outline) out.push_back(proj.at(p));
  return out;
}

// viewCubeRect divides by this, so it is kept above zero.
double uiScale(const AppState& app) { return app.ui ? std::max(app.ui->scale, 0.01) : 1.0; }

struct CubeColors {
  Color faceBase, edgeBase, outline, faceText, ring;
};

CubeColors cubeColors(const Theme& theme) {
  const Color& bg = theme.view3dBottomColor;
  const bool dark = bg.r + bg.g + bg.b < 1.2f;
  const Color accent = theme.accentColor;
  CubeColors c;
  if (dark) {
    c.faceBase = mixColor(theme.panelFill, accent, 0.22);
    c.edgeBase = mixColor(theme.panelFill, accent, 0.55);
    c.outline = lighten(accent, 0.25);
    c.faceText = theme.textColor;
  } else {
    c.faceBase = mixColor(whiteColor, accent, 0.10);
    c.edgeBase = mixColor(whiteColor, accent, 0.42);
    c.outline = darken(accent, 0.15);
    c.faceText = darken(accent, 0.35);
  }
  c.ring = withAlpha(accent, 0.6);
  return c;
}

Vec3 ringPoint(double angle, double radius) {
  return {radius * std::cos(angle), radius * std::sin(angle), kRingZ};
}

// pass 1 draws the half beyond the cube's centre, pass 0 the half in front of it.
void drawViewCubeRing(UiContext& ui, const CubeProjection& proj, const Color& ring, int pass) {
  Renderer2D& r = *ui.renderer;
  const double u = std::max(ui.scale, 0.01);
  const auto inPass = [&](const Vec3& p) {
    return (dot(p, proj.basis.forward) > 0) == (pass == 1);
  };
  for (int i = 0; i < kRingSegments; ++i) {
    const double a0 = 2 * kPi * i / kRingSegments, a1 = 2 * kPi * (i + 1) / kRingSegments;
    // Judged by its middle, so each segment is drawn whole in exactly one of the two passes.
    if (!inPass(ringPoint((a0 + a1) / 2, kRingRadius))) continue;
    drawLine(r, proj.at(ringPoint(a0, kRingRadius)), proj.at(ringPoint(a1, kRingRadius)), 2 * u,
             ring);
  }
  for (int j = 0; j < kRingTicks; ++j) {
    const double a = 2 * kPi * j / kRingTicks;
    if (!inPass(ringPoint(a, kRingRadius))) continue;
    drawLine(r, proj.at(ringPoint(a, kRingRadius)), proj.at(ringPoint(a, kRingRadius + 0.16)),
             1.5 * u, ring);
  }
  struct Marker {
    double angle;
    int rgb;
    const char* label;
  };
  constexpr Marker kMarkers[] = {{0, 0xDC2828, "X"}, {kPi / 2, 0x28AA3C, "Y"}};
  const double t = 0.9 * smallTextPx(ui);
  for (const Marker& m : kMarkers) {
    const Vec3 p = ringPoint(m.angle, kRingRadius);
    if (!inPass(p)) continue;
    const Color c = hexColor(m.rgb, 1);
    const Vec2 s = proj.at(p);
    fillCircle(r, s.x, s.y, 3.5 * u, c);
    if (!ui.regularAtlas) continue;
    // The gap is at least 0.36 units, or 0.75 of the text size turned into units: text of 12
    // pixels gives 0.3 at k 30, so 0.36 holds, but 0.75 at k 12.
    const double radius = kRingRadius + std::max(0.36, 0.75 * t / std::max(proj.k, 0.01));
    const Vec2 at = proj.at(ringPoint(m.angle, radius));
    const double w = measureText(*ui.regularAtlas, m.label, t);
    drawText(r, *ui.regularAtlas, m.label, at.x - w / 2, at.y + 0.35 * t, t, c);
  }
}

bool isFace(const Vec3& d) { return std::abs(d.x) + std::abs(d.y) + std::abs(d.z) == 1; }

}  // namespace

const std::vector<ViewCubePiece>& viewCubePieces() {
  if (pieces.empty()) buildViewCubePieces();
  return pieces;
}

UiRect viewCubeRect(const AppState& app, const UiRect& view) {
  const double u = uiScale(app);
  const double w = view.w, h = std::isnan(view.h) ? view.w : view.h;
  // The size is worked out unscaled and scaled back: a short side of 448 pixels gives 120 at scale
  // 1 and 60 at scale 2, which is again 120 pixels.
  const double s = std::clamp(std::min(w, h) / u * 150 / 560, 48.0, 150.0);
  const double side = s * u;
  return {view.x + view.w - side - 8 * u, view.y + 8 * u, side, side};
}

bool viewCubeShown(const AppState& app, const UiRect& view) {
  if (!app.settings.viewCube) return false;
  const UiRect square = viewCubeRect(app, view);
  // Hidden when the square with its margin would stick out on the left or below: at scale 1 a view
  // under 56 wide is too narrow for 48 + 8.
  return !(view.x > square.x || square.y + square.h > view.y + view.h);
}

std::string pieceName(const Vec3& d) {
  std::string out;
  const auto add = [&](const char* word) {
    if (!out.empty()) out += ' ';
    out += word;
  };
  if (d.z > 0) add("top");
  if (d.z < 0) add("bottom");
  if (d.y < 0) add("front");
  if (d.y > 0) add("back");
  if (d.x < 0) add("left");
  if (d.x > 0) add("right");
  return out;
}

std::string faceText(const Vec3& d) {
  if (d.z > 0) return "TOP";
  if (d.z < 0) return "BOTTOM";
  if (d.y < 0) return "FRONT";
  if (d.y > 0) return "BACK";
  if (d.x < 0) return "LEFT";
  return "RIGHT";
}

// The second side of a flipped job is named with two axes reversed, a half turn: with
// flipHorizontal, top reads bottom and left reads right, while front and back stay. Otherwise
// front and back swap instead of left and right.
Vec3 mirroredCubeDirection(const AppState& app, const Vec3& d, int side) {
  if (!app.doc || !app.doc->job.doubleSided || side != 1) return d;
  if (app.doc->job.flipHorizontal) return {-d.x, d.y, -d.z};
  return {d.x, -d.y, -d.z};
}

// The point is inside when it lies on the same side of every edge, in either winding. An edge
// whose line runs through the point is skipped, so the border counts as inside. The outline needs
// at least three points for a meaningful answer.
bool pointInConvexPolygon(std::span<const Vec2> points, Vec2 p) {
  const std::size_t n = points.size();
  int sign = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 a = points[i], b = points[(i + 1) % n];
    const double c = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    if (std::abs(c) < 1e-9) continue;
    const int s = c > 0 ? 1 : -1;
    if (sign == 0)
      sign = s;
    else if (s != sign)
      return false;
  }
  return true;
}

int pickViewCubePiece(const AppState& app, const UiRect& view, Vec2 pointer) {
  const std::vector<ViewCubePiece>& all = viewCubePieces();
  const UiRect square = viewCubeRect(app, view);
  if (!(pointer.x >= square.x && pointer.x < square.x + square.w && pointer.y >= square.y &&
        pointer.y < square.y + square.h))
    return -1;
  const CubeProjection proj = cubeProjection(app, view);
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Without this a hidden piece behind the pointer could be returned, as the first match wins.
    if (!proj.frontFacing(all[i].direction)) continue;
    if (pointInConvexPolygon(projectedOutline(proj, all[i]), pointer)) return static_cast<int>(i);
  }
  return -1;
}

bool viewCubeHit(const AppState& app, const UiRect& view, Vec2 pointer) {
  return viewCubeShown(app, view) && pickViewCubePiece(app, view, pointer) >= 0;
}

void drawViewCube(AppState& app, const UiRect& view, bool hoverAllowed, int side) {
  if (!app.settings.viewCube || !app.ui || !app.ui->renderer) return;
  const std::vector<ViewCubePiece>& all = viewCubePieces();
  UiContext& ui = *app.ui;
  Renderer2D& r = *ui.renderer;
  if (!viewCubeShown(app, view)) return;
  const CubeProjection proj = cubeProjection(app, view);
  const Theme theme = ui.theme;
  const double u = std::max(ui.scale, 0.01);
  const int hovered =
      hoverAllowed && app.pointer.viewDrag == 0 ? pickViewCubePiece(app, view, ui.mouse) : -1;
  const CubeColors colors = cubeColors(theme);
  drawViewCubeRing(ui, proj, colors.ring, 1);
  const CameraBasis& b = proj.basis;
  const Vec3 light = normalisedOrZero(b.up * 0.55 - b.right * 0.35 - b.forward);
  const double t0 = smallTextPx(ui);
  double w0 = ui.regularAtlas ? measureText(*ui.regularAtlas, "BOTTOM", t0) : 1;
  // Also catches NaN, and keeps the division below off zero.
  if (!(w0 > 1)) w0 = 1;
  // One size for all faces, so that the longest word fits 0.82 of a face's 1.44 units: at k 30
  // that is 35.4 pixels, so a word of 48 pixels at size 12 shrinks to about 8.9.
  const double textSize = std::min(t0, 1.44 * proj.k * 0.82 * t0 / w0);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const ViewCubePiece& piece = all[i];
    const Vec3 n = normalisedOrZero(piece.direction);
    const double f = dot(n, b.forward);
    if (!(f < kFrontFacing)) continue;
    const std::vector<Vec2> outline = projectedOutline(proj, piece);
    const double g = dot(n, light);
    const double shade = g > 0 ? 0.78 + 0.22 * g : 0.78;
    const bool face = isFace(piece.direction);
    const bool isHovered = static_cast<int>(i) == hovered;
    Color fill = face ? colors.faceBase : colors.edgeBase;
    fill = {float(fill.r * shade), float(fill.g * shade), float(fill.b * shade), 0.96f};
    if (isHovered) fill = theme.accentHoverColor;
    fillConvexPolygon(r, outline.data(), outline.size(), fill);
    drawPolyline(r, outline.data(), outline.size(), u, withAlpha(colors.outline, 0.9), true);
    if (!face || !(f < kTextShown) || !ui.regularAtlas) continue;
    // Only the word is mirrored; the piece keeps its place and its index.
    const std::string text = faceText(mirroredCubeDirection(app, piece.direction, side));
    // Fades in with the turn towards the viewer: f of -0.475 gives 0.5, and from -0.65 on the text
    // is opaque.
    const double opacity = std::clamp((kTextShown - f) / kTextOpaqueSpan, 0.0, 1.0);
    const Color colour = withAlpha(isHovered ? theme.onAccentTextColor : colors.faceText, opacity);
    Vec3 c;
    for (const Vec3& p : piece.outline) c = c + p;
    // Only faces get here, with four corners, so a quarter of the sum is the centre.
    const Vec2 at = proj.at(c * 0.25);
    const double w = measureText(*ui.regularAtlas, text, textSize);
    drawText(r, *ui.regularAtlas, text, at.x - w / 2, at.y + 0.35 * textSize, textSize, colour);
  }
  drawViewCubeRing(ui, proj, colors.ring, 0);
  if (hovered >= 0) {
    ui.cursor = curHand;
    const WidgetId id = widgetId(ui, "view3dcube");
    setHot(ui, id);
    // No widget call set these, so the cube enters itself before tooltipLast.
    ui.lastId = id;
    ui.lastRect = viewCubeRect(app, view);
    const Vec3 d =
        mirroredCubeDirection(app, all[static_cast<std::size_t>(hovered)].direction, side);
    tooltipLast(ui, "Look from the " + pieceName(d) + " (drag to orbit)");
  }
}

}  // namespace torlen
