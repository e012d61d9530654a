// The small pieces that every diagram of the manual writes: numbers, point lists, text, and
// the shapes a diagram's document starts from.

#include "help/manual_svg.h"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace torlen::manual {

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

std::string points(const std::vector<Vec2>& list, Vec2 at) {
  std::string out;
  for (const Vec2 p : list) out += number(p.x + at.x) + "," + number(p.y + at.y) + " ";
  if (!out.empty()) out.pop_back();
  return out;
}

std::string escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

DocObjectPtr addShape(AppState& app, Path path) {
  auto o = std::make_shared<DocObject>();
  o->id = app.doc->nextId++;
  o->path = std::move(path);
  app.doc->objects.push_back(o);
  return o;
}

std::vector<Vec2> starPoints(Vec2 c, double outer, double inner) {
  std::vector<Vec2> points;
  for (int i = 0; i < 10; ++i) {
    const double a = std::numbers::pi / 2 + i * std::numbers::pi / 5;
    const double r = i % 2 == 0 ? outer : inner;
    points.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return points;
}

std::vector<Vec2> circlePoints(Vec2 c, double r) {
  std::vector<Vec2> points;
  for (int i = 0; i < 48; ++i) {
    const double a = i * 2 * std::numbers::pi / 48;
    points.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return points;
}

}  // namespace torlen::manual
