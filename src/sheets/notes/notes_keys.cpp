/*
 * Applies one frame's key presses and typed characters to a notes editor in the order they
 * happened. Each key press records how many characters were typed before it, so text and keys are
 * interleaved: characters up to that count go in first, then the key acts on the caret, the
 * selection or the text. The same code serves the formatted view and the Markdown view, which
 * takes plain text and ignores formatting shortcuts. Formatting requests go back to the caller as
 * an action. Keys meant for the program stay in the UI's key list, while the typed text is used
 * up.
 */
#include <string>
#include <vector>

#include "base/utf8.h"
#include "platform/platform.h"
#include "sheets/notes/notes.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// The caret's block must be a valid index into the document's blocks; nothing here checks it.
bool inVerbatim(const RichEditor& ed) {
  return isVerbatimBlock(*ed.doc->blocks[static_cast<std::size_t>(ed.caret.block)]);
}

// Block kinds that verticalMove treats as leaving no place to type beyond them at either end of
// the document.
bool isSolid(const RichBlock& b) {
  return b.kind == RichBlockKind::rbCodeBlock || b.kind == RichBlockKind::rbRule ||
         b.kind == RichBlockKind::rbTable || b.kind == RichBlockKind::rbHtml;
}

void typeRune(RichEditor& ed, std::int64_t rune) {
  // Control characters and DEL are not inserted as text; Enter, Tab and Backspace do their work as
  // keys in notesEditorKeys.
  if (rune < 32 || rune == 127) return;
  std::string utf8;
  appendUtf8(utf8, static_cast<char32_t>(rune));
  typeRichText(ed, utf8);
}

// Moves the caret one line while aiming at a remembered x, so passing through a short line does
// not lose the column. A negative goalX means no column is remembered yet, and the caret's present
// x is taken.
void verticalMove(RichEditor& ed, const RichLayout& layout, bool down, bool shift, bool formatted) {
  if (ed.goalX < 0) ed.goalX = richCaretRect(layout.lines, ed.caret).x;
  const double goal = ed.goalX;
  const auto [moved, to] = richCaretVertical(layout.lines, ed.caret, goal, down);
  if (moved) {
    setRichCaret(ed, to, shift);
  } else {
    // No line lies further in that direction. In the formatted view a plain Down below a final
    // table or code block adds a paragraph after it, and Up does the same before a first one;
    // otherwise the caret goes to the document's end or start. The block list must not be empty
    // here.
    const auto& blocks = ed.doc->blocks;
    if (formatted && !shift && down && isSolid(*blocks.back())) {
      insertParagraphAt(ed, static_cast<std::int64_t>(blocks.size()));
    } else if (formatted && !shift && !down && isSolid(*blocks.front())) {
      insertParagraphAt(ed, 0);
    } else {
      setRichCaret(ed, down ? richDocEnd(*ed.doc) : RichPos{}, shift);
    }
  }
  // Written back last, so the column survives whatever the caret and paragraph calls do to goalX.
  ed.goalX = goal;
}

}  // namespace

// Without a UI it returns an empty result and touches nothing. The layout is the caller's and is
// not rebuilt between keys; Home, End and the vertical moves read it.
NotesKeysResult notesEditorKeys(AppState& app, RichEditor& ed, const RichLayout& layout,
                                double viewHeight) {
  NotesKeysResult out;
  if (!app.ui) return out;
  UiContext& ui = *app.ui;
  ProjectNotesState& st = app.projectNotes;
  // Any editor other than the Markdown view counts as formatted.
  const bool formatted = st.markdownView.get() != &ed;
  std::vector<KeyPress> unhandled;
  std::size_t typed = 0;
  // Characters that come with Ctrl or Super belong to a shortcut and are dropped. With Alt held as
  // well they are kept, because AltGr can be reported as Ctrl+Alt and produces real text.
  const bool dropTyped =
      (ui.modifiers & (keyModCtrl | keyModSuper)) && !(ui.modifiers & keyModAlt);
  // The typed index lives outside the lambda, so each character is consumed once across all calls,
  // dropped ones included. The second bound guards against a count larger than the text.
  const auto typeUpTo = [&](std::size_t upTo) {
    for (; typed < upTo && typed < ui.typedText.size(); ++typed) {
      if (dropTyped) continue;
      typeRune(ed, ui.typedText[typed]);
      out.changed = true;
    }
  };
  for (const KeyPress& key : ui.keys) {
    typeUpTo(key.typedBefore);
    const bool shift = key.modifiers & keyModShift;
    const bool ctrl = key.modifiers & (keyModCtrl | keyModSuper);
    // A modifier pressed alone is discarded without marking a change or forgetting the goal
    // column.
    if (key.key == keyShift || key.key == keyControl || key.key == keyAlt ||
        key.key == keySuper)
      continue;
    bool handled = true;
    const bool vertical = key.key == keyUp || key.key == keyDown || key.key == keyPageUp ||
                          key.key == keyPageDown;
    switch (key.key) {
      case keyEnter:
      case keyKpEnter:
        if (!formatted)
          typeRichText(ed, "\n");
        else if (shift && inVerbatim(ed))
          typeRichText(ed, "\n");
        else if (shift)
          insertRichLineBreak(ed);
        else
          richEnter(ed);
        break;
      case keyTab: {
        if (!formatted) {
          typeRichText(ed, "    ");
          break;
        }
        const RichBlock& block = *ed.doc->blocks[static_cast<std::size_t>(ed.caret.block)];
        // With a selection inside a list, Tab changes the level wherever the caret is; without
        // one, only at the item's start.
        const bool listStart =
            !block.listPath.empty() && ((ed.caret.offset == 0 && !hasRichSelection(ed)) ||
                                        hasRichSelection(ed));
        // The order of these tests decides: verbatim blocks take spaces even with Shift, then
        // tables move between cells, then lists change level.
        if (inVerbatim(ed)) {
          typeRichText(ed, "    ");
        } else if (richTableAtCaret(ed)) {
          richTableTab(ed, shift);
        } else if (listStart) {
          if (shift)
            outdentRich(ed);
          else if (canIndentRich(ed))
            indentRich(ed);
          else
            typeRichText(ed, "\t");
        } else if (!shift) {
          // Shift+Tab away from a list start first undoes a tab just before the caret: at offset 3
          // it looks at character 2. Failing that, it outdents a list item, and in other blocks
          // does nothing.
          typeRichText(ed, "\t");
        } else if (!hasRichSelection(ed) && ed.caret.offset > 0 && hasRichTextAt(*ed.doc, ed.caret) &&
                   richTextAt(*ed.doc, ed.caret)[static_cast<std::size_t>(ed.caret.offset - 1)].rune ==
                       '\t') {
          richBackspace(ed);
        } else if (!block.listPath.empty()) {
          outdentRich(ed);
        }
        break;
      }
      case keyBackspace:
      case keyDelete: {
        const bool back = key.key == keyBackspace;
        // Backspace at offset 0 of the Markdown view does nothing, yet counts as handled.
        if (back && !formatted && !hasRichSelection(ed) && ed.caret.offset == 0) break;
        // Deleting a word works by stretching the selection to the word edge first. If that edge
        // lies in another text, the anchor stays and the plain delete runs.
        if (ctrl && !hasRichSelection(ed)) {
          const RichPos edge =
              back ? richWordLeft(*ed.doc, ed.caret) : richWordRight(*ed.doc, ed.caret);
          if (sameRichText(edge, ed.caret)) ed.anchor = edge;
        }
        if (back)
          richBackspace(ed);
        else
          richDeleteForward(ed);
        break;
      }
      case keyHome:
        setRichCaret(ed, ctrl ? RichPos{} : lineStartPos(layout, ed.caret), shift);
        break;
      case keyEnd:
        setRichCaret(ed, ctrl ? richDocEnd(*ed.doc) : lineEndPos(layout, *ed.doc, ed.caret),
                     shift);
        break;
      case keyLeft:
      case keyRight: {
        const bool left = key.key == keyLeft;
        // An unshifted arrow collapses a selection to its near end instead of moving, even with
        // Ctrl.
        if (hasRichSelection(ed) && !shift) {
          setRichCaret(ed, left ? richSelStart(ed) : richSelEnd(ed), false);
          break;
        }
        const RichPos to =
            ctrl ? (left ? richWordLeft(*ed.doc, ed.caret) : richWordRight(*ed.doc, ed.caret))
                 : (left ? richPosLeft(*ed.doc, ed.caret) : richPosRight(*ed.doc, ed.caret));
        setRichCaret(ed, to, shift);
        break;
      }
      case keyUp:
      case keyDown:
        verticalMove(ed, layout, key.key == keyDown, shift, formatted);
        break;
      case keyPageUp:
      case keyPageDown: {
        const CaretRect c = richCaretRect(layout.lines, ed.caret);
        if (!c.found) break;
        if (ed.goalX < 0) ed.goalX = c.x;
        const double goal = ed.goalX;
        // The target lies nine tenths of the view from the caret's middle, so a view 500 high
        // moves 450 and a tenth of the old content stays visible.
        const double mid = (c.top + c.bottom) / 2;
        const double y = mid + (key.key == keyPageDown ? 0.9 : -0.9) * viewHeight;
        setRichCaret(ed, richHitTest(layout.lines, goal, y), shift);
        ed.goalX = goal;
        break;
      }
      // The first Escape closes an open link row; the next one gives up the focus.
      case keyEscape:
        if (st.linkRowOpen)
          st.linkRowOpen = false;
        else
          setFocus(ui, 0);
        break;
      default:
        handled = false;
        break;
    }
    // Shortcuts run only for keys the first switch left alone, so Ctrl+Left or Ctrl+Backspace do
    // not reach this one.
    if (!handled && ctrl) {
      handled = true;
      switch (key.key) {
        case keyA:
          selectAllRich(ed);
          break;
        case keyB:
          // Only recorded here for the caller to apply; with two such keys in one frame the last
          // wins. In the Markdown view the key is still consumed.
          if (formatted) out.action = naBold;
          break;
        case keyI:
          if (formatted) out.action = naItalic;
          break;
        case keyE:
          if (formatted) out.action = naCode;
          break;
        case keyK:
          if (formatted) out.action = naLink;
          break;
        case keyX:
          if (shift) {
            if (formatted) out.action = naStrike;
          } else if (hasRichSelection(ed)) {
            // The copy must come before the deletion, which removes the selected text.
            copyNotesSelection(app, ed);
            deleteRichSelection(ed);
          }
          break;
        case keyC:
          copyNotesSelection(app, ed);
          break;
        case keyV: {
          std::string text = ui.window ? getClipboardText(*ui.window) : std::string();
          if (formatted) {
            pasteRichMarkdown(ed, text);
          } else {
            // Carriage returns go, so "a\r\nb" is typed as "a\nb".
            std::erase(text, '\r');
            typeRichText(ed, text);
          }
          break;
        }
        case keyZ:
          if (shift)
            richRedo(ed);
          else
            richUndo(ed);
          break;
        case keyY:
          richRedo(ed);
          break;
        case key0:
        case key1:
        case key2:
        case key3:
        case key4:
        case key5:
        case key6:
          // Relies on consecutive key codes: Ctrl+3 passes 3, Ctrl+0 passes 0.
          if (formatted) setRichParagraphStyle(ed, key.key - key0);
          break;
        default:
          // Shortcuts of the program (save, open, ...) go on to it.
          handled = false;
          break;
      }
    }
    if (!handled) {
      // The program's own shortcuts (Ctrl+S, F1, ...) go on; plain keys stay with the text.
      if (ctrl || (key.key >= keyF1 && key.key <= keyF12)) unhandled.push_back(key);
      else out.changed = true;
      continue;
    }
    out.changed = true;
    if (!vertical) ed.goalX = -1;
  }
  // Characters typed after the last key, or all of them when no key was pressed.
  typeUpTo(ui.typedText.size());
  ui.keys = std::move(unhandled);
  // The typed text is cleared next, so the old counts would point past its end.
  for (KeyPress& key : ui.keys) key.typedBefore = 0;
  ui.typedText.clear();
  return out;
}

}  // namespace torlen
