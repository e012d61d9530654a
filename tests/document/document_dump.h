/*
 * Flattens a design object or a whole document into one string, so that a test can compare two
 * states with a single string comparison. The overloads for records break their fields down to
 * words, numbers and flags, which all reach the shared text through one private helper and return
 * the same object for chaining. Objects recurse into their children. Field order is part of the
 * result, so a text stored elsewhere stops matching once a field is added or moved.
 */
#pragma once

// Canonical text of documents and objects for comparisons that must be exact
// to the bit: every real is written in hexadecimal.

#include <cstdio>
#include <string>

#include "document/document.h"

namespace torlen::test {

class Dump {
 public:
  Dump& operator<<(const char* word) { return add(word); }
  // The quotes keep stored text apart from the bare marker words: a sheet named sheets does not
  // read like the marker that starts the sheet list.
  Dump& operator<<(const std::string& text) { return add("\"" + text + "\""); }
  // The longest finite result, such as -0x1.fffffffffffffp+1023, has 24 characters and fits the
  // buffer. Zero and negative zero give different texts although == calls them equal.
  Dump& operator<<(double v) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%a", v);
    return add(buffer);
  }
  Dump& operator<<(std::int64_t v) { return add(std::to_string(v)); }
  Dump& operator<<(int v) { return add(std::to_string(v)); }
  Dump& operator<<(bool v) { return add(v ? "T" : "F"); }
  Dump& operator<<(Vec2 p) { return *this << p.x << p.y; }
  // The count is cast because a size_t argument would be ambiguous between the number overloads.
  // Bulge and both control points are written whatever the vertex kind, so a difference in a value
  // that the kind may not use still shows.
  Dump& operator<<(const Path& path) {
    *this << "path" << path.closed << static_cast<std::int64_t>(path.verts.size());
    for (const Vertex& v : path.verts) {
      *this << v.p << static_cast<int>(v.kind) << v.bulge << v.c1 << v.c2;
    }
    return *this;
  }
  Dump& operator<<(const TextSettings& t) {
    return *this << "text" << t.text << t.fontFamily << t.fontPath << t.bold << t.italic << t.size
                 << static_cast<int>(t.align) << t.charSpacing << t.lineSpacing << t.anchor
                 << t.rotation << t.onCurve << t.curve << t.curveOffset << t.curvePos
                 << t.hasCurvePos << t.weld;
  }
  // The braces show nesting: a group holding A and B differs from a group holding A followed by B.
  // Children are dereferenced unchecked, so none may be null.
  Dump& operator<<(const DocObject& o) {
    *this << "{" << o.id << static_cast<int>(o.kind) << o.name << o.layer << o.selected << o.path
          << o.text << "outlines";
    for (const Path& p : o.outlines) *this << p;
    *this << "children";
    for (const DocObjectPtr& child : o.children) *this << *child;
    // A bitmap counts by its id alone, with -1 for none; two bitmaps with equal ids compare equal
    // here whatever their pixels.
    return *this << o.side << o.sheet << (o.bitmap ? o.bitmap->id : std::int64_t{-1}) << o.origin
                 << o.size << o.avoid << o.clearance << o.passOver << "}";
  }
  Dump& operator<<(const JobSetup& j) {
    return *this << "job" << j.name << static_cast<int>(j.units) << j.width << j.height
                 << j.thickness << static_cast<int>(j.origin) << static_cast<int>(j.zZero)
                 << static_cast<int>(j.resolution) << j.modelingPlane << j.notes << j.doubleSided
                 << j.flipHorizontal << j.material << j.skin;
  }
  Dump& operator<<(const Sheet& s) {
    return *this << "sheet" << s.material << s.skin << s.thickness << s.width << s.height
                 << s.hasOrigin << static_cast<int>(s.origin) << s.hasZZero
                 << static_cast<int>(s.zZero);
  }

  std::string str() const { return text_; }

 private:
  Dump& add(const std::string& word) {
    // The trailing space keeps neighbours apart: 1 then 23 gives "1 23 ", 12 then 3 gives "12 3 ".
    text_ += word;
    text_ += ' ';
    return *this;
  }
  std::string text_;
};

inline std::string dumpObject(const DocObject& object) { return (Dump() << object).str(); }

// What an undo step holds of the design, sheet notes apart.
inline std::string dumpDesign(const Document& doc) {
  // The changed flag, nextId, selectionOrder and toolpaths are not written, so equal dumps say
  // nothing about those.
  Dump d;
  d << doc.job << "activeLayer" << doc.activeLayer << "names";
  // List lengths are not written; the marker word after each list ends it.
  for (const std::string& name : doc.sheetNames) d << name;
  d << "sheets";
  for (const Sheet& s : doc.sheets) d << s;
  d << "base" << doc.baseThickness << doc.baseWidth << doc.baseHeight
    << static_cast<int>(doc.baseOrigin) << static_cast<int>(doc.baseZZero) << "active"
    << doc.activeSheet << "guides";
  for (const Guide& g : doc.guides) d << g.v << g.pos;
  d << "tabs";
  for (const ModelTab& t : doc.modelTabs) {
    d << t.part << t.x << t.y << t.dx << t.dy << t.sheet << t.width << t.inward << t.length
      << t.angle << t.thickness << t.hasTop << t.top;
  }
  d << doc.tabWidth << doc.tabInward << doc.tabLength << doc.tabThickness << "layers";
  for (const LayerPtr& l : doc.layers) {
    d << l->id << l->name << l->visible << l->locked << double{l->color[0]} << double{l->color[1]}
      << double{l->color[2]};
  }
  d << "objects";
  for (const DocObjectPtr& o : doc.objects) d << *o;
  return d.str();
}

}  // namespace torlen::test
