// Oracle: .tdb files written by a Python struct writer following Carveco's layout.
#include <gtest/gtest.h>

#include <cstring>

#include "base/utf8.h"
#include "support/test_support.h"
#include "tools/toolimport/toolimport_steps.h"

namespace torlen {
namespace {

// Writes the file named in sys.argv[1] from the case in sys.argv[2].
constexpr const char* kWriteTdb = R"py(
import struct, sys
out = bytearray(struct.pack('<H', 7))
classes, nxt = {}, [1]
def text(s, force_long=False, raw=None):
    units = raw if raw is not None else list(struct.unpack('<%dH' % (len(s.encode('utf-16-le')) // 2), s.encode('utf-16-le')))
    b = b'\xff\xfe\xff'
    b += struct.pack('<BH', 0xFF, len(units)) if force_long or len(units) >= 0xFF else struct.pack('<B', len(units))
    return b + struct.pack('<%dH' % len(units), *units)
def obj(cls):
    global out
    if cls in classes:
        out += struct.pack('<H', 0x8000 + classes[cls]); nxt[0] += 1
    else:
        classes[cls] = nxt[0]; nxt[0] += 2
        raw = cls if isinstance(cls, bytes) else cls.encode()
        out += struct.pack('<HHH', 0xFFFF, 1, len(raw)) + raw
    out += b'\0'
def group(name):
    obj('tpmDB_GroupStart'); out.extend(text(name) + text('x') + struct.pack('<I', 0))
def end(): obj('tpmDB_GroupEnd')
def tool(cls, name, dia, units=1, number=0, rate=1, feed=100, p=(0,) * 6, own=b'', notes='', name_raw=None, long_name=False):
    obj(cls)
    out.extend(struct.pack('<I', number) + text(name, long_name, name_raw) + struct.pack('<Idd', units, dia, 2) + text(notes)
               + struct.pack('<ddddIB', 1, 18000, feed, feed / 2, rate, 0) + struct.pack('<6d', *p))
    if cls != 'tpmDBCustomFormTool': out.extend(struct.pack('<IId', 0, 0, 0) + bytes(13))
    out.extend(own)
case = sys.argv[2]
if case == 'main':
    group('Aluminium'); group('Rough / ing')
    tool('tpmDB_SlotDrillTool', 'Slot  one', 6, number=3, rate=2, feed=5, notes='  keep  ')
    end()
    tool('tpmDB_SlotDrillTool', 'Slot two', 0.25, units=0, rate=5, feed=100)
    end(); end()
    tool('tpmDB_BallnoseTool', 'Ball', 6)
    tool('tpmDB_RadiusedSlotDrillTool', 'Corner', 6, own=struct.pack('<d', 3))
    tool('tpmDB_FlatConicalTool', 'Flat', 6, own=struct.pack('<dBd', 30, 0, 0))
    tool('tpmDB_RadiusedConicalTool', 'Tapered', 6, own=struct.pack('<dBd', 5, 0, 0.25))
    tool('tpmDB_OgeeTool', 'Ogee', 25, own=b'\0')
    tool('tpmDB_RoundoverTool', 'Round', 25, p=(6, 0, 12, 0, 0, 0), own=b'\0')
    tool('tpmDBCustomFormTool', 'Custom', 0, own=struct.pack('<II', 2, 0) + bytes(13)
         + struct.pack('<BddI', 2, 5, 0, 0) + struct.pack('<BdddI', 8, 5, 4, float('nan'), 0) + bytes(25))
    tool('tpmDB_VBitTool', 'V ' + 'x' * 300, 12.7, own=struct.pack('<d', 90), long_name=True)
    tool('tpmDB_VBitTool', 'Bad', 12.7, own=struct.pack('<d', 90), name_raw=[0x41, 0xD800, 0x42, 0xDC00, 0xD83D, 0xDE00])
    tool('tpmDB_SlotDrillTool', 'Cut', 6)
    del out[-20:]
elif case == 'deep':
    for i in range(3000): group('g%d' % i)
    tool('tpmDB_SlotDrillTool', 'Deep', 6)
    out += struct.pack('<H', 0x8063)
elif case == 'badclass':
    tool('tpmDB_SlotDrillTool', 'First', 6)
    tool(b'tpmDB_\xffTool', 'Odd', 6)
elif case == 'empty':
    pass
open(sys.argv[1], 'wb').write(out)
)py";

// Runs kWriteTdb with Python in a temporary directory and returns the bytes it wrote for one case.
// The bytes are read back before dir goes out of scope, so nothing later depends on the directory.
// The case name goes into the shell command unquoted, so it has to stay a plain word such as main
// or deep.
Bytes tdbFile(const std::string& which) {
  test::TempDir dir;
  // strlen finds the end of the script because the raw string holds \0 as two characters, a
  // backslash and a zero, and no real NUL byte.
  test::writeFile(dir / "write.py", Bytes(kWriteTdb, kWriteTdb + std::strlen(kWriteTdb)));
  test::runOrFail(std::string(test::kSystemPython) + " " +
                  test::shellQuote((dir / "write.py").string()) + " " +
                  test::shellQuote((dir / "a.tdb").string()) + " " + which);
  return test::readFile(dir / "a.tdb");
}

// The main case writes twelve tools and expects ten items: Ogee is turned down with a warning, and
// Cut loses its last 20 bytes. The tools read before the cut must survive it.
TEST(CarvecoImport, ToolsGroupsAndWarnings) {
  ToolImportResult result;
  // This test enters through importToolLibrary, so recognising the file is covered too. The next
  // test calls carvecoToolDatabase directly.
  importToolLibrary(tdbFile("main"), "a.tdb", result);
  EXPECT_EQ(result.warnings, (std::vector<std::string>{
                                 "Ogee: an ogee or panel raiser bit; the file has only its "
                                 "maker's sizes, so draw it in the Form Tool Designer",
                                 "the rest of the file does not read (the file is cut short)"}));
  ASSERT_EQ(result.items.size(), 10u);
  const Tool& one = *result.items[0].tool;
  // The file holds two spaces between the words; runs of spaces in a name become one.
  EXPECT_EQ(one.name, "Slot one");
  EXPECT_EQ(one.toolNumber, 3);
  // The file says feed 5 with rate code 2, and the reader multiplies by 1000.
  EXPECT_EQ(one.feedRate, 5000);
  // The cleaned name is the first line of the notes, and the file's own text follows with its
  // outer spaces removed.
  EXPECT_EQ(one.notes, "Slot one\nkeep");
  ASSERT_EQ(one.rates.size(), 1u);
  // The material comes from the enclosing group called Aluminium, not from the tool's own record.
  EXPECT_EQ(one.rates[0].material, "Aluminium");
  // A slash inside a group name turns into U+2215, since a plain slash separates the folder
  // levels.
  EXPECT_EQ(result.items[0].folder, "Aluminium/Rough \u2215 ing");
  EXPECT_EQ(result.items[0].kindText, "SlotDrillTool");
  const Tool& two = *result.items[1].tool;
  EXPECT_DOUBLE_EQ(two.diameter, 6.35);
  EXPECT_TRUE(two.inchUnits);
  EXPECT_EQ(two.spindleSpeed, 18000);
  EXPECT_EQ(two.feedUnits, fuInchPerMin);
  // A feed of 100 with rate code 5 is multiplied by 12 and kept in inches per minute.
  EXPECT_EQ(two.feedRate, 1200);
  EXPECT_EQ(result.items[1].folder, "Aluminium");
  const Tool& ball = *result.items[2].tool;
  // Three group ends follow two group starts. The surplus end has to leave the folder empty
  // without spoiling the tools that come after it.
  EXPECT_EQ(result.items[2].folder, "");
  // Outside the groups no material is known, so there is no rate block, yet the tool still keeps
  // its own feed of 100.
  EXPECT_TRUE(ball.rates.empty());
  EXPECT_EQ(ball.feedRate, 100);
  // A corner radius of 3 on a 6 mm cutter is half the diameter, which makes it a ball nose.
  EXPECT_EQ(result.items[3].tool->kind, tkBallNose);
  EXPECT_EQ(result.items[4].tool->kind, tkVBit);
  // The file stores the angle of one side, 30, and the tool holds the full angle, 60.
  EXPECT_EQ(result.items[4].tool->includedAngle, 60);
  EXPECT_EQ(result.items[5].tool->kind, tkTaperedBallNose);
  // The stored tip radius of 0.25 is doubled to a diameter.
  EXPECT_EQ(result.items[5].tool->tipDiameter, 0.5);
  EXPECT_EQ(result.items[6].tool->kind, tkFormTool);
  const Tool& custom = *result.items[7].tool;
  EXPECT_EQ(custom.kind, tkFormTool);
  EXPECT_EQ(custom.profile.size(), 3u);  // a NaN bulge gives a straight segment
  // The record's own diameter is 0, so the size comes from the profile: twice its largest x, 5.
  EXPECT_EQ(custom.diameter, 10);
  // Two characters plus 300 make 302, which is past the one-byte length and so takes the 16-bit
  // length form.
  EXPECT_EQ(result.items[8].tool->name.size(), 302u);
  const std::string& bad = result.items[9].tool->name;
  EXPECT_TRUE(isValidUtf8(bad));
  // Each lone surrogate, D800 and DC00, becomes one U+FFFD, while the proper pair D83D DE00 joins
  // into U+1F600.
  EXPECT_EQ(bad, "A\uFFFDB\uFFFD\U0001F600");
}

TEST(CarvecoImport, DeepGroupsEmptyFilesAndUnknownTags) {
  ToolImportResult result;
  carvecoToolDatabase(tdbFile("deep"), result);
  ASSERT_EQ(result.items.size(), 1u);
  std::string folder = "g0";
  // Of the 3000 nested groups only the first 64 names, g0 to g63, make up the folder.
  for (int i = 1; i < 64; ++i) folder += "/g" + std::to_string(i);
  EXPECT_EQ(result.items[0].folder, folder);
  // The file ends with tag 0x8063, a reference back to number 99. By the writer's count that
  // number belongs to a group object and not to a class, so reading stops there with the tool
  // before it kept.
  EXPECT_EQ(result.warnings,
            (std::vector<std::string>{"the rest of the file does not read (entry 2)"}));
  // The same result is passed again, and the counts below hold only if each call drops the items
  // and warnings of the one before.
  carvecoToolDatabase(tdbFile("badclass"), result);
  EXPECT_EQ(result.items.size(), 1u);
  EXPECT_EQ(result.warnings,
            (std::vector<std::string>{
                "the rest of the file does not read (the tool kind tpmDB_\uFFFDTool is not known)"}));
  // This file is just the two-byte header, which counts as a library without tools and not as an
  // error.
  carvecoToolDatabase(tdbFile("empty"), result);
  EXPECT_TRUE(result.items.empty() && result.warnings.empty());
}

}  // namespace
}  // namespace torlen
