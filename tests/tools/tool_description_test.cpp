/*
 * Checks the text toolDescription builds from a tool's name and a note that depends on its kind:
 * power for a laser, angle for a V-bit or engraving tool, an undercut mark for the T-slot cutter.
 * One table drives the test. Several rows share the same laser object, so the loop stores each
 * row's power on the tool just before asking for its text.
 */
#include "tools/tool_description.h"

#include <gtest/gtest.h>

#include <limits>

#include "tool_fixtures.h"

namespace torlen {
namespace {

TEST(ToolDescription, NotesByKind) {
  ToolPtr laser = newTool("Laser 0.1mm", tkLaser, 0.1);
  ToolPtr vbit = newTool("V-Bit 90deg 12.7mm", tkVBit, 12.7);
  ToolPtr engraving = newTool("Engraving 0.2mm 20deg", tkEngraving, 3.175);
  engraving->includedAngle = 20;
  struct Case {
    ToolPtr tool;
    double power;
    const char* want;
  };
  const Case cases[] = {
      {laser, 100, "Laser 0.1mm (100%)"},
      {laser, 99.5, "Laser 0.1mm (100%)"},
      {laser, 98.5, "Laser 0.1mm (99%)"},  // halves away from zero
      {laser, -0.4, "Laser 0.1mm (0%)"},
      {laser, std::numeric_limits<double>::quiet_NaN(), "Laser 0.1mm (nan%)"},
      {laser, -std::numeric_limits<double>::infinity(), "Laser 0.1mm (-inf%)"},
      {vbit, 0, "V-Bit 90deg 12.7mm (90.0\u00b0)"},
      {engraving, 0, "Engraving 0.2mm 20deg (20.0\u00b0)"},
      {test::builtinFormTools()[0], 0, "T-Slot Cutter 20mm (undercut)"},
      {test::builtinFormTools()[5], 0, "Round-Over 6.35mm radius"},
      {test::builtinThreadMills()[0], 0, "Thread Mill M6 x 1.0"},
      {test::builtinEndMill6(), 0, "End Mill 6mm"},
  };
  for (const Case& c : cases) {
    c.tool->power = c.power;
    EXPECT_EQ(toolDescription(*c.tool), c.want);
  }
  // Any power is written without an integer conversion.
  laser->power = 1e300;
  std::string huge = toolDescription(*laser);
  EXPECT_EQ(huge.substr(0, 14), "Laser 0.1mm (1");
  // Written out in full, 1e300 has 301 digits, so the text exceeds the same note with an empty
  // number by exactly that much.
  EXPECT_EQ(huge.size(), std::string("Laser 0.1mm (%)").size() + 301);
}

}  // namespace
}  // namespace torlen
