#pragma once

// The Sheets and Layers tab page of the side panel.

namespace torlen {

struct AppState;

// The page, once per section the shell asks for (the whole page with no section named):
// "Sheets", "Layers" and "Layer Properties".
void sheetsLayersPage(AppState& app);
// "Sheets": the list with the active sheet, adding and deleting, the selected sheet's own
// stock, and moving or copying the selection to it.
void sheetsSection(AppState& app);

}  // namespace torlen
