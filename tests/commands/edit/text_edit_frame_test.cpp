/*
 * Checks that starting to edit a text object fills the drawing form and the on-canvas editor from
 * it, and that form and editor then follow each other's changes. The font tests swap the shared
 * font library for two made-up families, so the result does not depend on the machine's fonts. The
 * sync test changes the form first and the editor second, with a sync after each.
 */
#include <gtest/gtest.h>

#include "commands/command_fixtures.h"
#include "commands/edit/edit.h"
#include "fonts/library/font_library.h"
#include "ui/texteditor/texteditor.h"

namespace torlen {
namespace {

// A font list of two families, taken as scanned.
class ListedFonts : public ::testing::Test {
 protected:
  void SetUp() override {
    // Drops whatever library an earlier test left before a fresh one is filled by hand.
    destroyFontLibrary();
    initFontLibrary();
    FontLibrary& fonts = fontLibrary();
    fonts.entries = {{"Alder", "Regular", "/fonts/alder.ttf"},
                     {"Birch", "Regular", "/fonts/birch.ttf"}};
    fonts.families = {"Alder", "Birch"};
    fonts.scanned = true;
  }
  void TearDown() override { destroyFontLibrary(); }
};

TEST_F(ListedFonts, AnEditTakesTheTextsFamilyOrTheListedFamilyOfItsFontFile) {
  struct Case {
    const char* family;
    const char* path;
    const char* edited;
  };
  // A listed family is taken as it is, an unlisted one is looked up by its font file, and when
  // neither is known the default family is used.
  for (const Case c : {Case{"Birch", "", "Birch"}, Case{"Gone", "/fonts/birch.ttf", "Birch"},
                       Case{"Gone", "/fonts/missing.ttf", nullptr}}) {
    AppStateRef app = test::commandApp(100, 50);
    DocObject text;
    text.kind = okText;
    text.id = 7;
    text.text.text = "Ash\nElm";
    text.text.fontFamily = c.family;
    text.text.fontPath = c.path;
    text.text.size = 12;
    text.text.bold = true;
    beginTextEdit(*app, text);
    if (c.edited)
      EXPECT_EQ(app->drawingForms.textFont, c.edited) << c.family << " " << c.path;
    else
      EXPECT_EQ(app->drawingForms.textFont, defaultFontFamily(fontLibrary()));
    EXPECT_EQ(app->drawingForms.text, "Ash\nElm");
    EXPECT_EQ(app->drawingForms.textHeight, 12);
    EXPECT_TRUE(app->drawingForms.textBold);
    EXPECT_EQ(app->textEditing.textEditId, 7);
    EXPECT_TRUE(isEditingTextOnCanvas(*app));
    const TextEditor& editor = textEditor(*app);
    EXPECT_EQ(editorText(editor), "Ash\nElm");
    EXPECT_EQ(editor.caret, textPos(1, 3));
  }
  AppStateRef app = test::commandApp(100, 50);
  // A default object is not a text, so no editor opens.
  DocObject path;
  beginTextEdit(*app, path);
  EXPECT_FALSE(isEditingTextOnCanvas(*app));
}

TEST(SyncTextEditor, ChangesOnEitherSideReachTheOther) {
  AppStateRef app = test::commandApp(100, 50);
  app->drawingForms.text = "Oak";
  syncTextEditor(*app);
  EXPECT_EQ(editorText(textEditor(*app)), "Oak");
  typeEditorText(textEditor(*app), "s", 0);
  syncTextEditor(*app);
  EXPECT_EQ(app->drawingForms.text, "Oaks");
  // With nothing changed since, a further sync must leave both sides alone.
  syncTextEditor(*app);
  EXPECT_EQ(app->drawingForms.text, "Oaks");
  EXPECT_EQ(editorText(textEditor(*app)), "Oaks");
}

}  // namespace
}  // namespace torlen
