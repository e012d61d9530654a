/*
 * Follows clip files from a short description, ClipInfo, to a ClipItem built from it and on to the
 * full load that fills in objects, bounds, component or thumbnail. Refused files end in a broken
 * flag with an error text, while checkClip itself throws FileFormatError. Later tests make clips
 * from vectors and height-field components and have outside tools such as Python and pngcheck
 * confirm the vector clip's bytes. The last test runs the fuzz readers over stored fixtures and
 * needs TORLEN_SOURCE_DIR.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include "base/errors.h"
#include "clipart/clips/clips.h"
#include "clipart/clips/clips_steps.h"
#include "document/torlenfile.h"
#include "fuzz/clipart_readers.h"
#include "imaging/png/png.h"
#include "support/test_support.h"

namespace torlen {
namespace {

using nlohmann::ordered_json;

// Binary mode keeps the mixed line ends of the side-file cases as given. The temporary stream
// closes at the end of the statement, so the text is on disk before the next line reads it.
void writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The kind here is the one in the container's header, separate from the "kind" member inside the
// JSON. The remaining parts, the thumbnail among them, stay empty.
Bytes clipBytes(const std::string& kind, const std::string& json) {
  return packTorlen(kind, json, {}, {}, {});
}

TEST(ClipItems, CheckClipRefusesWhatIsNotAClip) {
  struct Case {
    const char* json;
    const char* error;  // empty: accepted
  };
  // Only a numeric version above 2 is refused as too new: the text "9" passes, and so does a
  // missing version. The format name must match in full, so "torlenclips" fails.
  const Case cases[] = {
      {R"({"format":"torlenclip"})", ""},
      {R"({"format":"torlenclip","version":0})", ""},
      {R"({"format":"torlenclip","version":2})", ""},
      {R"({"format":"torlenclip","version":"9"})", ""},
      {R"({"format":"torlenclip","version":3})",
       "it was saved by a newer version of Torlen (clip format 3; this version reads up to 2)"},
      {R"([1])", "it is not a Torlen clip file"},
      {R"({"format":"torlenclips"})", "it is not a Torlen clip file"},
      {R"({"format":"clip"})", "it is not a Torlen clip file"},
      {R"({"format":1})", "it is not a Torlen clip file"},
  };
  for (const Case& c : cases) {
    const ordered_json value = ordered_json::parse(c.json);
    if (*c.error == 0) {
      EXPECT_NO_THROW(checkClip(value)) << c.json;
    } else {
      try {
        checkClip(value);
        // Reached only when checkClip did not throw. Without it a wrongly accepted value would
        // pass unnoticed.
        ADD_FAILURE() << c.json;
      } catch (const FileFormatError& e) {
        EXPECT_EQ(std::string(e.what()), c.error);
      }
    }
  }
}

TEST(ClipItems, ClipInfoFromTheClipObject) {
  struct Case {
    const char* json;
    const char* name;
    std::vector<std::string> tags;
    ClipKind kind;
    bool twoSided;
    double width;
  };
  // Members of the wrong type fall back one by one: the tag 3 becomes an empty tag and keeps its
  // place, the width "4" becomes 0, and a name of 7 gives way to the file name. An empty name is
  // still a string and stays empty. For twoSided the presence of backComponent counts, even when
  // it is null.
  const Case cases[] = {
      {R"({"format":"torlenclip","name":"Oak","tags":["a",3,"b"],"width":4,"height":2})",
       "Oak",
       {"a", "", "b"},
       ckVectors,
       false,
       4},
      {R"({"format":"torlenclip","tags":"a, b","width":"4"})", "leaf 2", {}, ckVectors, false, 0},
      {R"({"format":"torlenclip","name":"","kind":"component","backComponent":null,"width":2.5})",
       "",
       {},
       ckComponent,
       true,
       2.5},
      {R"({"format":"torlenclip","name":7,"kind":"Component"})", "leaf 2", {}, ckVectors, false, 0},
  };
  for (const Case& c : cases) {
    // The path supplies the fallback name: leaf_2.torlenclip becomes "leaf 2".
    const ClipInfo info = clipInfoFromBytes(clipBytes("clip", c.json), "/lib/leaf_2.torlenclip");
    EXPECT_FALSE(info.broken) << c.json << info.error;
    EXPECT_EQ(info.name, c.name);
    EXPECT_EQ(info.tags, c.tags);
    EXPECT_EQ(info.kind, c.kind);
    EXPECT_EQ(info.twoSided, c.twoSided);
    EXPECT_EQ(info.width, c.width);
  }
  // The JSON is a valid clip, so the refusal must come from the container's kind.
  const ClipInfo project =
      clipInfoFromBytes(clipBytes("project", R"({"format":"torlenclip"})"), "/lib/x.torlenclip");
  EXPECT_TRUE(project.broken);
  EXPECT_EQ(project.error, "it is a Torlen project, not a Torlen clip");
  const ClipInfo newer = clipInfoFromBytes(
      clipBytes("clip", R"({"format":"torlenclip","version":3})"), "/lib/x.torlenclip");
  EXPECT_TRUE(newer.broken);
  EXPECT_NE(newer.error.find("clip format 3"), std::string::npos);
  EXPECT_TRUE(clipInfoFromBytes(Bytes{1, 2, 3}, "/lib/x.torlenclip").broken);
}

TEST(ClipItems, NamesTagsAndSideFiles) {
  EXPECT_EQ(clipDisplayName("/a/oak_leaf-2.svg"), "oak leaf 2");
  EXPECT_EQ(clipDisplayName("/a/rose_garden-border.svg"), "rose garden border");
  // Blanks around a tag go, empty tags are dropped and repeats are removed, but case counts:
  // "Wood" stays beside "wood".
  EXPECT_EQ(parseTags(" wood, sign,,wood ,Wood"),
            (std::vector<std::string>{"wood", "sign", "Wood"}));
  // Only the last extension is replaced; the dot in the folder name b.c must not be taken for it.
  EXPECT_EQ(sidecarPath("/a/b.c/Gear.SVG"), "/a/b.c/Gear.txt");
  EXPECT_EQ(clipKindName(ckModel), "3D model");
  EXPECT_EQ(clipKindName(9), "");

  test::TempDir dir;
  writeText(dir / "Sign.svg", "<svg/>");
  // Three kinds of line end separate the lines. Both tag lines add to one list without repeats,
  // and the line between them, trimmed, becomes the description.
  writeText(dir / "Sign.txt", "Tags: wood, sign, wood\r\n  A sign  \rtags:oak\n");
  ClipInfo info = readClipInfo((dir / "Sign.svg").string());
  EXPECT_EQ(info.tags, (std::vector<std::string>{"wood", "sign", "oak"}));
  EXPECT_EQ(info.description, "A sign");
  EXPECT_EQ(info.kind, ckVectors);
  EXPECT_EQ(info.width, 0);

  // The picture is empty, so the expected bitmap kind has to come from the extension.
  writeText(dir / "Only.png", "");
  writeText(dir / "Only.txt", "TAGS: x\n");
  info = readClipInfo((dir / "Only.png").string());
  EXPECT_EQ(info.kind, ckBitmap);
  EXPECT_EQ(info.description, "");
  EXPECT_EQ(info.tags, std::vector<std::string>{"x"});

  // Only the first 64 KiB of a side file counts.
  writeText(dir / "Log.stl", "");
  // The run of letters fills the limit exactly, which puts the tag line beyond it: no tag is found
  // and the description is kMaxSidecarBytes long.
  writeText(dir / "Log.txt", std::string(kMaxSidecarBytes, 'a') + "\nTags: late\n");
  info = readClipInfo((dir / "Log.stl").string());
  EXPECT_EQ(info.kind, ckModel);
  EXPECT_TRUE(info.tags.empty());
  EXPECT_EQ(info.description.size(), static_cast<std::size_t>(kMaxSidecarBytes));
  EXPECT_EQ(sideStamp((dir / "Log.stl").string()), fileStamp((dir / "Log.txt").string()));
  EXPECT_EQ(sideStamp((dir / "x.TorlenClip").string()), FileStamp{});
  // A missing file gives the default stamp and no error.
  EXPECT_EQ(fileStamp((dir / "missing").string()), FileStamp{});
}

TEST(ClipItems, BoundedReadsRefuseHugeFilesAndFifos) {
  test::TempDir dir;
  const std::string huge = (dir / "huge.torlenclip").string();
  {
    const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // 600 << 20 is 629,145,600 bytes, above the 512 MiB limit. The length alone must cause the
    // refusal, as nothing was written.
    ASSERT_EQ(::ftruncate(fd, (std::int64_t{600} << 20)), 0);  // sparse: costs no disk
    ::close(fd);
  }
  ClipInfo info = readClipInfo(huge);
  EXPECT_TRUE(info.broken);
  EXPECT_EQ(info.error, "it is too large for a clip (600 MiB; at most 512 MiB)");

  const std::string fifo = (dir / "pipe.torlenclip").string();
  // Nothing ever writes to this pipe, so a plain blocking open for reading would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  info = readClipInfo(fifo);
  EXPECT_TRUE(info.broken);
  EXPECT_EQ(info.error, "it is not a regular file");
  // Built from an empty ClipInfo and not from the failed one, so loadClipItem has to find the pipe
  // unfit by itself.
  ClipItemRef item = newClipItem(fifo, false, {}, ClipInfo{});
  loadClipItem(*item);
  EXPECT_TRUE(item->broken);
}

TEST(ClipItems, LoadingCentresVectorsAndReadsPictures) {
  test::TempDir dir;
  writeText(
      dir / "Box.svg",
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="50mm" height="20mm" viewBox="0 0 50 20">)"
      R"(<rect x="0" y="0" width="50" height="20"/></svg>)");
  // The view box matches the size in millimetres, so one drawing unit is 1 mm and the item should
  // measure 50 by 20.
  ClipItemRef box =
      newClipItem((dir / "Box.svg").string(), true, {}, readClipInfo((dir / "Box.svg").string()));
  loadClipItem(*box);
  ASSERT_FALSE(box->broken) << box->error;
  ASSERT_FALSE(box->objects.empty());
  // Centring moves x from 0..50 to -25..25 and y from 0..20 to -10..10.
  EXPECT_NEAR(box->bounds.minX, -25, 1e-9);
  EXPECT_NEAR(box->bounds.maxY, 10, 1e-9);
  EXPECT_NEAR(box->width, 50, 1e-9);
  EXPECT_NEAR(box->height, 20, 1e-9);
  EXPECT_FALSE(box->rings.empty());
  // A second load changes nothing.
  box->objects.clear();
  // Reading the file again would refill the list just cleared, so an empty list shows that a
  // loaded item is left as it is.
  loadClipItem(*box);
  EXPECT_TRUE(box->objects.empty());

  auto image = newImage(800, 600, 3);
  test::writeFile(dir / "Photo.PNG", encodePng(*image, true));
  // The upper-case extension must be recognised as well.
  ClipItemRef photo = newClipItem((dir / "Photo.PNG").string(), false, {}, ClipInfo{});
  loadClipItem(*photo);
  ASSERT_FALSE(photo->broken) << photo->error;
  EXPECT_EQ(photo->width, 800);
  EXPECT_EQ(photo->height, 600);
  test::writeFile(dir / "thumb.png", photo->png);
  // Width and height above are the picture's own pixels, while the thumbnail is a 160 by 160
  // square with alpha, although the picture is 4:3 and has three channels.
  EXPECT_EQ(test::runOrFail("/usr/bin/python3 -c \"import PIL.Image as I; im=I.open('" +
                            (dir / "thumb.png").string() + "'); print(im.size, im.mode)\""),
            "(160, 160) RGBA\n");
  EXPECT_EQ(
      test::runCommand("pngcheck -q " + test::shellQuote((dir / "thumb.png").string())).exitCode,
      0);

  // A component clip keeps its component node and thumbnail; a vector clip its objects.
  const std::string component = (dir / "c.torlenclip").string();
  // The component node holds nothing but an id, so this load must keep it as JSON without needing
  // a complete component.
  test::writeFile(
      component,
      packTorlen("clip", R"({"format":"torlenclip","kind":"component","component":{"id":4}})",
                 photo->png, {}, {}));
  ClipItemRef clip = newClipItem(component, false, {}, readClipInfo(component));
  loadClipItem(*clip);
  ASSERT_FALSE(clip->broken) << clip->error;
  ASSERT_TRUE(clip->component);
  EXPECT_EQ((*clip->component)["id"], 4);
  EXPECT_EQ(clip->png, photo->png);

  // An unfinished tag followed by a byte that is not UTF-8. The load must still finish and mark
  // the item loaded, with no objects.
  test::writeFile(dir / "bad.svg", Bytes{'<', 0xff});
  ClipItemRef bad = newClipItem((dir / "bad.svg").string(), false, {}, ClipInfo{});
  loadClipItem(*bad);
  EXPECT_TRUE(bad->loaded);
  EXPECT_TRUE(bad->objects.empty());
}

TEST(ClipItems, VectorClipsAreCentredAndPack) {
  auto object = std::make_shared<DocObject>();
  object->selected = true;
  // The corners span 40 by 20 around the centre (120, 60), so the first one, (100, 50), is stored
  // as (-20, -10). The Python check below expects these numbers.
  for (Vec2 p : {Vec2{100, 50}, Vec2{140, 50}, Vec2{140, 70}, Vec2{100, 70}}) {
    Vertex v;
    v.p = p;
    object->path.verts.push_back(v);
  }
  object->path.closed = true;
  const DocObjectPtr objects[] = {object};
  // Yields the clip's JSON and its thumbnail together; writeTorlen below puts both into one
  // container.
  const auto [clip, png] = clipJsonForVectors(objects, "Box", "A box", {"a", "b"});
  EXPECT_EQ(object->path.verts[0].p.x, 100);  // the caller's object is unchanged
  test::TempDir dir;
  const std::string path = (dir / "box.torlenclip").string();
  writeTorlen(path, "clip", clip, png, {}, {});
  test::writeFile(dir / "p.png", png);
  EXPECT_NE(test::runOrFail("pngcheck -v " + test::shellQuote((dir / "p.png").string()))
                .find("256 x 256"),
            std::string::npos);
  // The container read back by Python's zlib from the format's own layout.
  EXPECT_EQ(
      test::runOrFail(
          "/usr/bin/python3 -c " +
          test::shellQuote("import sys,zlib,json,collections\n"
                           "d=open(sys.argv[1],'rb').read(); e=d.index(b'\\n'); h=d[:e].split()\n"
                           "t=int(h[2]); n=int(h[3]); j=zlib.decompress(d[e+1+t:e+1+t+n])\n"
                           "o=json.loads(j, object_pairs_hook=collections.OrderedDict)\n"
                           "print(h[1].decode(), list(o), o['width'], o['height'],"
                           " o['objects'][0]['path']['v'][0]['p'])") +
          " " + test::shellQuote(path)),
      "clip ['format', 'version', 'kind', 'name', 'description', 'tags', 'width', 'height', "
      "'objects', 'created'] 40.0 20.0 [-20.0, -10.0]\n");
  ClipItemRef item = newClipItem(path, true, fileStamp(path), readClipInfo(path));
  EXPECT_EQ(item->width, 40);
  // The clip is already in the packed form, so its bytes must come out exactly as they are on
  // disk.
  EXPECT_EQ(clipFileBytes(*item), test::readFile(path));

  ClipInfo bitmap;
  bitmap.kind = ckBitmap;
  // One item of each outcome: a bitmap, a vector item whose file was never written, and the clip
  // from above. The first two are skipped and only the third is packed.
  const ClipItemRef skipped[] = {newClipItem((dir / "p.png").string(), true, {}, bitmap),
                                 newClipItem((dir / "none.svg").string(), true, {}, ClipInfo{}),
                                 item};
  const PackableClips packed = packableClipFiles(skipped);
  EXPECT_EQ(packed.files.size(), 1u);
  ASSERT_EQ(packed.skipped.size(), 2u);
  // Skipped items are handed back themselves, in the order given, so a caller can name them.
  EXPECT_EQ(packed.skipped[0], skipped[0]);
}

TEST(ClipItems, ComponentsAreCroppedToTheirFootprint) {
  Component source;
  source.field = std::make_shared<HeightGrid>();
  source.field->w = 10;
  source.field->h = 6;
  source.field->cell = 0.5;
  source.field->ox = 7;
  source.field->data.assign(60, 1);
  source.mask.assign(60, 0);
  // Marks columns 3 to 6 and rows 2 to 4 in a row-by-row grid 10 cells wide; the crop should
  // therefore be 4 by 3.
  for (int y = 2; y < 5; ++y)
    for (int x = 3; x < 7; ++x) source.mask[static_cast<std::size_t>(x + y * 10)] = 1;
  source.cellX = 40;
  source.cellY = -3;
  source.topGap = 2;
  source.src = std::make_shared<SourceLink>();  // a link whose appearance is not current
  struct Case {
    bool twoSided;
    double ox, oy;
  };
  // Two-sided: the uncropped grid's centre at (0, 0), the crop cut 3 cells left, 2 below.
  for (const Case& c : {Case{false, 0, 0}, Case{true, (3 - 5) * 0.5, (2 - 3) * 0.5}}) {
    const ComponentRef clip = prepareClipComponent(source, c.twoSided, {"Leaf", false});
    ASSERT_TRUE(clip && clip->field);
    EXPECT_EQ(clip->field->w, 4);
    EXPECT_EQ(clip->field->h, 3);
    EXPECT_EQ(clip->field->ox, c.ox);
    EXPECT_EQ(clip->field->oy, c.oy);
    // The position, the gap and the source link belong to the place the component came from, so
    // the clip starts without them.
    EXPECT_EQ(clip->cellX, 0);
    EXPECT_EQ(clip->topGap, 0);
    EXPECT_EQ(clip->name, "Leaf");
    EXPECT_FALSE(clip->src);
  }
  // The source holds its grid through a shared pointer, so cropping in place would change the
  // caller's component.
  EXPECT_EQ(source.field->w, 10);
  EXPECT_EQ(source.field->ox, 7);
}

// The fuzz targets' fixtures: each reader takes every file of its folder without an error
// escaping other than the project's own.
TEST(ClipItems, FuzzFixturesRead) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  // Stops before the next line, which would otherwise build a path from a null pointer.
  ASSERT_NE(source, nullptr) << "TORLEN_SOURCE_DIR is not set";
  const std::filesystem::path fixtures = std::filesystem::path(source) / "tests/fixtures";
  const std::pair<const char*, void (*)(fuzz::Input)> readers[] = {
      {"clip", fuzz::readClip},
      {"clipprev", fuzz::readClipPreview},
      {"clipindex", fuzz::readClipIndex},
      {"clippack", fuzz::installClipPackBytes},
      {"clip_sidecar", fuzz::readClipSidecarBytes}};
  for (const auto& [folder, read] : readers) {
    // Counts the files read, so that an empty folder fails the test and does not pass with nothing
    // checked.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(fixtures / folder)) {
      const Bytes data = test::readFile(entry.path());
      EXPECT_NO_THROW(read(data)) << entry.path();
      ++files;
    }
    EXPECT_GT(files, 0) << folder;
  }
  ClipInfo info = clipInfoFromBytes(test::readFile(fixtures / "clip/component.torlenclip"),
                                    "/lib/c.torlenclip");
  EXPECT_FALSE(info.broken) << info.error;
  EXPECT_TRUE(info.twoSided);
  // Loads straight from bytes into a default item, without the ClipInfo step or a path.
  ClipItem vectors;
  loadClipFromBytes(vectors, test::readFile(fixtures / "clip/vectors.torlenclip"));
  EXPECT_EQ(vectors.objects.size(), 1u);
}

}  // namespace
}  // namespace torlen
