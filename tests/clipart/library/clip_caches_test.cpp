/*
 * Tests what the clip library keeps on disk between runs: an index of clip details and one preview
 * entry per clip. Both are tied to a file's stamp, so a changed file must miss rather than return
 * old data. The index is also held in process memory, so tests call resetClipIndex to make the
 * next lookup read the folder again, as a new process would. Python reads the written files
 * independently, and damaged or foreign input is fed straight to the parsers. The move of an old
 * cache folder to its new place is tested on real folders and links.
 */
#include <gtest/gtest.h>
#include <sys/time.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include "base/file_io.h"
#include "clipart/library/library.h"
#include "clipart/library/library_steps.h"
#include "support/test_support.h"

namespace torlen {
namespace {

// The stream is closed when the statement ends, so a stamp taken on the next line already sees the
// full file.
void writeCacheText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Sets a file's last-write time to whole seconds since 1970.
void setTime(const std::filesystem::path& path, long seconds) {
  // utimes takes the access time first and the modification time second. Both are set, with no
  // microseconds.
  const timeval times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

// The argument reaches the script as sys.argv[1]. Both are quoted, so quotes and newlines in the
// script survive the shell.
std::string python(const std::string& script, const std::string& arg) {
  return test::runOrFail("/usr/bin/python3 -c " + test::shellQuote(script) + " " +
                         test::shellQuote(arg));
}

TEST(ClipCaches, IndexRoundTripsAndPrunes) {
  // Earlier tests in the same process may have left an index in memory, which would otherwise
  // answer the lookups here.
  resetClipIndex();
  test::TempDir dir;
  const std::string cache = (dir / "cache").string();
  for (const char* name : {"a.svg", "b.svg"}) writeCacheText(dir / name, "<svg/>");
  writeCacheText(dir / "a.txt", "A drawing\nTags: x, y\n");
  const std::string a = (dir / "a.svg").string(), b = (dir / "b.svg").string();

  const ClipItemRef item = clipItemFor(a, true, cache);
  ASSERT_TRUE(item);
  // The description and tags come from a.txt, the side file that shares the stem of a.svg. b.svg
  // has none, so its side stamp is empty below.
  EXPECT_EQ(item->description, "A drawing");
  clipItemFor(b, true, cache);
  ClipInfo sized;
  sized.name = "sized";
  sized.kind = ckComponent;
  sized.twoSided = true;
  sized.width = 2.5;
  sized.height = 4;
  // Replaces what clipItemFor found for b with made-up details, so that the written entry has a
  // size and the two-sided flag to show.
  storeClipIndex(cache, b, fileStamp(b), {}, sized);
  saveClipIndex(cache, true);

  // Compact, with keys only where the entry has something to say.
  const std::string text = readWholeTextFile(cache + "/index.json");
  // Parsing the text and dumping it without spaces must give the same text again, which proves
  // that no padding or needless escape was written.
  EXPECT_EQ(
      python("import json,sys; t=open(sys.argv[1]+'/index.json').read()\n"
             "print(t == json.dumps(json.loads(t), separators=(',', ':'), ensure_ascii=False))",
             cache),
      "True\n");
  const std::string read = python(
      "import json,sys; d=json.load(open(sys.argv[1]+'/index.json')); f=d['files']\n"
      "for k in sorted(f): print(d['version'], k.rsplit('/',1)[1], sorted(f[k]), f[k].get('size'))",
      cache);
  // Only a has a side stamp, tags and a description, and only b has a size and twoSided. The keys
  // are sorted by the script, so their order in the file does not matter.
  EXPECT_EQ(read,
            "1 a.svg ['description', 'kind', 'name', 'side', 'stamp', 'tags'] None\n"
            "1 b.svg ['kind', 'name', 'size', 'stamp', 'twoSided'] [2.5, 4.0]\n");

  // A new process finds both; touching only the side file misses.
  resetClipIndex();
  ClipInfo info;
  // The stamps are taken again from the disk, so a hit means that they survived the trip through
  // JSON unchanged.
  EXPECT_TRUE(lookupClipIndex(cache, b, fileStamp(b), {}, info));
  EXPECT_EQ(info.name, "sized");
  EXPECT_EQ(info.width, 2.5);
  EXPECT_TRUE(info.twoSided);
  EXPECT_TRUE(lookupClipIndex(cache, a, fileStamp(a), sideStamp(a), info));
  EXPECT_EQ(info.tags, (std::vector<std::string>{"x", "y"}));
  // Only the side file's time changes, so fileStamp(a) still matches and the miss that follows is
  // due to the side stamp alone.
  setTime(dir / "a.txt", 1000);
  EXPECT_FALSE(lookupClipIndex(cache, a, fileStamp(a), sideStamp(a), info));
  // A file that vanished is neither found nor stored.
  storeClipIndex(cache, (dir / "gone.svg").string(), FileStamp{}, {}, sized);
  EXPECT_FALSE(lookupClipIndex(cache, (dir / "gone.svg").string(), {}, {}, info));

  // A scan that lists only a: b's member and preview entry go.
  ClipPreview preview;
  // Three bytes are no real PNG. The preview is stored without being decoded, so they serve here.
  preview.png = {1, 2, 3};
  writeClipPreview(cache, b, fileStamp(b), preview);
  ASSERT_TRUE(std::filesystem::exists(cache + "/" + previewFileName(b)));
  resetClipIndex();
  // This call is what keeps a in the index, so it has to stand between the reset and the save. Its
  // side stamp no longer fits since a.txt was touched, yet asking about a is enough. Nothing asks
  // about b, so the save drops it.
  lookupClipIndex(cache, a, fileStamp(a), sideStamp(a), info);
  saveClipIndex(cache, true);
  // Pruning the index also deletes the preview of the dropped clip, so the folder does not collect
  // entries that nothing refers to.
  EXPECT_FALSE(std::filesystem::exists(cache + "/" + previewFileName(b)));
  EXPECT_EQ(python("import json,sys; print(sorted(k.rsplit('/',1)[1] for k in "
                   "json.load(open(sys.argv[1]+'/index.json'))['files']))",
                   cache),
            "['a.svg']\n");
}

TEST(ClipCaches, ForeignIndexesYieldNothing) {
  test::TempDir dir;
  const std::string cache = dir.path().string();
  writeCacheText(dir / "a.svg", "<svg/>");
  const std::string a = (dir / "a.svg").string();
  const FileStamp stamp = fileStamp(a);
  // The member carries the file's real stamp, so it would match if it were read. The refusals
  // below can then only come from what is wrapped around it: another version, broken JSON, or a
  // list in place of an object.
  const std::string member = "{\"" + a + "\":{\"name\":\"n\",\"kind\":1,\"stamp\":[" +
                             std::to_string(stamp.stamp) + "," + std::to_string(stamp.size) + "]}}";
  for (const std::string& text : {"{\"version\":2,\"files\":" + member + "}", std::string("{no"),
                                  std::string("{\"version\":1,\"files\":[]}")}) {
    // Without the reset the index from the previous text would stay in memory and the new file
    // would not be read.
    resetClipIndex();
    writeCacheText(dir / "index.json", text);
    ClipInfo info;
    EXPECT_FALSE(lookupClipIndex(cache, a, stamp, {}, info)) << text;
  }
  resetClipIndex();
  writeCacheText(dir / "index.json", "{\"version\":1,\"files\":" + member + "}");
  ClipInfo info;
  // The counterpart to the refusals: the very same member under version 1 is found, and its kind 1
  // reads as a component.
  EXPECT_TRUE(lookupClipIndex(cache, a, stamp, {}, info));
  EXPECT_EQ(info.kind, ckComponent);
  resetClipIndex();
}

TEST(ClipCaches, LargeIndexLoads) {
  std::string text = "{\"version\":1,\"files\":{";
  for (int i = 0; i < 20000; ++i) {
    if (i) text += ',';
    // Kind 9 is no known kind. The entry is still accepted and falls back to vectors, as the last
    // check shows.
    text += "\"/lib/" + std::to_string(i) + ".svg\":{\"name\":\"n\",\"kind\":9,\"stamp\":[5,6]}";
  }
  text += "}}";
  const auto entries = parseClipIndex(text);
  ASSERT_EQ(entries.size(), 20000u);
  EXPECT_EQ(entries.back().second.stamp, (FileStamp{5, 6}));
  EXPECT_EQ(entries.back().second.info.kind, ckVectors);
}

// The files of a folder with their contents, "->" and the target for a link.
std::map<std::string, std::string> folderFiles(const std::filesystem::path& folder) {
  std::map<std::string, std::string> out;
  // With an error code the iterator of a missing folder is simply at its end, so a folder that is
  // gone gives an empty map and no exception.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    // Links are tested first because is_directory follows them, and a link to a folder would be
    // taken for a folder.
    if (entry.is_symlink())
      out[name] = "->" + std::filesystem::read_symlink(entry.path()).string();
    else if (entry.is_directory())
      out[name] = "/";
    else
      out[name] = readWholeTextFile(entry.path().string());
  }
  return out;
}

TEST(ClipCaches, OldCacheFolderMovesIntoTheNewOne) {
  using Files = std::map<std::string, std::string>;
  struct Case {
    const char* what;
    Files old, before;  // the old folder, the new one before the move
    Files left, after;  // the old folder after it ({} and gone when it is removed)
    bool oldGone;
  };
  // Preview names are sixteen hex digits and .prev. The half-written .tmp files belong to the
  // cache too and are expected to move with the rest.
  const Files cache = {{"index.json", "I"},
                       {"0123456789abcdef.prev", "P1"},
                       {"fedcba9876543210.prev", "P2"},
                       {"0011223344556677.prev.tmp", "half"},
                       {"index.json.tmp", "half"}};
  // Adds things that are not the cache's own: a note, a sub-folder, and a link whose name ends in
  // .prev but which must stay all the same.
  Files withNotes = cache;
  withNotes["notes.txt"] = "mine";
  withNotes["Roses"] = "/";
  withNotes["x.prev"] = "->../elsewhere";
  // The new folder written as {{}} has one entry with an empty name. It means that the folder
  // exists but is empty, whereas {} means that it does not exist. In the last case the old copies
  // of files that the new folder already has are dropped, so the old folder can still go.
  const Case cases[] = {
      {"only the cache, no new folder yet", cache, {}, {}, cache, true},
      {"only the cache, into an empty new folder", cache, {{}}, {}, cache, true},
      {"other files stay where they are",
       withNotes,
       {},
       {{"notes.txt", "mine"}, {"Roses", "/"}, {"x.prev", "->../elsewhere"}},
       cache,
       false},
      {"what the new folder has wins",
       cache,
       {{"index.json", "NEW"}, {"0123456789abcdef.prev", "N1"}},
       {},
       {{"index.json", "NEW"},
        {"0123456789abcdef.prev", "N1"},
        {"fedcba9876543210.prev", "P2"},
        {"0011223344556677.prev.tmp", "half"},
        {"index.json.tmp", "half"}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::filesystem::path from = dir / "config" / "Torlen" / "clipart";
    const std::filesystem::path to = dir / "cache" / "Torlen" / "clipart";
    std::filesystem::create_directories(from);
    // Rebuilds the folder from the same notation that folderFiles reports: "/" is a sub-folder,
    // "->" a link to the rest of the text, and the remainder plain contents. The link's target
    // need not exist.
    for (const auto& [name, text] : c.old) {
      if (text == "/")
        std::filesystem::create_directory(from / name);
      else if (text.starts_with("->"))
        std::filesystem::create_symlink(text.substr(2), from / name);
      else
        writeCacheText(from / name, text);
    }
    // When no new folder is wanted, its parents are missing as well, so the move has to create the
    // whole path.
    if (!c.before.empty()) std::filesystem::create_directories(to);
    for (const auto& [name, text] : c.before)
      if (!name.empty()) writeCacheText(to / name, text);

    moveOldClipCache(from.string(), to.string());
    EXPECT_EQ(folderFiles(to), c.after);
    // The old folder may go only when nothing foreign is left in it.
    EXPECT_EQ(std::filesystem::exists(from), !c.oldGone);
    if (!c.oldGone) {
      EXPECT_EQ(folderFiles(from), c.left);
    }
  }
}

TEST(ClipCaches, NoOldCacheFolderIsNoMove) {
  test::TempDir dir;
  moveOldClipCache((dir / "none").string(), (dir / "cache").string());
  // With nothing to move, the target must not be created either.
  EXPECT_FALSE(std::filesystem::exists(dir / "cache"));
  // A link in the old folder's place is not followed.
  std::filesystem::create_directories(dir / "real");
  writeCacheText(dir / "real" / "index.json", "I");
  std::filesystem::create_directory_symlink(dir / "real", dir / "link");
  moveOldClipCache((dir / "link").string(), (dir / "cache").string());
  EXPECT_TRUE(std::filesystem::exists(dir / "real" / "index.json"));
  EXPECT_FALSE(std::filesystem::exists(dir / "cache"));
  // When source and target are the same folder, a move that lets the target's files win would
  // delete the only copy, so nothing may happen.
  moveOldClipCache((dir / "real").string(), (dir / "real").string());
  EXPECT_TRUE(std::filesystem::exists(dir / "real" / "index.json"));
}

TEST(ClipCaches, PreviewEntriesRoundTripAndRefuseDamage) {
  ClipPreview preview;
  preview.width = 40;
  preview.height = 20;
  preview.png = {137, 'P', 'N', 'G'};
  // The second ring has no points, so a count of zero must survive. The coordinates are exact as
  // floats, which allows the plain equality checks further down.
  preview.rings = {{{0, 0.25}, {1, 0.75}}, {}};
  preview.broken = true;
  preview.error = "bad";
  // The stamp is above 2^53, so it would be rounded if it passed through a double anywhere on the
  // way.
  const FileStamp stamp{123456789012345678, 99};
  const Bytes data = clipPreviewBytes("/lib/a.svg", stamp, preview);

  test::TempDir dir;
  test::writeFile(dir / "e.prev", data);
  // Takes the entry apart by hand: a line with the magic and version, a line of JSON, the PNG
  // bytes, then little-endian floats, two per point. Ring counts 2 and 0 make four floats.
  EXPECT_EQ(python("import json,struct,sys\n"
                   "d=open(sys.argv[1],'rb').read(); a=d.index(b'\\n'); b=d.index(b'\\n',a+1)\n"
                   "j=json.loads(d[a+1:b]); rest=d[b+1:]; n=j['png']\n"
                   "print(d[:a].decode(), j['path'], j['stamp'], j['rings'], list(rest[:n]),"
                   " struct.unpack('<'+'f'*(2*sum(j['rings'])), rest[n:]))",
                   (dir / "e.prev").string()),
            "CLIPPREV 1 /lib/a.svg [123456789012345678, 99] [2, 0] [137, 80, 78, 71] "
            "(0.0, 0.25, 1.0, 0.75)\n");

  ClipPreview back;
  ASSERT_TRUE(parseClipPreview(data, "/lib/a.svg", stamp, back));
  EXPECT_EQ(back.png, preview.png);
  ASSERT_EQ(back.rings.size(), 2u);
  EXPECT_EQ(back.rings[0][1].y, 0.75);
  EXPECT_TRUE(back.rings[1].empty());
  EXPECT_EQ(back.width, 40);
  EXPECT_TRUE(back.broken);
  EXPECT_EQ(back.error, "bad");

  // Builds an entry from a JSON line and a number of zero bytes after it, so a test can set the
  // claimed sizes and the real length apart from each other.
  auto entry = [](const std::string& line, std::size_t tail) {
    Bytes out;
    const std::string head = "CLIPPREV 1\n" + line + "\n";
    out.assign(head.begin(), head.end());
    out.resize(out.size() + tail, 0);
    return out;
  };
  const std::string ok = R"("path":"/p","stamp":[5,6])";
  // Shows that the helper's form is accepted when the sizes agree, so the refusals below are not
  // due to the form itself.
  EXPECT_TRUE(
      parseClipPreview(entry("{" + ok + R"(,"png":0,"rings":[0]})", 0), "/p", {5, 6}, back));
  // Several entries claim sizes that only seem to fit their tail. Counts -1 and 1 add up to zero,
  // and a PNG length of -8 cancels one point's 8 bytes. 2305843009213693952 is 2^61, which times 8
  // bytes wraps to zero in 64 bits. One point needs 8 bytes, not 9. The rest have another path or
  // stamp, a stamp written as 5.0, a list in place of an object, or a line beyond
  // kMaxPreviewLineBytes.
  const Bytes refused[] = {
      Bytes(data.begin(), data.end() - 1),
      entry("{" + ok + R"(,"png":0,"rings":[-1,1]})", 0),
      entry("{" + ok + R"(,"png":0,"rings":[2305843009213693952,2305843009213693952]})", 0),
      entry("{" + ok + R"(,"png":0,"rings":[1]})", 9),
      entry("{" + ok + R"(,"png":-8,"rings":[1]})", 0),
      entry(R"({"path":"/q","stamp":[5,6],"png":0})", 0),
      entry(R"({"path":"/p","stamp":[5,7],"png":0})", 0),
      entry(R"({"path":"/p","stamp":[5.0,6],"png":0})", 0),
      entry("[1]", 0),
      entry("{" + ok + ",\"png\":0,\"x\":\"" + std::string(kMaxPreviewLineBytes, 'a') + "\"}", 0),
  };
  for (const Bytes& bytes : refused) EXPECT_FALSE(parseClipPreview(bytes, "/p", {5, 6}, back));
  Bytes wrongMagic = entry("{" + ok + ",\"png\":0}", 0);
  // "CLIPPREV " takes up indices 0 to 8, so index 9 is the version digit.
  wrongMagic[9] = '2';
  EXPECT_FALSE(parseClipPreview(wrongMagic, "/p", {5, 6}, back));

  // Through the folder: the name is the path's fingerprint, and nothing without a stamp.
  const std::string cache = (dir / "cache").string();
  writeClipPreview(cache, "/lib/a.svg", stamp, preview);
  EXPECT_TRUE(readClipPreview(cache, "/lib/a.svg", stamp, back));
  // The size 99 is right and only the time differs, which is enough for a miss.
  EXPECT_FALSE(readClipPreview(cache, "/lib/a.svg", FileStamp{1, 99}, back));
  writeClipPreview(cache, "/lib/z.svg", FileStamp{}, preview);
  EXPECT_FALSE(std::filesystem::exists(cache + "/" + previewFileName("/lib/z.svg")));
  // Sixteen digits of fingerprint and the five characters of .prev make 21, whatever the length of
  // the clip's path.
  EXPECT_EQ(previewFileName("/lib/a.svg").size(), 21u);
  EXPECT_EQ(previewFileName("/lib/a.svg").substr(16), ".prev");
}

}  // namespace
}  // namespace torlen
