/*
 * Holds the graphics back end choice in one unsynchronised variable.
 */
#include "gpu/graphics_api.h"

namespace torlen {

namespace {
GraphicsApi gChosen = gaOpenGL;
}

GraphicsApi graphicsApi() { return gChosen; }
void setGraphicsApi(GraphicsApi api) { gChosen = api; }

}  // namespace torlen
