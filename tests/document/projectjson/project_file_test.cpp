// Oracle: Python's zlib, json (strict, key order kept) and struct read the projects we save.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>

#include "base/errors.h"
#include "base/json_parse.h"
#include "document/document_dump.h"
#include "document/projectjson/project_generator.h"
#include "document/projectjson/projectjson.h"
#include "document/python_oracle.h"
#include "document/sheets.h"
#include "document/torlenfile.h"
#include "tools/tool_json.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

// Gives the 16 hex digits of a float64, highest first, so 1.0 is 3ff0000000000000. Unlike a
// decimal text this tells -0 from 0 and loses no precision. The Python script builds the same
// digits by reversing the little-endian bytes, so both sides have to keep this form.
std::string bitsOf(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
  return text;
}

// Flattens a toolpath to text for comparison. The words "ids" and "moves" mark where the lists of
// varying length begin, and a toolpath without a tool gives "none". A field left out here would
// not be noticed if saving lost it.
std::string dumpToolpath(const Toolpath& tp) {
  test::Dump d;
  d << tp.id << tp.name << tp.opKind << (tp.tool ? toolToJson(*tp.tool).dump() : "none") << tp.safeZ
    << tp.homeX << tp.homeY << tp.homeZ << tp.visible << tp.enabled << double{tp.color[0]}
    << double{tp.color[1]} << double{tp.color[2]} << tp.colorSet << tp.params.get().dump() << "ids";
  for (std::int64_t id : tp.sourceIds) d << id;
  d << tp.projected << tp.rested << tp.restEmptied << tp.seconds << tp.side << tp.sheet
    << tp.sourceHash << tp.burnDepth << tp.avoidLeftOut << tp.avoidBlocked << tp.liftsInMaterial
    << tp.tabsDropped << tp.leadsDropped << static_cast<int>(tp.spoilBoard) << tp.movesStale
    << "moves";
  for (const Move& m : tp.moves) {
    d << static_cast<int>(m.kind) << m.x << m.y << m.z << m.cx << m.cy << m.feed << m.power
      << m.dwell;
  }
  return d.str();
}

// Everything the file keeps of a document, field by field. Pictures are
// compared by their content, since each one read gets a new serial id.
std::string dumpProject(const Document& doc) {
  test::Dump d;
  d << test::dumpDesign(doc) << "side" << doc.activeSide << "next" << doc.nextId << doc.nextPart
    << "notes" << doc.notes << "sheetNotes";
  // Notes are asked for by sheet through sheetNote, once for each sheet name, so this loop doesn't
  // compare the length of the sheetNotes list itself.
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(doc.sheetNames.size()); ++i) {
    d << sheetNote(doc, i);
  }
  d << "files";
  for (const NoteFile& f : doc.noteFiles) {
    d << f.name << static_cast<std::int64_t>(f.bytes.size());
    for (std::uint8_t b : f.bytes) d << int{b};
  }
  d << "quotes";
  for (const Quote& q : doc.quotes) d << quoteToJson(q).dump();
  d << "toolpaths";
  for (const ToolpathPtr& tp : doc.toolpaths) d << dumpToolpath(*tp);
  return d.str();
}

// The pictures of b's objects replaced by a's when their content is the same.
void sharePictures(const std::vector<DocObjectPtr>& a, const std::vector<DocObjectPtr>& b) {
  // The loop indexes both lists with one counter, so a difference in length has to stop this call
  // first. The assertion returns only from the current level of the recursion; callers further up
  // go on with their next objects.
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i]->bitmap && b[i]->bitmap) {
      EXPECT_EQ(a[i]->bitmap->fileBytes, b[i]->bitmap->fileBytes);
      EXPECT_EQ(a[i]->bitmap->pixels, b[i]->bitmap->pixels);
      EXPECT_EQ(a[i]->bitmap->width, b[i]->bitmap->width);
      // After this both objects hold the same picture, so its serial id can no longer make the
      // dumps differ. The content was compared just above, since the dumps can't show such a
      // difference once the pointer is shared.
      b[i]->bitmap = a[i]->bitmap;
    }
    sharePictures(a[i]->children, b[i]->children);
  }
}

// What the file does not keep: note files nothing refers to.
Document expectedAfterOpening(const Document& doc) {
  Document expected = doc;
  // A file counts as used when "embedded:" and its name occur in the document's notes or in the
  // note of a sheet. In generated documents a.png is named in the notes each time, while b.png is
  // named only when there are sheet notes, so both outcomes come up.
  std::erase_if(expected.noteFiles, [&](const NoteFile& f) {
    const std::string reference = "embedded:" + f.name;
    bool used = doc.notes.find(reference) != std::string::npos;
    for (const std::string& note : doc.sheetNotes)
      used = used || note.find(reference) != std::string::npos;
    return !used;
  });
  return expected;
}

// Numbers in document order as Python lists them: integers in decimal, reals
// as the bits of their float64.
void listNumbers(const Json& node, std::string& out) {
  if (node.is_number_float()) {
    out += "F " + bitsOf(node.get<double>()) + "\n";
  } else if (node.is_number_unsigned()) {
    // This branch has to come before the signed one, since is_number_integer is true for unsigned
    // values as well and a value above the int64 maximum would not survive the signed conversion.
    out += "I " + std::to_string(node.get<std::uint64_t>()) + "\n";
  } else if (node.is_number_integer()) {
    out += "I " + std::to_string(node.get<std::int64_t>()) + "\n";
  } else if (node.is_structured()) {
    // Iterating an ordered_json object yields its values in the order they were written, which is
    // also the order of the pairs in the script. Texts, booleans and nulls add no line on either
    // side.
    for (const Json& value : node) listNumbers(value, out);
  }
}

// Lists the moves apart from the other numbers, because the file packs them into base64 texts that
// listNumbers passes over. Each toolpath gives a T line with its count, then one M line per move
// with the kind and eight reals as bits. Toolpaths without moves give nothing, just as the script
// skips them.
std::string listMoves(const Document& doc) {
  std::string out;
  for (const ToolpathPtr& tp : doc.toolpaths) {
    if (tp->moves.empty()) continue;
    out += "T " + std::to_string(tp->moves.size()) + "\n";
    for (const Move& m : tp->moves) {
      out += "M " + std::to_string(m.kind);
      for (double v : {m.x, m.y, m.z, m.cx, m.cy, m.feed, m.power, m.dwell}) out += " " + bitsOf(v);
      out += "\n";
    }
  }
  return out;
}

// Also the number of project files the script has to report at the end.
constexpr int kSeeds = 24;

TEST(ProjectFile, SavedAndOpenedDocumentsAreEqual) {
  test::TempDir dir;
  for (unsigned seed = 1; seed <= kSeeds; ++seed) {
    test::ProjectGenerator generator(seed);
    const DocumentPtr doc = generator.document();
    const auto path = dir / ("p" + std::to_string(seed) + ".torlen");
    // One entry fewer than there are sheet names. The generator makes at least one sheet, so the
    // unsigned subtraction can't wrap.
    const std::vector<Bytes> sheets(doc->sheetNames.size() - 1);
    writeTorlen(path, "project", documentToJson(*doc), {}, sheets, {{}, doc->sheetNames});
    const TorlenParts parts = readTorlenFile(path, "project");
    const DocumentPtr back = documentFromJson(parseJson(parts.json));
    // When every sheet name is empty, the container gives back an empty list rather than a list of
    // empty names.
    const bool named = std::ranges::any_of(doc->sheetNames, [](auto& n) { return !n.empty(); });
    EXPECT_EQ(parts.names, named ? doc->sheetNames : std::vector<std::string>{});
    // Must run before the dumps are compared, because it replaces the pictures that were read by
    // the originals.
    sharePictures(doc->objects, back->objects);
    EXPECT_EQ(dumpProject(*back), dumpProject(expectedAfterOpening(*doc))) << "seed " << seed;
    // Packing the opened document must give the file's bytes again. This catches what the dumps
    // can't see, such as a changed key order or a number written in another form.
    EXPECT_EQ(packTorlenJson("project", documentToJson(*back), {}, sheets, {{}, doc->sheetNames}),
              test::readFile(path))
        << "seed " << seed;
    // The numbers of the whole document come first and the moves after them, in the order in which
    // the script fills its own list.
    std::string expected;
    listNumbers(documentToJson(*doc), expected);
    expected += listMoves(*doc);
    // The script finds this file by replacing ".torlen" with ".expected" in the project's name, so
    // the two names must keep the same stem.
    test::writeFile(dir / ("p" + std::to_string(seed) + ".expected"), test::bytesOf(expected));
  }
  // Each entry of TABLES holds the allowed keys in their order and how many of the leading ones
  // are required: for "top" the 14 keys from format to notes, with noteFiles and later keys
  // optional. A new key in the writer needs its place here. The script cuts the JSON part out by
  // the lengths in the header line, unpacks it, checks the keys and lists the numbers. Moves are
  // rebuilt from columns: arcs as triples of index and centre, feeds, powers and dwells as pairs
  // of index and value, with 0 where a move has no entry.
  const std::string out = test::runPythonOracle(dir, R"(
import sys, zlib, json, struct, base64, glob
TABLES = {
  'top': (['format', 'version', 'job', 'layers', 'activeLayer', 'nextId', 'nextPart', 'objects',
           'toolpaths', 'activeSide', 'sheets', 'activeSheet', 'guides', 'notes', 'noteFiles',
           'modelTabs', 'sheetStock', 'sheetNotes', 'quotes'], 14),
  'job': (['name', 'units', 'width', 'height', 'thickness', 'origin', 'zZero', 'resolution',
           'modelingPlane', 'notes', 'doubleSided', 'flipHorizontal', 'material', 'skin'], 14),
  'layer': (['id', 'name', 'visible', 'locked', 'color'], 5),
  'object': (['id', 'kind', 'name', 'layer', 'side', 'sheet', 'avoid', 'path', 'text', 'paths',
              'children', 'bitmap', 'origin', 'size'], 4),
  'avoid': (['clearance', 'passOver'], 2),
  'path': (['closed', 'v'], 2),
  'vertex': (['p', 'b', 'c1', 'c2'], 1),
  'text': (['text', 'fontFamily', 'fontPath', 'bold', 'italic', 'weld', 'size', 'align',
            'charSpacing', 'lineSpacing', 'anchor', 'rotation', 'onCurve', 'curve', 'curveOffset',
            'curvePos'], 12),
  'bitmap': (['width', 'height', 'png'], 3),
  'toolpath': (['id', 'name', 'opKind', 'tool', 'visible', 'enabled', 'color', 'params',
                'sourceIds', 'safeZ', 'homeX', 'homeY', 'homeZ', 'side', 'sourceHash', 'projected',
                'rested', 'sheet', 'colorSet', 'burnDepth', 'avoidLeftOut', 'avoidBlocked',
                'liftsInMaterial', 'tabsDropped', 'leadsDropped', 'restEmptied', 'spoilBoard',
                'moves'], 17),
  'moves': (['n', 'kinds', 'pts', 'arcs', 'feeds', 'seconds', 'powers', 'dwells'], 6),
  'guide': (['v', 'pos'], 2),
  'tabs': (['width', 'inward', 'length', 'thickness', 'items'], 5),
  'tab': (['x', 'y', 'dx', 'dy', 'sheet', 'width', 'inward', 'length', 'angle', 'thickness',
           'part', 'top'], 11),
  'sheet': (['material', 'skin', 'thickness', 'width', 'height', 'origin', 'zZero'], 3),
}
class Obj:
    def __init__(self, pairs): self.pairs = pairs
    def get(self, key):
        return next((v for k, v in self.pairs if k == key), None)
def refuse(token): raise ValueError('non-standard token ' + token)
def check(obj, table):
    keys = [k for k, _ in obj.pairs]
    names, always = TABLES[table]
    assert all(k in names for k in keys), (table, keys)
    at = [names.index(k) for k in keys]
    assert at == sorted(at) and len(set(at)) == len(at), (table, keys)
    assert all(n in keys for n in names[:always]), (table, keys)
def walk(v, out):
    if isinstance(v, bool) or v is None or isinstance(v, str): return
    if isinstance(v, float): out.append('F ' + struct.pack('<d', v)[::-1].hex())
    elif isinstance(v, int): out.append('I %d' % v)
    elif isinstance(v, list):
        for e in v: walk(e, out)
    else:
        for _, e in v.pairs: walk(e, out)
def checkObject(o):
    check(o, 'object')
    if o.get('avoid'): check(o.get('avoid'), 'avoid')
    for p in [o.get('path'), o.get('text') and o.get('text').get('curve')] + (o.get('paths') or []):
        if p:
            check(p, 'path')
            for v in p.get('v'): check(v, 'vertex')
    if o.get('text'): check(o.get('text'), 'text')
    if o.get('bitmap'): check(o.get('bitmap'), 'bitmap')
    for c in o.get('children') or []: checkObject(c)
def column(text, size):
    data = base64.b64decode(text, validate=True)
    return struct.unpack('<%dd' % (len(data) // 8), data[:len(data) // 8 * 8])
for name in sorted(glob.glob(sys.argv[1] + '/p*.torlen')):
    data = open(name, 'rb').read()
    nl = data.index(b'\n')
    _, kind, t, j = data[:nl].split(b' ')
    part = data[nl + 1 + int(t):nl + 1 + int(t) + int(j)]
    assert part[:2] == b'\x78\x9c'
    text = zlib.decompress(part)
    assert struct.unpack('>I', part[-4:])[0] == zlib.adler32(text)
    doc = json.loads(text.decode('utf-8'), object_pairs_hook=Obj, parse_constant=refuse)
    check(doc, 'top')
    check(doc.get('job'), 'job')
    for l in doc.get('layers'): check(l, 'layer')
    for g in doc.get('guides'): check(g, 'guide')
    for s in doc.get('sheetStock') or []: check(s, 'sheet')
    if doc.get('modelTabs'):
        check(doc.get('modelTabs'), 'tabs')
        for t in doc.get('modelTabs').get('items'): check(t, 'tab')
    for o in doc.get('objects'): checkObject(o)
    out = []
    walk(doc, out)
    for tp in doc.get('toolpaths'):
        check(tp, 'toolpath')
        m = tp.get('moves')
        if not m: continue
        check(m, 'moves')
        n = m.get('n')
        kinds = base64.b64decode(m.get('kinds'), validate=True)
        pts = column(m.get('pts'), 3)
        moves = [[kinds[i], pts[3 * i], pts[3 * i + 1], pts[3 * i + 2], 0.0, 0.0, 0.0, 0.0, 0.0] for i in range(n)]
        arcs = column(m.get('arcs'), 3)
        for i in range(0, len(arcs) // 3 * 3, 3): moves[int(arcs[i])][4:6] = arcs[i + 1:i + 3]
        for key, field in (('feeds', 6), ('powers', 7), ('dwells', 8)):
            values = column(m.get(key) or '', 2)
            for i in range(0, len(values), 2): moves[int(values[i])][field] = values[i + 1]
        out.append('T %d' % n)
        for mv in moves:
            out.append('M %d ' % mv[0] + ' '.join(struct.pack('<d', v)[::-1].hex() for v in mv[1:]))
    expected = open(name.replace('.torlen', '.expected')).read().splitlines()
    if out != expected:
        bad = next(i for i in range(min(len(out), len(expected)) + 1) if i >= len(out) or i >= len(expected) or out[i] != expected[i])
        print(name, 'differs at line', bad, out[bad:bad + 1], expected[bad:bad + 1])
print('checked', len(glob.glob(sys.argv[1] + '/p*.torlen')))
)");
  // The count is printed last, so a failed assertion in the script ends it before that line, and a
  // difference in the numbers adds a line of its own. Either way the output is no longer equal.
  EXPECT_EQ(out, "checked " + std::to_string(kSeeds) + "\n");
}

// The whole open path: the container, the bounded parse, the document.
std::string openMessage(std::span<const std::uint8_t> data, const ProjectLimits& limits = {}) {
  try {
    documentFromJson(parseJson(unpackTorlen(data, "project").json), limits);
  } catch (const std::exception& e) {
    return describeFileError(e);
  }
  return "opened";
}

// Takes the JSON as plain text and doesn't parse it, so malformed text can be put into an intact
// container.
Bytes projectFile(const std::string& json) { return packTorlen("project", json, {}, {}, {}); }

TEST(ProjectFile, EveryCutGivesOnlyTheContainerMessages) {
  test::ProjectGenerator generator(3);
  DocumentPtr doc = newDocument();
  doc->objects.push_back(generator.object(1, 1));
  doc->toolpaths.push_back(generator.toolpath(1));
  // The extra blocks of 20 and 9 bytes and the sheet name give the container more than its JSON
  // part, so the cuts can fall in those too.
  const Bytes file = packTorlenJson("project", documentToJson(*doc), Bytes(20, 1),
                                    std::vector<Bytes>{Bytes(9, 2)}, {{}, {"Top"}});
  // "opened" has to be allowed because the last cut is the whole file. A message from the JSON
  // parser or the document reader would mean that a shortened container had been taken for a
  // complete one.
  const std::set<std::string> allowed = {"it is not a Torlen project",
                                         "the file is cut short (it may not have finished copying)",
                                         "opened"};
  // The bound is inclusive: the cuts run from no bytes at all up to the full size.
  for (std::size_t cut = 0; cut <= file.size(); ++cut) {
    const std::string message = openMessage(std::span(file).first(cut));
    EXPECT_TRUE(allowed.count(message)) << cut << ": " << message;
  }
}

TEST(ProjectFile, HostileDocumentsEndWithTheirMessage) {
  std::string nested;
  // Each group opens two levels, an object and an array, so the limit of 512 is reached near the
  // 256th group. The text is never closed, and the message still speaks of depth, which shows that
  // parsing stops there and doesn't run on to the end. Recursion without a limit could use up the
  // stack.
  for (int i = 0; i < 100000; ++i) nested += R"({"kind":"group","children":[)";
  const std::string groups = R"({"format":"torlen","objects":[)" + nested;
  struct Case {
    std::string json;
    std::string message;
  };
  const std::string damaged = "it is not a Torlen file, or it is damaged (";
  // The cases fail at different stages: the parser for depth, overflow and NaN, the document
  // reader for the version and the missing key. The version 18446744073709551615 is beyond int64
  // and must appear with its own digits. In the last case the points are not valid base64, yet the
  // project opens.
  const Case cases[] = {
      {std::string(100000, '['), damaged + "JSON nested more than 512 levels deep)"},
      {groups, damaged + "JSON nested more than 512 levels deep)"},
      {R"({"format":"torlen","version":18446744073709551615})",
       "it was saved by a newer version of Torlen (project format 18446744073709551615; this "
       "version reads up to 1)"},
      {R"({"format":"torlen","objects":[{"kind":"path"}]})",
       "it is damaged, or was saved by a version of Torlen this one can't read (KeyError: key not "
       "found: path)"},
      {R"({"format":"torlen","x":1e999})", damaged + "number overflow parsing '1e999')"},
      {R"({"format":"torlen","x":NaN})",
       damaged + "parse error at line 1, column 24: syntax error while parsing value - invalid "
                 "literal; last read: '\"x\":N')"},
      {R"({"format":"torlen","toolpaths":[{"tool":{},"moves":{"n":1,"kinds":"AA==","pts":"!"}}]})",
       "opened"},
  };
  // The failure text shows only the first 80 characters, as some inputs are longer than 100000.
  for (const Case& c : cases)
    EXPECT_EQ(openMessage(projectFile(c.json)), c.message) << c.json.substr(0, 80);
}

TEST(ProjectFile, PicturesPastTheLimitAreRefused) {
  test::ProjectGenerator generator(5);
  DocumentPtr doc = newDocument();
  for (int i = 0; i < 20; ++i) {
    DocObjectPtr picture = generator.object(0, 1);
    // Depth 0 can't give a group, so there are no children, and whatever kind was drawn is
    // replaced by a bitmap here.
    picture->kind = okBitmap;
    picture->bitmap = newBitmap(newImage(128, 128, 4), {}, true);
    doc->objects.push_back(picture);
  }
  const Bytes file = packTorlenJson("project", documentToJson(*doc), {}, {}, {});
  // Each picture takes 128 * 128 * 4 = 65536 bytes, 20 of them 1310720. A limit of exactly that
  // sum still opens the file.
  EXPECT_EQ(openMessage(file, {std::int64_t{20} * 128 * 128 * 4}), "opened");
  // Sixteen pictures fill 1 MiB exactly and the 17th goes over it. Each would fit alone, so the
  // limit must apply to their sum.
  EXPECT_EQ(openMessage(file, {std::int64_t{1} << 20}),
            "its pictures are too large to open (more than 1 MiB of pixels)");
}

}  // namespace
}  // namespace torlen
