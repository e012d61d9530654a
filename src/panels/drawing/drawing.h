#pragma once

// The Drawing tab page of the side panel and the drawing forms it opens.

namespace torlen {

struct AppState;

// The page, once per section the shell asks for (the whole page with no section named):
// "File Operations", "2D View Control", "Create Vectors", "Transform Vectors", "Edit Objects"
// and, while something is selected, "Vector Properties".
void drawingPage(AppState& app);
// "Create Vectors": the tiles that choose a drawing tool.
void createVectorsSection(AppState& app);
// "Transform Vectors": the tiles that open a transform form.
void transformVectorsSection(AppState& app);

}  // namespace torlen
