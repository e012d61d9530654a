// Places: pointers with their pointee type and storage class, and a pending swizzle.
#include <array>
#include <string>

#include "gpu/spirv/spirv_numbers.h"
#include "gpu/spirv/spirv_steps.h"

namespace torlen {

// Reads and addresses places, the pointers behind GLSL expressions. parseSwizzle turns a selector
// into component numbers, the form in which a ShaderPlace holds its swizzle. The pointer goes on
// addressing the whole vector; loadPlace applies the swizzle only after the load, while
// placeElement moves the pointer and loads nothing.
std::vector<std::int64_t> parseSwizzle(const ExprNode& node, std::int64_t vectorSize) {
  static constexpr std::array<std::string_view, 3> kSets = {"xyzw", "rgba", "stpq"};
  const std::string& selector = node.text;
  std::vector<std::int64_t> components;
  for (char c : selector) {
    std::int64_t position = -1;
    for (std::string_view set : kSets)
      if (std::size_t at = set.find(c); at != std::string_view::npos)
        position = std::max(position, static_cast<std::int64_t>(at));
    if (position < 0) fail(node.line, "'." + selector + "' is not understood");
    // Positions count from 0, so '.z' is 2 and needs a vector of at least 3.
    if (position >= vectorSize)
      fail(node.line, "'." + selector + "' of a vector of " + std::to_string(vectorSize));
    components.push_back(position);
  }
  if (components.size() > 4) fail(node.line, "'." + selector + "' names more than four components");
  return components;
}

ShaderPlace placeElement(SpirvBuilder& b, const ShaderPlace& place, std::uint32_t indexId) {
  ShaderType element = elementType(place.type);
  // An access chain's result must have the storage class of its base pointer, so the element
  // inherits it.
  std::uint32_t pointer = pointerTypeId(b, place.storage, element);
  std::uint32_t id = emitOp(b, spv::OpAccessChain, pointer, std::array{place.pointerId, indexId});
  return ShaderPlace{true, id, element, place.storage, {}};
}

ShaderType placeValueType(const ShaderPlace& place) {
  if (place.swizzle.empty()) return place.type;
  return vectorType(place.type.kind, static_cast<std::int64_t>(place.swizzle.size()));
}

ShaderValue loadPlace(SpirvBuilder& b, const ShaderPlace& place) {
  if (place.type.arrayStride > 0) fail(0, "an array of uniforms is read element by element");
  ShaderValue whole = emitValue(b, spv::OpLoad, place.type, std::array{place.pointerId});
  if (place.swizzle.empty()) return whole;
  // OpVectorShuffle picks from two vectors numbered as one; giving the same vector twice leaves
  // the numbers as they are. For '.zx' the operands end in 2, 0.
  std::vector<std::uint32_t> operands = {whole.id, whole.id};
  for (std::int64_t c : place.swizzle) operands.push_back(static_cast<std::uint32_t>(c));
  return emitValue(b, spv::OpVectorShuffle, placeValueType(place), operands);
}

}  // namespace torlen
