#include "simulation/scene/swept_solid.h"

namespace torlen {

// Owner: simulation (the swept solid of a tool along a toolpath). Nothing is built yet.
SweptSolid sweptSolid(const ProfileSamples&, std::span<const Vec3>, const Toolpath&) { return {}; }
// Owner: simulation (meshes uploaded once).
StaticMesh uploadStaticMesh(std::span<const SweepVertex>, std::span<const std::uint32_t>) {
  return nullptr;
}

}  // namespace torlen
