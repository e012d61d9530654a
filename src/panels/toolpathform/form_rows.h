#pragma once

// The field conventions of the toolpath form's kinds: rows with a 110 px label column, radio
// groups and combos bound to the records' one-byte enums, notes and bold labels.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "ui/widgets/widgets.h"

namespace torlen {

inline double formLabelWidth(const UiContext& ui) { return 110 * ui.scale; }

// One radio option bound to an enum field.
template <class E>
bool enumChoice(UiContext& ui, std::string_view label, E& field, E value) {
  auto v = static_cast<std::int64_t>(field);
  const bool clicked = choice(ui, label, v, static_cast<std::int64_t>(value));
  if (clicked) field = static_cast<E>(v);
  return clicked;
}

// The options side by side in one row of equal columns; values 0, 1, 2 ... in order.
template <class E>
bool enumChoiceRow(UiContext& ui, E& field, std::initializer_list<std::string_view> options) {
  const std::vector<double> widths(options.size(), -1.0);
  row(ui, rowPx(ui), widths.data(), widths.size());
  bool clicked = false;
  std::int64_t value = 0;
  for (std::string_view option : options) clicked |= enumChoice(ui, option, field, E(value++));
  endRow(ui);
  return clicked;
}

// A labelled combo bound to an enum field; labelWidth 0 is the form's 110 px.
template <class E>
bool enumCombo(UiContext& ui, std::string_view label, E& field,
               const std::vector<std::string>& items, double labelWidth = 0) {
  auto v = static_cast<std::int64_t>(field);
  const bool changed = comboRow(ui, label, v, items, static_cast<int>(items.size()),
                                labelWidth > 0 ? labelWidth : formLabelWidth(ui));
  if (changed) field = static_cast<E>(v);
  return changed;
}

// A label and an integer field with the widget id.
inline bool intRow(UiContext& ui, std::string_view label, std::string_view id, std::int64_t& value,
                   std::int64_t min, std::int64_t max) {
  row(ui, rowPx(ui), {formLabelWidth(ui), -1});
  (void)::torlen::label(ui, label, 0, 0, false, false, {});
  const bool changed = intField(ui, id, value, min, max);
  endRow(ui);
  return changed;
}

// A dim one-line note under the field it explains; the text starts with its two spaces.
inline void formNote(UiContext& ui, std::string_view text) {
  (void)label(ui, text, 0, 0, true, false, {});
}

// A wrapped paragraph (dim) or warning, its whole text reported as the rows' labels are.
inline void formParagraph(UiContext& ui, std::string_view text) {
  paragraph(ui, text, true, 0, {});
  reportLabel(ui, text, ui.lastRect);
}
inline void formWarning(UiContext& ui, std::string_view text, Icon icon = icWarning) {
  iconParagraph(ui, text, icon);
  reportLabel(ui, text, ui.lastRect);
}

inline void boldLabel(UiContext& ui, std::string_view text) {
  (void)label(ui, text, 0, 0, false, true, {});
}

}  // namespace torlen
