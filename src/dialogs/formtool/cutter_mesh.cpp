/*
 * Decides when the designer's 3D mesh must be rebuilt, by comparing the raw bytes of the shape
 * values with those of the last build.
 */
#include <cstring>
#include <string>

#include "dialogs/formtool/formtool_ui.h"
#include "simulation/toolmodel/toolmodel.h"

namespace torlen {

namespace {

template <typename T>
void appendBytes(std::string& key, const T& value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  key.append(bytes, sizeof(T));
}

}  // namespace

std::string cutterMeshKey(const Tool& tool) {
  std::string key;
  key.reserve(tool.profile.size() * 16 + 24);
  for (const Vec2& p : tool.profile) {
    appendBytes(key, p.x);
    appendBytes(key, p.y);
  }
  appendBytes(key, tool.neckLength);
  appendBytes(key, tool.shankDiameter);
  appendBytes(key, tool.numFlutes);
  return key;
}

bool refreshCutterMesh(FormDesigner& designer) {
  const std::string key = cutterMeshKey(*designer.tool);
  // A missing mesh forces a build even if the key matches. Comparing bytes lets a NaN match
  // itself, so it does not cause a rebuild in every frame.
  if (designer.mesh && key == designer.meshKey) return false;
  designer.mesh = buildCutterMesh(*designer.tool, designer.mesh);
  designer.meshKey = key;
  return true;
}

}  // namespace torlen
