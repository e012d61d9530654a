// The Post Processor Editor's window: the list of posts, the source with coloured syntax, the
// preview beside or below it, the checker's issues and the footer's messages and questions.

#include <algorithm>
#include <cmath>
#include <string>

#include "dialogs/posteditor/posteditor_steps.h"
#include "state/app_state.h"
#include "state/links/links.h"
#include "ui/render/render.h"
#include "ui/texteditor/texteditor.h"
#include "ui/widgets/combos/combos.h"
#include "ui/widgets/forms/forms.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

// Lays out the post editor and routes its input, frame by frame. postEditorWindow splits the
// content into the list, the editing area and a footer, and all of them work on the one
// PostEditorState in app.postEditor. Its mode field ties them together: list buttons and the Close
// button set a mode, and the footer draws the matching question and carries out the answer. The
// footer is drawn last, so it shows a mode set earlier in the same frame. In the editing area the
// source is drawn first, then checked if it changed, and only then previewed.
constexpr std::uint8_t kCtrl = 2;

// The limit is half of white's channel sum of 3. White gives 3 and counts as light; #1B1E23 gives
// (27 + 30 + 35) / 255, about 0.36, and counts as dark.
bool postThemeDark(const Theme& theme) {
  const Color& c = theme.buttonFill;  // white in the light theme, #1B1E23 in the dark one
  return c.r + c.g + c.b < 1.5;
}

Color postSpanColour(const Theme& theme, SpanKind kind, bool dark) {
  auto pick = [dark](int darkRgb, int lightRgb) { return hexColor(dark ? darkRgb : lightRgb, 1); };
  switch (kind) {
    case hkComment:
      return pick(0x8FB573, 0x5E7F45);
    case hkKeyword:
      return pick(0xD08BEA, 0x9C36B5);
    case hkBlockName:
      return pick(0x5CC8E0, 0x0F6E8C);
    case hkKey:
      return pick(0x7FA8F0, 0x2D6FD0);
    case hkText:
      return pick(0xE0B070, 0x8A5A00);
    case hkToken:
      return pick(0xF06292, 0xC2185B);
    case hkVarDefinition:
      return pick(0xB39DF0, 0x6F42C1);
    // Also reached by hkPlain, which postLineColourer filters out beforehand so that ordinary text
    // is not painted in the danger colour.
    default:
      return theme.dangerColor;
  }
}

// The returned function holds its own copies of the token names and the theme, so it does not
// depend on the arguments staying alive. The tokens come from the last check; without a built post
// the set is empty.
TextColorizer postLineColourer(const PostCheck& check, const Theme& theme) {
  const auto tokens = check.post ? postTokens(check.post) : std::set<std::string, std::less<>>{};
  const bool dark = postThemeDark(theme);
  return [tokens, theme, dark](std::string_view line) {
    std::vector<TextSpan> out;
    for (const PostSpan& span : highlightPostLine(line, tokens))
      if (span.kind != hkPlain)
        out.push_back({span.start, span.end, postSpanColour(theme, span.kind, dark)});
    return out;
  };
}

// The first match wins: a copy that replaces a built-in post but fails to load is described as not
// loading. An entry with no flag and no path gives an empty text.
std::string entryDescription(const PostListEntry& entry) {
  if (entry.builtIn) return "Built into Torlen: Save makes your own copy, which replaces it.";
  if (entry.loadError) return "Yours, does not load: " + entry.path;
  if (entry.replacesBuiltIn) return "Yours, replaces the built-in post: " + entry.path;
  if (!entry.path.empty()) return "Yours: " + entry.path;
  return "";
}

std::string entryTooltip(const PostListEntry& entry) {
  if (entry.builtIn) return "Built into Torlen (read only)";
  if (entry.loadError) return "Yours, does not load: " + entry.path;
  if (entry.replacesBuiltIn) return "Yours, replaces the built-in post: " + entry.path;
  return "Yours: " + entry.path;
}

void drawPostList(AppState& app, const UiRect& rect) {
  UiContext& ctx = *app.ui;
  PostEditorState& ed = *app.postEditor;
  const double s = ctx.scale;
  const double gap = gapPx(ctx);
  beginArea(ctx, rect);
  label(ctx, "Posts", 0, 0, false, true, {});
  const double listTop = cursorY(ctx);
  // Keeps room under the list for the two button rows and their gaps.
  const double listBottom = rect.y + rect.h - 2 * rowPx(ctx) - 2 * gap;
  beginScroll(ctx, "pplist", UiRect{rect.x, listTop, rect.w, std::max(0.0, listBottom - listTop)},
              transparentColor, false);
  indent(ctx, 4 * s);
  // The indent takes 4 units on the left, so 8 off the width leaves the same margin on the right.
  currentArea(ctx).w = std::max(0.0, currentArea(ctx).w - 8 * s);
  for (std::size_t i = 0; i < ed.entries.size(); ++i) {
    // Copied because the loop body can call confirmLeavePost and selectPost, which receive the
    // whole app state, and entry.path is passed to one of them.
    const PostListEntry entry = ed.entries[i];
    const bool selected = static_cast<std::int64_t>(i) == ed.selected;
    Icon icon = entry.builtIn ? icLock : icNotes;
    Color mark = transparentColor;
    if (entry.loadError) {
      icon = icWarning;
      mark = ctx.theme.dangerColor;
    } else if (entry.replacesBuiltIn) {
      mark = ctx.theme.accentColor;
    }
    const ListItemResult r =
        listItem(ctx, "pp" + std::to_string(i), entry.name, selected, icon, 0, mark);
    reportLabel(ctx, entry.name, ctx.lastRect);
    tooltipLast(ctx, entryTooltip(entry));
    // While the footer is asking something, clicks in the list do nothing, so the selected post
    // cannot change under an open question.
    if (!r.clicked || ed.mode != peIdle) continue;
    if (!selected) {
      // False means there are unsaved changes: the save question is now up and holds this path,
      // and the switch has to wait for the answer.
      if (!confirmLeavePost(app, peIdle, entry.path)) continue;
      selectPost(app, static_cast<std::int64_t>(i));
    }
    // A click on the post already selected comes here too. Where only one side fits, folding the
    // list brings the editor into view.
    if (ed.mode == peIdle) ed.listFolded = true;
  }
  endScroll(ctx, "pplist");
  setCursorY(ctx, listBottom + gap);
  const double half = (rect.w - gap) / 2;
  row(ctx, rowPx(ctx), {half, half});
  // The order of the test matters: confirmLeavePost can raise the save question, so it may run
  // only after a click.
  if (button(ctx, "New...", bkNormal, icNew) && confirmLeavePost(app, peNewName, "")) {
    ed.mode = peNewName;
    ed.nameText.clear();
  }
  // Unlike New and Import this does not ask about unsaved changes, since the copy is made from the
  // editor's current text and takes them along.
  if (button(ctx, "Copy...", bkNormal, icCopy, 0, ed.entries.empty())) {
    ed.mode = peCopyName;
    ed.nameText = selectedPostEntry(app).name + " copy";
  }
  endRow(ctx);
  row(ctx, rowPx(ctx), {half, half});
  if (button(ctx, "Import...", bkNormal, icImport) && confirmLeavePost(app, peImport, ""))
    openImportPostChooser(app);
  const PostListEntry chosen = selectedPostEntry(app);
  // Only opens the question in the footer, where the deletion itself happens. Removing a copy that
  // replaces a built-in post brings the built-in one back, hence the other caption.
  if (button(ctx, chosen.replacesBuiltIn ? "Restore built-in" : "Delete", bkNormal, icDelete, 0,
             chosen.builtIn || ed.entries.empty()))
    ed.mode = peConfirmDelete;
  endRow(ctx);
  popArea(ctx);
}

void drawPostIssues(AppState& app, const UiRect& rect) {
  UiContext& ctx = *app.ui;
  PostEditorState& ed = *app.postEditor;
  const double s = ctx.scale;
  if (ed.check.issues.empty()) {
    beginArea(ctx, rect);
    label(ctx, "No problems found.", 0, 0, true, false, {});
    popArea(ctx);
    return;
  }
  beginScroll(ctx, "ppissues", rect, transparentColor, false);
  indent(ctx, 4 * s);
  currentArea(ctx).w = std::max(0.0, currentArea(ctx).w - 8 * s);
  for (std::size_t i = 0; i < ed.check.issues.size(); ++i) {
    const PostIssue& issue = ed.check.issues[i];
    // A line number of 0 or less marks an issue that belongs to no particular line; it gets no
    // "Line" prefix and a click on it does not move the caret.
    const std::string text = issue.line > 0
                                 ? "Line " + std::to_string(issue.line) + ": " + issue.message
                                 : issue.message;
    const ListItemResult r =
        listItem(ctx, "iss" + std::to_string(i), text, false, issue.isError ? icWarning : icInfo, 0,
                 issue.isError ? ctx.theme.dangerColor : hexColor(0xD08A00, 1), 22 * s);
    reportLabel(ctx, text, ctx.lastRect);
    if (r.clicked && issue.line > 0 && ed.source) {
      gotoEditorLine(*ed.source, issue.line);
      setFocus(ctx, ed.editorId);
    }
  }
  endScroll(ctx, "ppissues");
}

// An empty search text or a missing source does nothing. A miss is reported through the state's
// message, which the footer shows in the danger colour.
void runFind(AppState& app, bool backwards) {
  PostEditorState& ed = *app.postEditor;
  if (ed.findText.empty() || !ed.source) return;
  if (findInEditor(*ed.source, ed.findText, backwards)) {
    ed.source->scrollToCaret = true;
    setFocus(*app.ui, ed.editorId);
  } else {
    ed.message = "\"" + ed.findText + "\" is not in the text.";
    ed.messageIsError = true;
  }
}

// Draws one row when wide and three when narrow: file buttons, search, then token and preview.
// With the title row that makes the 2 or 4 rows drawEditorArea reserves, so a row added here must
// be counted there as well.
void drawEditorToolbar(AppState& app, double t, bool narrow) {
  UiContext& ctx = *app.ui;
  PostEditorState& ed = *app.postEditor;
  const double s = ctx.scale;
  const bool changed = postTextChanged(ed);
  if (narrow) {
    const double third = (t - 2 * gapPx(ctx)) / 3;
    row(ctx, rowPx(ctx), {third, third, third});
  } else {
    row(ctx, rowPx(ctx),
        {80 * s, 80 * s, 90 * s, 16 * s, 170 * s, 30 * s, 30 * s, 16 * s, -1, 90 * s});
  }
  if (button(ctx, "Save", bkPrimary, icSave, 0, ed.entries.empty() || !changed)) savePost(app);
  if (button(ctx, "Revert", bkNormal, icNone, 0, !changed)) revertPost(app);
  if (button(ctx, "Export...", bkNormal, icNone, 0, ed.entries.empty())) openExportPostChooser(app);
  if (narrow) {
    endRow(ctx);
    row(ctx, rowPx(ctx), {-1, 30 * s, 30 * s});
  } else {
    // Fills the 16-unit spacer column; without it each later control would land one column too
    // early.
    label(ctx, "", 0, 0, false, false, {});
  }
  const WidgetId findId = widgetId(ctx, "ppfind");
  if (keyPressed(ctx, keyF, kCtrl, true)) {
    consumeKey(ctx, keyF);
    if (ed.source && editorHasSelection(*ed.source)) {
      const auto [start, end] = editorSelection(*ed.source);
      // Only a selection within one line becomes the search text; a longer one leaves the earlier
      // search text in place.
      if (start.line == end.line) ed.findText = editorSelectedText(*ed.source);
    }
    if (const auto field = textFieldState(ctx, findId)) field->editing = false;
    setFocus(ctx, findId);
  }
  // F3 is taken before the find field, which would keep the keys while it has the focus.
  const bool f3 = keyPressed(ctx, keyF3, 0, false);
  if (f3) consumeKey(ctx, keyF3);
  const TextFieldResult found =
      textField(ctx, findId, ed.findText, nextRect(ctx, rowPx(ctx), 0), "Find");
  const bool previous = iconButton(ctx, icChevronUp, "Find previous", rowPx(ctx));
  const bool next = iconButton(ctx, icChevronDown, "Find next", rowPx(ctx));
  // Runs after the field is drawn, so text typed in this frame is what gets searched. F3 goes
  // forwards and Shift+F3 backwards; Enter goes forwards.
  if (f3 || previous || next || found == tfEnter)
    runFind(app, f3 ? shiftHeld(ctx) : previous && !next);
  if (narrow) {
    endRow(ctx);
    row(ctx, rowPx(ctx), {-1, 90 * s});
  } else {
    label(ctx, "", 0, 0, false, false, {});
  }
  const std::vector<PostTokenItem> items = postTokenItems(ed.check);
  std::vector<std::string> texts;
  for (const PostTokenItem& item : items) texts.push_back(item.text);
  // Reset on each frame so that the box works as a menu: it goes back to its "Insert token..."
  // entry, and the same token can be picked twice in a row.
  ed.tokenChoice = 0;
  if (comboBox(ctx, "pptoken", ed.tokenChoice, texts, static_cast<int>(texts.size())))
    insertPostToken(app, ed.tokenChoice);
  reportLabel(ctx, "Insert token...", ctx.lastRect);
  tickBox(ctx, "Preview", ed.showPreview);
  endRow(ctx);
}

// Stacks the title and toolbar, the source with its preview, and the issues. ed.source must not be
// null here; postEditorWindow selects a post beforehand if there is none.
void drawEditorArea(AppState& app, const UiRect& area, const UiRect& content, bool narrow,
                    double footer) {
  UiContext& ctx = *app.ui;
  PostEditorState& ed = *app.postEditor;
  const double s = ctx.scale;
  const double gap = gapPx(ctx);
  const double x = area.x, y = area.y, t = area.w;
  const int rows = narrow ? 4 : 2;
  beginArea(ctx, UiRect{x, y, t, rows * (rowPx(ctx) + gap)});
  const PostListEntry entry = selectedPostEntry(app);
  const std::string title = entry.name + (postTextChanged(ed) ? "  (changed)" : "");
  const double titleWidth = std::min(16 * s + textWidth(ctx, title, 0, true), 0.6 * t);
  row(ctx, rowPx(ctx), {titleWidth, -1});
  label(ctx, title, 0, 0, false, true, {});
  label(ctx, entryDescription(entry), 0, 0, true, false, {});
  endRow(ctx);
  drawEditorToolbar(app, t, narrow);
  popArea(ctx);

  const double o = y + rows * (rowPx(ctx) + gap);
  // At most four issues fit without scrolling. At scale 1, three issues give 22 * 3 + 8 = 74 and
  // six give 22 * 4 + 8 = 96; with none, one text row is enough.
  const auto shown = static_cast<double>(std::min<std::size_t>(ed.check.issues.size(), 4));
  const double h = ed.check.issues.empty() ? rowPx(ctx) : 22 * s * shown + 8 * s;
  // What remains for source and preview after the header rows, the issues, the footer and the
  // gaps. It stops at 0 in a very low window.
  const double p = std::max(0.0, content.y + content.h - footer - gap - o - h - 2 * gap);
  // r is the source's width and q its height. The preview takes from the height when narrow and
  // from the width otherwise: with t = 900 the source gets 522, with p = 400 it gets 220.
  double r = t, q = p;
  if (ed.showPreview) {
    if (narrow)
      q = std::round(0.55 * p);
    else
      r = std::round(0.58 * t);
  }
  // Kept in the state so that a search hit or a clicked issue can give the focus back to the
  // source.
  ed.editorId = widgetId(ctx, "ppedit");
  textEditorWidget(ctx, "ppedit", ed.source, UiRect{x, o, r, q}, *loadPageFonts(app, pfMono),
                   postLineColourer(ed.check, ctx.theme), 0, true, false, false);
  // Has to come before updatePostPreview. Otherwise the first key after a pause would be measured
  // against an old seenTime, and the preview would be remade at once with the post from before the
  // change. The check itself runs without delay.
  if (ed.source->version != ed.seenRevision) {
    ed.seenRevision = ed.source->version;
    ed.seenTime = ctx.time;
    runPostChecks(app);
  }
  if (ed.showPreview) {
    updatePostPreview(app);
    if (narrow)
      drawPostPreview(app, UiRect{x, o + q + gap, t, std::max(0.0, p - q - gap)});
    else
      drawPostPreview(app, UiRect{x + r + 2 * gap, o, std::max(0.0, t - r - 2 * gap), p});
  }
  drawPostIssues(app, UiRect{x, o + p + gap, t, h});
  if (keyPressed(ctx, keyS, kCtrl, true)) {
    // Consumed even when there is nothing to save, so the shortcut does not reach a control
    // handled later.
    consumeKey(ctx, keyS);
    if (postTextChanged(ed)) savePost(app);
  }
}

void footerMessage(AppState& app, const UiRect& rect) {
  UiContext& ctx = *app.ui;
  PostEditorState& ed = *app.postEditor;
  // Only a message that is not an error and contains a link is drawn as clickable text; the others
  // are cut to fit and show their full text in a tooltip.
  if (!ed.messageIsError && !ed.message.empty() && !findLinks(ed.message, app).empty()) {
    linkLabel(app, ed.message, false);
    return;
  }
  const UiRect cell = nextRect(ctx, rowPx(ctx), 0);
  const std::string cut = ellipsize(ctx, ed.message, rect.w - 110 * ctx.scale, 0);
  drawUiText(ctx, cut, cell, ed.messageIsError ? ctx.theme.dangerColor : ctx.theme.dimTextColor, 0,
             0, false);
  if (!ed.message.empty()) reportLabel(ctx, ed.message, cell);
  if (cut != ed.message) tooltipRegion(ctx, ed.message, cell);
}

void boldQuestion(UiContext& ctx, const std::string& text, double width) {
  label(ctx, ellipsize(ctx, text, width, 0), 0, 0, false, true, {});
}

void drawEditorFooter(AppState& app, const UiRect& rect) {
  UiContext& ctx = *app.ui;
  PostEditorState& ed = *app.postEditor;
  const double s = ctx.scale;
  // The buttons below change ed.mode while the row is being built, so the rest of the frame goes
  // by the mode it started with.
  const PostEditorMode drawn = ed.mode;
  const std::string name = selectedPostEntry(app).name;
  beginArea(ctx, rect);
  switch (drawn) {
    case peIdle:
    case peImport:
      row(ctx, rowPx(ctx), {-1, 90 * s});
      footerMessage(app, rect);
      if (button(ctx, "Close", bkPrimary)) {
        // With unsaved text the window stays open and the footer asks first.
        if (postTextChanged(ed))
          ed.mode = peAskSaveClose;
        else
          ed.window->open = false;
      }
      break;
    case peAskSaveClose:
    case peAskSaveSwitch:
      row(ctx, rowPx(ctx), {-1, 90 * s, 100 * s, 90 * s});
      boldQuestion(ctx, "Save the changes to " + name + "?", rect.w - 300 * s);
      if (button(ctx, "Save", bkPrimary)) answerSaveQuestion(app);
      if (button(ctx, "Don't save", bkDanger)) answerDontSave(app);
      if (button(ctx, "Cancel")) ed.mode = peIdle;
      break;
    case peConfirmDelete: {
      row(ctx, rowPx(ctx), {-1, 100 * s, 90 * s});
      const bool restores = selectedPostEntry(app).replacesBuiltIn;
      boldQuestion(ctx,
                   restores ? "Delete your copy of " + name + "? The built-in post comes back."
                            : "Delete " + name + "? This cannot be undone.",
                   rect.w - 210 * s);
      if (button(ctx, "Delete", bkDanger)) {
        ed.mode = peIdle;
        deletePost(app);
      }
      if (button(ctx, "Cancel")) ed.mode = peIdle;
      break;
    }
    case peNewName:
    case peCopyName: {
      row(ctx, rowPx(ctx), {150 * s, -1, 90 * s, 90 * s});
      label(ctx, drawn == peNewName ? "New post's name" : "Name of the copy", 0, 0, false, true,
            {});
      const WidgetId nameId = widgetId(ctx, "ppname");
      // Focus is given only in the first frame of this mode; doing it each time would pull it back
      // from whatever the user clicks next.
      if (ed.footerModeBefore != drawn) setFocus(ctx, nameId);
      const TextFieldResult typed =
          textField(ctx, nameId, ed.nameText, nextRect(ctx, rowPx(ctx), 0), "e.g. My router (mm)");
      const bool create = button(ctx, "Create", bkPrimary);
      if (button(ctx, "Cancel")) ed.mode = peIdle;
      if (create || typed == tfEnter) {
        // Back to idle before the attempt. If createPost fails, the mode is restored below, so the
        // field stays open with the typed name for another try.
        ed.mode = peIdle;
        // A copy takes the text as it stands in the editor, unsaved changes included, and not the
        // file on disk.
        const std::string text = drawn == peNewName
                                     ? std::string(newPostTemplate())
                                     : (ed.source ? editorText(*ed.source) : std::string());
        if (!createPost(app, ed.nameText, text)) ed.mode = drawn;
      }
      break;
    }
  }
  endRow(ctx);
  ed.footerModeBefore = drawn;
  // Measured after the row is laid out, because its height is known only then. postEditorWindow
  // uses it on the next frame when the window is narrow.
  ed.footerHeight = std::max(0.0, cursorY(ctx) - gapPx(ctx) - rect.y);
  popArea(ctx);
}

}  // namespace

void postEditorWindow(AppState& app) {
  if (!app.ui || !app.postEditor || !app.postEditor->window) return;
  UiContext& ctx = *app.ui;
  PostEditorState& ed = *app.postEditor;
  const double s = ctx.scale;
  // Catches a close made outside the footer, such as from the window's own frame: the window is
  // opened again and the save question takes over. wasOpen limits this to the moment of closing.
  if (ed.wasOpen && !ed.window->open && postTextChanged(ed)) {
    ed.window->open = true;
    ed.mode = peAskSaveClose;
  }
  ed.wasOpen = ed.window->open;
  if (!beginWindow(ctx, "posteditor", "Post Processor Editor", ed.window, 1180 * s, 740 * s, false,
                   true, true, false))
    return;
  const std::string previousContext = ctx.labelContext;
  ctx.labelContext = "posteditor";
  // The first time the window is shown there is no text yet, and the editing area dereferences
  // ed.source.
  if (!ed.source) selectPost(app, 0);
  const UiRect c = windowContentRect(ctx);
  const double gap = gapPx(ctx);
  const bool narrow = c.w < 640 * s;
  // A wide footer is one row. A narrow one takes the height measured in the previous frame, but at
  // least one row.
  const double footer = narrow ? std::max(rowPx(ctx), ed.footerHeight) : rowPx(ctx);
  const UiRect above{c.x, c.y, c.w, std::max(0.0, c.h - footer - gap)};
  // The split works with a detail-open flag, which is the same state as the folded list; it is
  // written back since the split may change it.
  bool detailOpen = ed.listFolded;
  const SidePanelSplit split =
      splitSidePanel(ctx, above, 240 * s, 2 * gap, 640 * s, detailOpen, "Posts");
  ed.listFolded = detailOpen;
  if (split.showPanel) drawPostList(app, split.panel);
  if (split.showMain) drawEditorArea(app, split.main, c, narrow, footer);
  drawEditorFooter(app, UiRect{c.x, c.y + c.h - footer, c.w, footer});
  // Put back so that labels reported after this window do not carry its context.
  ctx.labelContext = previousContext;
  endWindow(ctx);
}

}  // namespace torlen
