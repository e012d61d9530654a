#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/core/core.h"

namespace torlen {

// What a text field reports each frame. Callers treat tfChanged and tfEnter alike: the edit was
// committed into their variable.
enum TextFieldResult : std::uint8_t {
  tfNone = 0,     // nothing was committed this frame
  tfChanged = 1,  // the field lost the focus with a buffer that differed, or kept it in a frame
                  // that asked for the live edit (commitEditRequested); the variable holds it
  tfEnter = 2,    // Enter: the variable holds the buffer and the focus is gone
  tfEscape = 3,   // Escape: the buffer was dropped, the variable is unchanged, the focus is gone
};

// The single-line text input. While focused it edits a private buffer (caret, selection, word
// moves, double-click words, drags, the keys, the clipboard, the text menu; Ctrl+Z back to the
// text the edit started from, Ctrl+Shift+Z and Ctrl+Y redo) and writes text only on Enter or
// when it loses the focus. hint shows in an empty field that is not being edited; a disabled
// field takes no mouse input, starts no edit, changes and commits nothing, yet stays a Tab stop
// (an edit begun before is read-only: it can still be copied); selectWhole selects
// all on a double click or a focusing right click; suffix (a unit) is drawn at the right end;
// alignRight puts short text against the right edge; password masks it and never copies it;
// size 0 or less is textPx. The buffer's bytes are zeroed whenever it is dropped or outgrown.
TextFieldResult textField(UiContext& ctx, WidgetId id, std::string& text, const UiRect& rect,
                          std::string_view hint = {}, bool disabled = false,
                          bool selectWhole = false, std::string_view suffix = {},
                          bool alignRight = false, bool password = false, double size = 0,
                          bool bold = false);
// A text field over the next row of the layout, its id from label (nothing of which is drawn);
// width 0 takes what is left. A password row has an eye button that reveals the text.
TextFieldResult textInput(UiContext& ctx, std::string_view label, std::string& text,
                          std::string_view hint = {}, double width = 0, bool disabled = false,
                          bool password = false);

// Word bytes are ASCII letters and digits, "_" and "."; every other byte separates words.
// The start of the word before position (0 when there is none).
std::int64_t wordStartBefore(std::string_view text, std::int64_t position);
// The start of the next word after position, or the length.
std::int64_t wordStartAfter(std::string_view text, std::int64_t position);
// Replaces the selection with text; caret and anchor end just behind it.
void insertText(TextFieldState& state, std::string_view text);
// Replaces the whole edit with text, all of it selected (as a step key of a number field does);
// Ctrl+Z still goes back to the text the edit started from.
void replaceEdit(TextFieldState& state, std::string_view text);
// The box of a text-like field: filled, outlined in the focus or hover colour.
void drawFieldFrame(UiContext& ctx, const UiRect& rect, bool hovered, bool focused, bool disabled);

}  // namespace torlen
