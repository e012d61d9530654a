#pragma once

// Fit Model to Material: the live preview of the dialog.

namespace torlen {

struct AppState;

// Puts back the relief that the dialog's live preview changed; nothing without a preview.
void revertFitPreview(AppState& app);

}  // namespace torlen
