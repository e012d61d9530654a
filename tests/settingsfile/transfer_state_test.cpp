/*
 * Checks the state the transfer window starts from: one object shared by all callers of
 * settingsTransfer(), on the export page, merge mode, nothing loaded, no message and nothing to
 * undo.
 */
#include <gtest/gtest.h>

#include "settingsfile/settingsfile.h"

namespace torlen {
namespace {

TEST(SettingsTransferState, StartsOnTheExportPageWithEverythingButClipartTicked) {
  const SettingsTransferState& state = settingsTransfer();
  EXPECT_EQ(&state, &settingsTransfer());
  EXPECT_EQ(state.page, 0);
  for (int kind = 0; kind < kSettingsSectionCount; ++kind) {
    EXPECT_EQ(state.exportInclude[kind], kind != sskClipart) << kind;
    EXPECT_FALSE(state.importInclude[kind]) << kind;
    EXPECT_EQ(state.countTexts[kind], "");
  }
  EXPECT_EQ(state.importMode, imMerge);
  EXPECT_EQ(state.messageIcon, icNone);
  EXPECT_FALSE(state.fileLoaded || state.countsFresh);
  EXPECT_EQ(state.undoSections, 0);
  EXPECT_EQ(state.archive, SettingsArchive{});
  EXPECT_TRUE(state.importPath.empty() && state.loadError.empty() && state.message.empty() &&
              state.undoBackupPath.empty());
  EXPECT_EQ(state.scrollFrames, 0);
  // Each section kind owns one bit: preferences is bit 0 and clip art bit 7, so 0x01 | 0x80 =
  // 0x81.
  EXPECT_EQ(sectionBit(sskPreferences) | sectionBit(sskClipart), 0x81);
}

}  // namespace
}  // namespace torlen
