// Path data: the d attribute's commands and the elliptical arc.

#include <algorithm>
#include <cmath>

#include "base/constants.h"
#include "geometry/core/core.h"
#include "geometry/path/path.h"
#include "vectorio/svg/svg_steps.h"

namespace torlen {

namespace {

constexpr double kHalfPi = 1.5707963267948966;

constexpr bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isFiniteSvgPoint(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// How many numbers (or flags) a command reads; 0 for Z, -1 for a letter that
// is not a command.
int argumentCount(char upper) {
  switch (upper) {
    case 'M':
    case 'L':
    case 'T':
      return 2;
    case 'H':
    case 'V':
      return 1;
    case 'C':
      return 6;
    case 'S':
    case 'Q':
      return 4;
    case 'A':
      return 7;
    case 'Z':
      return 0;
    default:
      return -1;
  }
}

constexpr char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// The reader's state while it walks one d text.
class PathDataReader {
 public:
  explicit PathDataReader(std::string_view d) : cursor_{d} {}

  std::vector<Path> read() {
    while (step()) {}
    if (current_.verts.size() > 1) out_.push_back(std::move(current_));
    return std::move(out_);
  }

 private:
  // One command; false at the end of the data or at a fault.
  bool step() {
    std::string_view d = cursor_.text;
    skipSvgBlanks(cursor_);
    if (cursor_.pos >= d.size()) return false;
    char c = d[cursor_.pos];
    if (isAsciiLetter(c)) {
      if (argumentCount(upperAscii(c)) < 0) return false;
      command_ = c;
      ++cursor_.pos;
    } else if (command_ == 0 || upperAscii(command_) == 'Z') {
      return false;
    }
    char upper = upperAscii(command_);
    int count = argumentCount(upper);
    double a[7] = {};
    for (int i = 0; i < count; ++i) {
      bool isFlag = upper == 'A' && (i == 3 || i == 4);
      if (isFlag) {
        std::optional<bool> f = scanSvgFlag(cursor_);
        if (!f) return false;
        a[i] = *f ? 1 : 0;
      } else {
        std::optional<double> v = scanSvgNumber(cursor_);
        if (!v) return false;
        a[i] = *v;
      }
    }
    execute(upper, command_ != upper, a);
    previous_ = upper;
    // A moveto's further coordinate pairs are linetos.
    if (upper == 'M') command_ = command_ == 'M' ? 'L' : 'l';
    return true;
  }

  void execute(char upper, bool relative, const double* a) {
    auto point = [&](double x, double y) {
      return relative ? Vec2{current_point_.x + x, current_point_.y + y} : Vec2{x, y};
    };
    if (upper != 'M' && upper != 'Z' && current_.verts.empty()) addVertex(current_, current_point_);
    Vec2 end = current_point_;
    switch (upper) {
      case 'M':
        end = point(a[0], a[1]);
        if (current_.verts.size() > 1) out_.push_back(std::move(current_));
        current_ = Path{};
        addVertex(current_, end);
        subpath_start_ = end;
        break;
      case 'L':
        end = point(a[0], a[1]);
        lineTo(current_, end);
        break;
      case 'H':
        end = {relative ? current_point_.x + a[0] : a[0], current_point_.y};
        lineTo(current_, end);
        break;
      case 'V':
        end = {current_point_.x, relative ? current_point_.y + a[0] : a[0]};
        lineTo(current_, end);
        break;
      case 'C':
      case 'S': {
        bool smooth = upper == 'S';
        Vec2 c1 = smooth ? (previous_ == 'C' || previous_ == 'S'
                                ? current_point_ * 2 - last_cubic_control_
                                : current_point_)
                         : point(a[0], a[1]);
        const double* rest = smooth ? a : a + 2;
        Vec2 c2 = point(rest[0], rest[1]);
        end = point(rest[2], rest[3]);
        bezierTo(current_, c1, c2, end);
        last_cubic_control_ = c2;
        break;
      }
      case 'Q':
      case 'T': {
        bool smooth = upper == 'T';
        Vec2 control =
            smooth ? (previous_ == 'Q' || previous_ == 'T' ? current_point_ * 2 - last_quad_control_
                                                           : current_point_)
                   : point(a[0], a[1]);
        end = smooth ? point(a[0], a[1]) : point(a[2], a[3]);
        quadTo(current_, control, end);
        last_quad_control_ = control;
        break;
      }
      case 'A':
        end = point(a[5], a[6]);
        svgArcToPath(current_, current_point_, a[0], a[1], a[2], a[3] != 0, a[4] != 0, end);
        break;
      case 'Z':
        closeSubpath();
        end = subpath_start_;
        break;
    }
    current_point_ = end;
  }

  void closeSubpath() {
    std::vector<Vertex>& v = current_.verts;
    if (v.size() > 1) {
      if (v.size() > 2 && std::abs(v.back().p.x - v.front().p.x) <= 1e-6 &&
          std::abs(v.back().p.y - v.front().p.y) <= 1e-6) {
        v.back().p = v.front().p;
      }
      closePath(current_);
      out_.push_back(std::move(current_));
    }
    current_ = Path{};
    addVertex(current_, subpath_start_);
  }

  SvgCursor cursor_;
  std::vector<Path> out_;
  Path current_;
  Vec2 current_point_;
  Vec2 subpath_start_;
  char command_ = 0;   // as written, so its case says whether it is relative
  char previous_ = 0;  // upper case
  Vec2 last_cubic_control_;
  Vec2 last_quad_control_;
};

}  // namespace

std::optional<bool> scanSvgFlag(SvgCursor& cursor) {
  std::string_view t = cursor.text;
  skipSvgBlanks(cursor);
  if (cursor.pos >= t.size() || (t[cursor.pos] != '0' && t[cursor.pos] != '1')) return std::nullopt;
  return t[cursor.pos++] == '1';
}

std::vector<Path> parseSvgPathData(std::string_view d) { return PathDataReader(d).read(); }

void svgArcToPath(Path& path, Vec2 p0, double rx, double ry, double rotationDegrees, bool largeArc,
                  bool sweep, Vec2 p1) {
  if (std::abs(p1.x - p0.x) <= 1e-12 && std::abs(p1.y - p0.y) <= 1e-12) return;
  rx = std::abs(rx);
  ry = std::abs(ry);
  if (rx < 1e-12 || ry < 1e-12) {
    lineTo(path, p1);
    return;
  }
  // Endpoint to centre conversion (SVG 1.1, implementation notes F.6.5).
  double phi = rotationDegrees * kPi / 180;
  double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
  double dx = (p0.x - p1.x) / 2, dy = (p0.y - p1.y) / 2;
  double x1 = cosPhi * dx + sinPhi * dy;
  double y1 = cosPhi * dy - sinPhi * dx;
  double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
  if (lambda > 1) {
    double s = std::sqrt(lambda);
    rx *= s;
    ry *= s;
  }
  // q = (rx^2 ry^2 - rx^2 y1^2 - ry^2 x1^2) / (rx^2 y1^2 + ry^2 x1^2), divided
  // through by rx^2 ry^2 so that huge radii do not overflow into inf * 0.
  // The radii can be so large against the chord that lambda underflows: the
  // arc is then its chord.
  lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
  if (!(lambda > 0)) {
    lineTo(path, p1);
    return;
  }
  double q = (1 - lambda) / lambda;
  double factor = q > 0 ? std::sqrt(q) : 0;
  if (largeArc == sweep) factor = -factor;
  double cx1 = factor * rx * y1 / ry;
  double cy1 = -factor * ry * x1 / rx;
  Vec2 centre{cosPhi * cx1 - sinPhi * cy1 + (p0.x + p1.x) / 2,
              sinPhi * cx1 + cosPhi * cy1 + (p0.y + p1.y) / 2};
  Vec2 u{(x1 - cx1) / rx, (y1 - cy1) / ry};
  Vec2 v{(-x1 - cx1) / rx, (-y1 - cy1) / ry};
  double theta1 = std::atan2(u.y, u.x);
  double delta = std::atan2(cross(u, v), dot(u, v));
  if (sweep && delta < 0) delta += 2 * kPi;
  if (!sweep && delta > 0) delta -= 2 * kPi;
  // Huge or tiny radii can leave the centre or the sweep infinite or NaN;
  // such an arc is drawn as its chord, like the other degenerate ones.
  if (!isFiniteSvgPoint(centre) || !std::isfinite(theta1) || !std::isfinite(delta) ||
      std::abs(delta) < 1e-12) {
    lineTo(path, p1);
    return;
  }
  // A point given in the ellipse's own axes.
  auto fromAxes = [&](double ax, double ay) {
    return centre + Vec2{cosPhi * ax - sinPhi * ay, sinPhi * ax + cosPhi * ay};
  };
  if (std::abs(rx - ry) <= std::max(rx, ry) * 1e-9) {
    if (std::abs(delta) > 3.141592654589793) {
      double half = theta1 + delta / 2;
      Vec2 middle = fromAxes(rx * std::cos(half), rx * std::sin(half));
      double bulge = bulgeFromSweep(delta / 2);
      arcTo(path, middle, bulge);
      arcTo(path, p1, bulge);
    } else {
      arcTo(path, p1, bulgeFromSweep(delta));
    }
    return;
  }
  // |delta| <= 2 pi, so at most four pieces.
  int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(delta) / kHalfPi - 1e-9)));
  double step = delta / pieces;
  double k = 4.0 / 3.0 * std::tan(step / 4);
  for (int i = 0; i < pieces; ++i) {
    double a = theta1 + i * step;
    double b = a + step;
    double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    Vec2 c1 = fromAxes(rx * (ca - k * sa), ry * (sa + k * ca));
    Vec2 c2 = fromAxes(rx * (cb + k * sb), ry * (sb - k * cb));
    Vec2 end = i + 1 == pieces ? p1 : fromAxes(rx * cb, ry * sb);
    bezierTo(path, c1, c2, end);
  }
}

}  // namespace torlen
