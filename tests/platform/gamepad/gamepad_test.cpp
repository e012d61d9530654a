// Oracle: the kernel's input_event records written by tests/support/pad_events.py with Python's
// struct and python3-evdev's code table, through the reader's pipe seam (no machine here has
// /dev/input or /dev/uinput).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/gamepad/gamepad.h"
#include "platform/gamepad/gamepad_steps.h"
#include "support/pad_pipe.h"
#include "support/test_support.h"

namespace torlen {
namespace {

using test::padRecords;
using test::PipePad;

TEST(Gamepad, ValuesChangeAtEachReportAndPressesAreKeptUntilTaken) {
  PipePad p;
  // A stick move without its report is not yet the state; a split record waits for its rest.
  const std::string move = padRecords("ABS_X=16384 ABS_RY=-20000");
  p.write(move.substr(0, 30));
  EXPECT_EQ(p.pad->read(), 1);
  p.write(move.substr(30));
  EXPECT_EQ(p.pad->read(), 1);
  EXPECT_EQ(p.pad->state().axes[0], 0);
  p.write(padRecords("SYN"));
  EXPECT_EQ(p.pad->read(), 1);
  EXPECT_EQ(p.pad->state().axes[0], 16384);
  EXPECT_EQ(p.pad->state().axes[4], -20000);
  // A press and its release between two passes still count as a press; a held one shows.
  p.write(
      padRecords("BTN_SOUTH=1 SYN BTN_SOUTH=0 SYN BTN_START=1 BTN_THUMBR=1 SYN ABS_HAT0Y=-1 "
                 "ABS_MISC=7 BTN_TRIGGER_HAPPY1=1 SYN"));
  EXPECT_EQ(p.pad->read(), 11);
  EXPECT_EQ(p.pad->takePresses(), (1u << 0) | (1u << 11) | (1u << 14));
  EXPECT_EQ(p.pad->takePresses(), 0u);
  EXPECT_EQ(p.pad->state().buttons, (1u << 11) | (1u << 14));
  EXPECT_EQ(p.pad->state().axes[7], -1);
  EXPECT_EQ(p.pad->read(), 0);  // nothing waits
  EXPECT_FALSE(p.pad->gone());
}

TEST(Gamepad, AfterDroppedEventsTheStateIsReadAgainAndAClosedPadIsGone) {
  PipePad p;
  p.write(padRecords("ABS_X=30000 SYN"));
  p.pad->read();
  ASSERT_EQ(p.pad->state().axes[0], 30000);
  // The kernel dropped events: what follows up to the report is ignored and the device's own
  // state (the stick let go, Start held) is taken.
  p.description->current.axes[0] = 12;
  p.description->current.buttons = 1u << 11;
  p.write(padRecords("DROPPED ABS_X=-32768 BTN_SOUTH=1 SYN"));
  p.pad->read();
  EXPECT_EQ(p.pad->state().axes[0], 12);
  EXPECT_EQ(p.pad->state().buttons, 1u << 11);
  EXPECT_FALSE(p.pad->gone());
  p.closeWrite();  // unplugged
  p.pad->read();
  EXPECT_TRUE(p.pad->gone());

  // A pad whose state cannot be read again is closed.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  Gamepad blind = gamepadFromFile(fds[0], nullptr);
  const std::string drop = padRecords("DROPPED SYN");
  ASSERT_EQ(::write(fds[1], drop.data(), drop.size()), static_cast<ssize_t>(drop.size()));
  blind.read();
  EXPECT_TRUE(blind.gone());
  ::close(fds[1]);
}

TEST(Gamepad, AFolderWithoutPadsGivesNone) {
  test::TempDir dir;
  // A node that is not an input device (here a plain file) is passed over.
  test::writeFile(dir.path() / "event0", Bytes{1, 2, 3});
  std::filesystem::create_directory(dir.path() / "by-id");
  const PadScan scan = scanGamepads(dir.path().string());
  EXPECT_TRUE(scan.pads.empty());
  EXPECT_TRUE(scan.notes.empty());
  EXPECT_TRUE(scanGamepads((dir.path() / "missing").string()).pads.empty());
}

}  // namespace
}  // namespace torlen
