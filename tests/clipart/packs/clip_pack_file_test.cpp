// Reading clip packs: what a pack gives and every refusal, with its message.
// Oracle: packs written by tests/support/torlen_container.py from the layout alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include "base/errors.h"
#include "clipart/packs/packs.h"
#include "clipart/packs/packs_steps.h"
#include "document/torlenfile.h"
#include "support/test_support.h"

namespace torlen {
namespace {

// Writes each case's pack and a manifest of the case names.
constexpr const char* kPackCases = R"(
import json, os, sys
sys.path.insert(0, os.environ['TORLEN_SOURCE_DIR'] + '/tests/support')
import torlen_container as tc
out = sys.argv[1]
clip = tc.pack('clip', {'format': 'torlenclip', 'version': 1, 'name': 'Leaf'})
good = {'format': 'torlenclips', 'version': 1, 'name': 'Roses', 'description': 'd', 'tags': []}
def doc(**changes):
    d = dict(good); d.update(changes)
    return {k: v for k, v in d.items() if v is not None}
cases = {
    'good': tc.pack_clips_file(good, [clip, clip]),
    'extra_bytes': tc.pack_clips_file(good, [clip]) + b'trailing data',
    'lengths65': tc.pack_clips_file(good, [clip] * 65),
    'too_long': tc.pack_clips_file(good, [clip], clips_line=b'CLIPS 536870913\n'),
    'long_line': tc.pack_clips_file(good, [clip], clips_line=b'CLIPS' + b' ' * 2045 + b'%d\n' % len(clip)),
    'lower_case': tc.pack_clips_file(good, [clip], clips_line=b'clips %d\n' % len(clip)),
    'cut': tc.pack_clips_file(good, [clip, clip])[:-1],
    'no_part': tc.pack('clips', good),
    'version2': tc.pack_clips_file(doc(version=2), [clip]),
    'version0': tc.pack_clips_file(doc(version=0), [clip]),
    'version_neg': tc.pack_clips_file(doc(version=-5), [clip]),
    'version_float': tc.pack_clips_file('{"format":"torlenclips","version":2.0,"name":"Roses"}', [clip]),
    'version_text': tc.pack_clips_file(doc(version='3'), [clip]),
    'format_case': tc.pack_clips_file(doc(format='TorlenClips'), [clip]),
    'format_missing': tc.pack_clips_file(doc(format=None), [clip]),
    'not_object': tc.pack_clips_file([1, 2], [clip]),
    'Garden set': tc.pack_clips_file(doc(name=None), [clip]),
    'blank_name': tc.pack_clips_file(doc(name='   '), [clip]),
    'spaced_name': tc.pack_clips_file(doc(name='  Rose  '), [clip]),
    'tags_mixed': tc.pack_clips_file(doc(tags=['a', 3, 'b']), [clip]),
    'tags_text': tc.pack_clips_file(doc(tags='a,b'), [clip]),
    'a_clip': clip,
    'a_project': tc.pack('project', {'format': 'torlen'}),
}
for name, data in cases.items():
    with open(os.path.join(out, name + '.torlenclips'), 'wb') as f:
        f.write(data)
)";

// Writes all the packs anew for each test, one file per case, named after the case. The helper
// refusal turns whatever readClipPack throws into the message a user would see.
class ClipPackFile : public testing::Test {
 protected:
  void SetUp() override {
    // The quoting hands the whole script to Python as one argument; the folder after it becomes
    // sys.argv[1].
    test::runOrFail(std::string(test::kSystemPython) + " -c " + test::shellQuote(kPackCases) + " " +
                    test::shellQuote(dir.path().string()));
  }
  std::string path(const std::string& name) { return (dir / (name + ".torlenclips")).string(); }
  std::string refusal(const std::string& name) {
    try {
      readClipPack(path(name));
    } catch (const std::exception& e) {
      return describeFileError(e);
    }
    // Returned when nothing was thrown, so the same helper can also show that a pack is accepted.
    return "read";
  }
  test::TempDir dir;
};

TEST_F(ClipPackFile, RefusalsGiveTheirMessages) {
  // One message serves every fault of the clips part: too many lengths, a length of 512 MiB and
  // one byte, a line of over 2,000 bytes, a keyword in small letters, a missing last byte, or no
  // part at all.
  const std::string cut = "the file is cut short (it may not have finished copying)";
  const std::string foreign = "it is not a Torlen clip pack";
  const std::pair<const char*, std::string> cases[] = {
      {"lengths65", cut},
      {"too_long", cut},
      {"long_line", cut},
      {"lower_case", cut},
      {"cut", cut},
      {"no_part", cut},
      {"version2",
       "it was saved by a newer version of Torlen (clip pack format 2; this version reads up to "
       "1)"},
      {"format_case", foreign},
      {"format_missing", foreign},
      {"not_object", foreign},
      {"a_clip", "it is a Torlen clip, not a Torlen clip pack"},
      {"a_project", "it is a Torlen project, not a Torlen clip pack"},
  };
  // EXPECT and the case name let one run report every wrong message, not only the first.
  for (const auto& [name, message] : cases) EXPECT_EQ(refusal(name), message) << name;
}

TEST_F(ClipPackFile, FieldsAndClipsAreRead) {
  // The file a_clip holds the same bytes the script put into the packs, so it serves as the
  // expected clip.
  const Bytes clip = test::readFile(path("a_clip"));
  ClipPack good = readClipPack(path("good"));
  EXPECT_EQ(good.name, "Roses");
  EXPECT_EQ(good.description, "d");
  ASSERT_EQ(good.clips.size(), 2u);
  EXPECT_EQ(Bytes(good.clips[1].begin(), good.clips[1].end()), clip);
  // Moved, the clips still view the pack's one buffer.
  ClipPack moved = std::move(good);
  EXPECT_EQ(Bytes(moved.clips[0].begin(), moved.clips[0].end()), clip);
  // The first clip must start, and the last one end, inside the moved pack's own data. The clips
  // are views, so a pack whose data landed in another buffer would leave them pointing at the old
  // one.
  EXPECT_GE(moved.clips[0].data(), moved.data.data());
  EXPECT_LE(moved.clips[1].data() + moved.clips[1].size(), moved.data.data() + moved.data.size());

  // Bytes after the last clip are ignored and do not add a clip.
  EXPECT_EQ(readClipPack(path("extra_bytes")).clips.size(), 1u);
  // Zero, -5, 2.0 and the text "3" are all accepted, while the whole number 2 is refused above: a
  // version that is not a whole number does not count as a newer one.
  for (const char* name : {"version0", "version_neg", "version_float", "version_text"})
    EXPECT_EQ(refusal(name), "read") << name;
  // A pack without a name takes its file's name, less the extension.
  EXPECT_EQ(readClipPack(path("Garden set")).name, "Garden set");
  // A name of spaces alone counts as missing, but spaces around a real name are kept, as the next
  // check shows.
  EXPECT_EQ(readClipPack(path("blank_name")).name, "blank_name");
  EXPECT_EQ(readClipPack(path("spaced_name")).name, "  Rose  ");
  // A tag that is not text becomes an empty one and keeps its place; tags that are not a list give
  // none.
  EXPECT_EQ(readClipPack(path("tags_mixed")).tags, (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(readClipPack(path("tags_text")).tags.empty());
}

TEST_F(ClipPackFile, FilesThatAreNoPackFileAreRefusedBeforeReading) {
  // Only the first 22 characters are compared, up to the bracket, because the reason after it is
  // not part of what this test fixes.
  EXPECT_EQ(refusal("missing").substr(0, 22), "it could not be read (");
  const std::string fifo = (dir / "Fifo.torlenclips").string();
  // The pipe has no writer, so a reader that simply opened it would wait here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(refusal("Fifo"), "it is not a regular file");
  // A sparse file over the bound is refused from its size alone.
  const std::string huge = path("Huge");
  { std::ofstream(huge) << "TORLEN1 clips 0 1\n"; }
  // Growing the file leaves a hole, so no 2 GiB are written. The wide type matters: 2048 << 20 is
  // 2,147,483,648, one more than a 32-bit int can hold.
  std::filesystem::resize_file(huge, (std::uintmax_t{2048} << 20) + 1);
  // The size is rounded up: 2,048 MiB and one byte are shown as 2049, so the message does not name
  // the permitted size as too large.
  EXPECT_EQ(refusal("Huge"),
            "the clip pack is too large (2049 MiB; Torlen reads packs of up to "
            "2,048 MiB)");
}

}  // namespace
}  // namespace torlen
