#pragma once

// The help scope a form sets while it is drawn, put back when the form returns, also early or by
// an exception.

#include <string>
#include <string_view>

#include "ui/core/core.h"

namespace torlen {

class FormHelpScope {
 public:
  FormHelpScope(UiContext& ui, std::string_view key) : ui_(ui), saved_(ui.labelContext) {
    ui_.labelContext = key;
  }
  ~FormHelpScope() { ui_.labelContext = std::move(saved_); }
  FormHelpScope(const FormHelpScope&) = delete;
  FormHelpScope& operator=(const FormHelpScope&) = delete;

 private:
  UiContext& ui_;
  std::string saved_;
};

}  // namespace torlen
