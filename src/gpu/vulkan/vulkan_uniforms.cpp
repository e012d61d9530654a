/*
 * Gets a shader's uniforms and textures to the GPU for a draw. Setters write into a CPU copy of
 * the uniform block through integer codes and mark it dirty on a real change. uploadUniforms then
 * copies the block into the upload ring and binds it as set 0, and bindShaderTextures binds the
 * textures as set 1. Both reuse descriptor sets and skip binds the open render pass already has,
 * using the shared SubmissionState. uploadUniforms may submit the open commands when its pool is
 * full, and bindings recorded before that do not carry over, so it has to run before
 * bindShaderTextures.
 */
#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>

#include "base/errors.h"
#include "gpu/vulkan/vulkan_steps.h"

namespace torlen::vk {

namespace {

// The range is part of the key because a descriptor fixes it, while the offset is left out because
// it is given at bind time.
struct UniformSetKey {
  std::int64_t bufferId = 0;
  std::int64_t range = 0;
  auto operator<=>(const UniformSetKey&) const = default;
};
// The buffer handle is kept so that forgetUniformSets can find the entries by it; the key holds
// only the id.
struct UniformSet {
  VkDescriptorSet set = VK_NULL_HANDLE;
  VkBuffer buffer = VK_NULL_HANDLE;
};

VkDescriptorPool gUniformPool = VK_NULL_HANDLE;
std::map<UniformSetKey, UniformSet> gUniformSets;
// One slot for each combination of linear, repeat and mipmapped, filled by samplerFor on first
// use.
std::array<VkSampler, 8> gSamplers{};
std::array<VulkanTextureRef, 6> gPlaceholders;
// Goes up when a block is copied because it changed or its last copy belongs to another
// submission; a draw that reuses the copy leaves it alone.
std::int64_t gUploads = 0;

// The result is handed back unchecked because both callers answer a failure by making room and
// trying once more.
VkDescriptorSet allocateSet(VkDescriptorPool pool, VkDescriptorSetLayout layout, VkResult& result) {
  VkDescriptorSetAllocateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
  info.descriptorPool = pool;
  info.descriptorSetCount = 1;
  info.pSetLayouts = &layout;
  VkDescriptorSet set = VK_NULL_HANDLE;
  result = vkf().vkAllocateDescriptorSets(context().device, &info, &set);
  return set;
}

// Puts a pool at the end of currentDescriptorPools, where bindShaderTextures allocates. A reused
// pool is not reset here, so freeDescriptorPools may hold only pools that are ready to allocate
// from.
void takeTexturePool() {
  SubmissionState& s = submissions();
  VkDescriptorPool pool = VK_NULL_HANDLE;
  if (!s.freeDescriptorPools.empty()) {
    pool = s.freeDescriptorPools.back();
    s.freeDescriptorPools.pop_back();
  } else {
    VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 2048};
    VkDescriptorPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    info.maxSets = 512;
    info.poolSizeCount = 1;
    info.pPoolSizes = &size;
    check(vkf().vkCreateDescriptorPool(context().device, &info, nullptr, &pool),
          "make room for a shader's textures");
  }
  s.currentDescriptorPools.push_back(pool);
  // The count covers the last pool only, so it starts again with each new one.
  s.poolUnits = 0;
}

// An override replaces the format the texture is really made with, so tfRGBA32UI alone does not
// prove unsigned texels.
bool isUnsignedTexture(const VulkanTexture& t) {
  return t.format == tfRGBA32UI && t.formatOverride == VK_FORMAT_UNDEFINED;
}

}  // namespace

BoundTextures& boundTextures() {
  static BoundTextures bound;
  return bound;
}

VulkanShaderRef& currentShader() {
  static VulkanShaderRef shader;
  return shader;
}

std::int64_t uniformUploads() { return gUploads; }

// Emptying the slots lets placeholderTexture build new textures if it is called again.
void freeDrawingResources() {
  for (VulkanTextureRef& t : gPlaceholders) {
    if (t) freeTextureObjects(*t);
    t = nullptr;
  }
  freeConstantInputs();
}

// Turns a name into a code: the uniform's index in the low 16 bits and the array element above
// them. With "lights" at index 5, "lights[3]" gives (3 << 16) + 5 = 196613. Unknown names give -1,
// and that answer is remembered too, so a name is parsed only once.
std::int32_t uniformCode(VulkanShader& shader, std::string_view name) {
  auto found = shader.uniformCodes.find(name);
  if (found != shader.uniformCodes.end()) return found->second;
  std::int32_t code = -1;
  std::size_t open = name.find('[');
  if (open != std::string_view::npos && open > 0 && name.ends_with("]")) {
    auto base = shader.uniformCodes.find(name.substr(0, open));
    if (base != shader.uniformCodes.end() && base->second >= 0) {
      // A negative base code has no slot in uniforms, so only codes from 0 up may be used as an
      // index here.
      const UniformSlot& slot = shader.modules.uniforms[static_cast<std::size_t>(base->second)];
      std::string_view digits = name.substr(open + 1, name.size() - open - 2);
      std::int64_t k = -1;
      auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), k);
      // Only an element inside the array has a code; k also has to fit beside the index.
      if (error == std::errc{} && end == digits.data() + digits.size() && !digits.empty() &&
          k >= 0 && k < std::max<std::int64_t>(slot.arrayLength, 1) && k < 0x7FFF)
        code = static_cast<std::int32_t>((k << 16) + base->second);
    }
  }
  shader.uniformCodes.emplace(std::string(name), code);
  return code;
}

// Copies up to count bytes into the CPU block, starting at the code's element plus elementOffset.
// The limit is the end of the whole slot, so a long write runs on into later elements and the
// excess is dropped. With offset 64, stride 16 and size 64, element 1 plus 2 starts at 64 + 48 =
// 112, and 32 bytes are cut to the 16 before 128.
void writeUniformBytes(VulkanShader& shader, std::int32_t code, const void* bytes,
                       std::int64_t count, std::int64_t elementOffset) {
  if (code < 0) return;
  const auto& uniforms = shader.modules.uniforms;
  std::size_t index = static_cast<std::size_t>(code & 0xFFFF);
  if (index >= uniforms.size()) throw IndexError("a uniform code past the shader's uniforms");
  const UniformSlot& slot = uniforms[index];
  std::int64_t element = 0, start = 0, end = 0, along = 0;
  if (__builtin_add_overflow(elementOffset, std::int64_t(code >> 16), &element) ||
      __builtin_mul_overflow(element, slot.stride, &along) ||
      __builtin_add_overflow(slot.offset, along, &start) ||
      __builtin_add_overflow(slot.offset, slot.size, &end))
    throw OverflowError("integer overflow");
  // A negative element would land in the uniform before this one.
  if (start < slot.offset) return;
  std::int64_t n = std::min(count, end - start);
  if (n <= 0) return;
  if (start >= static_cast<std::int64_t>(shader.uniformBytes.size()))
    throw IndexError("a uniform past the shader's block");
  n = std::min<std::int64_t>(n, static_cast<std::int64_t>(shader.uniformBytes.size()) - start);
  std::byte* at = shader.uniformBytes.data() + start;
  // Equal bytes leave the block undirtied, which saves a new copy in uploadUniforms.
  if (std::memcmp(at, bytes, static_cast<std::size_t>(n)) == 0) return;
  std::memcpy(at, bytes, static_cast<std::size_t>(n));
  shader.uniformsDirty = true;
}

// Codes below -1 stand for samplers: -2 is sampler 0, -5 is sampler 3, and the value is the
// texture unit to read from. Units are stored as given; bindShaderTextures treats those outside 0
// to 31 as having no texture.
void setUniformIntAt(VulkanShader& shader, std::int32_t code, std::int64_t value) {
  if (code < -1) {
    std::size_t j = static_cast<std::size_t>(-code - 2);
    if (j < shader.samplerUnits.size()) shader.samplerUnits[j] = value;
    return;
  }
  if (code < 0) return;
  if (value < INT32_MIN || value > INT32_MAX) throw OverflowError("integer overflow");
  std::int32_t v = static_cast<std::int32_t>(value);
  writeUniformBytes(shader, code, &v, 4, 0);
}

void setUniformIVec2At(VulkanShader& shader, std::int32_t code, std::int64_t x, std::int64_t y) {
  if (code < 0) return;
  // Both values are tested before the write, so a refused pair changes nothing.
  if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX)
    throw OverflowError("integer overflow");
  std::int32_t v[2] = {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
  writeUniformBytes(shader, code, v, 8, 0);
}

void setUniformFloats(VulkanShader& shader, std::string_view name, const float* values,
                      std::int64_t count) {
  std::int32_t code = uniformCode(shader, name);
  if (code < 0 || count <= 0) return;
  // The source floats are packed but the block's elements lie a stride apart, so each is written
  // on its own. A name such as "a[2]" starts at element 2, and values past the array's end are
  // dropped.
  for (std::int64_t i = 0; i < count; ++i) writeUniformBytes(shader, code, values + i, 4, i);
}

// Drops only the records. The sets keep their place in gUniformPool until uploadUniforms resets
// it, as the pool is made without the flag for freeing single sets.
void forgetUniformSets(VkBuffer buffer) {
  std::erase_if(gUniformSets, [&](const auto& entry) { return entry.second.buffer == buffer; });
}

void uploadUniforms(VulkanShader& shader) {
  SubmissionState& s = submissions();
  // Rounded up to a multiple of 256, so 300 bytes take 512. No Vulkan device may ask for a uniform
  // offset alignment above 256, so the ring offset suits them all.
  std::int64_t n = (static_cast<std::int64_t>(shader.uniformBytes.size()) + 255) / 256 * 256;
  // An unchanged block is still copied again once a new submission has begun, because its last
  // copy belongs to the earlier one.
  if (shader.uniformsDirty || shader.uniformSerial != s.nextSerial || !shader.uniformBuffer) {
    RingSpace space = uploadRing(n, 256);
    std::memcpy(space.address, shader.uniformBytes.data(), shader.uniformBytes.size());
    shader.uniformsDirty = false;
    shader.uniformBuffer = space.buffer;
    shader.uniformBufferId = space.bufferId;
    shader.uniformOffset = static_cast<std::int64_t>(space.offset);
    shader.uniformSerial = s.nextSerial;
    ++gUploads;
  }
  UniformSetKey key{shader.uniformBufferId, n};
  auto found = gUniformSets.find(key);
  VkDescriptorSet set = VK_NULL_HANDLE;
  if (found != gUniformSets.end()) {
    set = found->second.set;
  } else {
    VkDevice device = context().device;
    if (!gUniformPool) {
      VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 4096};
      VkDescriptorPoolCreateInfo info{};
      info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
      info.maxSets = 4096;
      info.poolSizeCount = 1;
      info.pPoolSizes = &size;
      check(vkf().vkCreateDescriptorPool(device, &info, nullptr, &gUniformPool),
            "make room for the shaders' uniforms");
    }
    VkResult result = VK_SUCCESS;
    set = allocateSet(gUniformPool, uniformSetLayout(), result);
    if (result != VK_SUCCESS) {
      // The pool is full: once the GPU has finished with every set, they all go.
      endRenderPass();
      submitCommands(true);
      vkf().vkResetDescriptorPool(device, gUniformPool, 0);
      // The reset invalidated every set from this pool, so no record of one may survive it.
      gUniformSets.clear();
      set = allocateSet(gUniformPool, uniformSetLayout(), result);
      check(result, "tell a shader its uniforms");
      // The uniforms went with the submission; they are copied into the new one.
      RingSpace space = uploadRing(n, 256);
      std::memcpy(space.address, shader.uniformBytes.data(), shader.uniformBytes.size());
      shader.uniformBuffer = space.buffer;
      shader.uniformBufferId = space.bufferId;
      shader.uniformOffset = static_cast<std::int64_t>(space.offset);
      shader.uniformSerial = s.nextSerial;
      // The new space may lie in another buffer, and the set has to be recorded under the one it
      // will point to.
      key = {space.bufferId, n};
    }
    // The descriptor starts at 0 and the bind adds the dynamic offset, so one set serves every
    // block of this size in the buffer.
    VkDescriptorBufferInfo buffer{shader.uniformBuffer, 0, static_cast<VkDeviceSize>(n)};
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = set;
    write.dstBinding = 0;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
    write.pBufferInfo = &buffer;
    vkf().vkUpdateDescriptorSets(device, 1, &write, 0, nullptr);
    gUniformSets[key] = {set, shader.uniformBuffer};
  }
  // The layout is compared as well, since a set bound through another pipeline layout may not hold
  // for this one.
  if (set == s.boundUniformSet && shader.uniformOffset == s.boundUniformOffset &&
      shader.pipelineLayout == s.boundLayout)
    return;
  std::uint32_t offset = static_cast<std::uint32_t>(shader.uniformOffset);
  vkf().vkCmdBindDescriptorSets(drawCommandBuffer(), VK_PIPELINE_BIND_POINT_GRAPHICS,
                                shader.pipelineLayout, 0, 1, &set, 1, &offset);
  s.boundUniformSet = set;
  s.boundUniformOffset = shader.uniformOffset;
}

VkSampler samplerFor(bool linear, bool repeat, bool mipmapped) {
  // The three flags form the index: repeat and mipmapped without linear give 2 + 4 = 6. The
  // reference lets vkCreateSampler fill the slot directly.
  VkSampler& sampler = gSamplers[(repeat ? 2 : 0) + (linear ? 1 : 0) + (mipmapped ? 4 : 0)];
  if (sampler) return sampler;
  VkSamplerCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  info.magFilter = info.minFilter = linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
  info.mipmapMode =
      mipmapped && linear ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
  info.addressModeU = info.addressModeV = info.addressModeW =
      repeat ? VK_SAMPLER_ADDRESS_MODE_REPEAT : VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  info.minLod = 0;
  // A maximum of 0 keeps sampling on the base level; 1000 is Vulkan's value for no limit.
  info.maxLod = mipmapped ? 1000.0f : 0.0f;
  check(vkf().vkCreateSampler(dev(), &info, nullptr, &sampler), "make a sampler");
  return sampler;
}

// Gives a 1x1 texture for a sampler that has nothing fitting bound. Slots 0 to 2 are plain and 3
// to 5 arrayed, each in the order float, unsigned, signed, so an arrayed 'i' takes 3 + 2 = 5.
VulkanTexture& placeholderTexture(bool arrayed, char kind) {
  int k = kind == 'u' ? 1 : kind == 'i' ? 2 : 0;
  VulkanTextureRef& slot = gPlaceholders[(arrayed ? 3 : 0) + k];
  if (slot) return *slot;
  auto t = std::make_shared<VulkanTexture>();
  t->width = t->height = 1;
  t->layers = arrayed ? 1 : 0;
  t->format = k == 1 ? tfRGBA32UI : tfRGBA8;
  if (k == 2) t->formatOverride = VK_FORMAT_R32G32B32A32_SINT;
  make(*t, false);
  if (k == 0) {
    const std::byte black[4] = {std::byte{0}, std::byte{0}, std::byte{0}, std::byte{255}};
    uploadTexturePixels(*t, 0, 0, 0, 1, 1, black, 1);
  } else {
    clearTexture(*t, 0);
  }
  // Stored only once it is filled, so an exception on the way leaves the slot empty and the next
  // call starts afresh.
  slot = t;
  return *slot;
}

// Chooses a texture and sampler for each of the shader's samplers, then finds or writes the set
// holding them. It returns false, with no set bound, when a multisampled sampler lacks a
// multisampled texture, as there is no placeholder of that sort. A shader without samplers
// succeeds at once.
bool bindShaderTextures(VulkanShader& shader) {
  std::size_t n = shader.modules.samplers.size();
  if (n == 0) return true;
  SubmissionState& s = submissions();
  BoundTextures& bound = boundTextures();
  std::vector<VkDescriptorImageInfo> images(n);
  std::vector<std::uint64_t> key;
  key.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    std::int64_t u = shader.samplerUnits[i];
    const SamplerKind& kind = shader.samplerKinds[i];
    VulkanTexture* t = nullptr;
    if (u >= 0 && u < 32)
      t = (kind.arrayed ? bound.arrayed : bound.plain)[static_cast<std::size_t>(u)].get();
    VkSampler sampler = VK_NULL_HANDLE;
    if (kind.multisampled) {
      if (!t || !t->image || t->samples <= 1) return false;
      sampler = samplerFor(false, false, false);
    } else if (!t || !t->image || t->samples > 1 || kind.kind == 'i' ||
               isUnsignedTexture(*t) != (kind.kind == 'u')) {
      // Vulkan needs the view's number type to match the shader's, so a wrong kind is replaced
      // like a missing texture. Signed samplers get the placeholder whatever is bound.
      t = &placeholderTexture(kind.arrayed, kind.kind);
      sampler = samplerFor(false, false, false);
    } else {
      // The unit's override beats the texture's own filter, repeat and mipmap settings.
      if (bound.linearOverride[static_cast<std::size_t>(u)])
        sampler = samplerFor(true, false, false);
      else
        sampler = samplerFor(t->linear, t->repeat, t->mipLevels > 1);
      bool floats = t->format == tfR32F || t->format == tfRG32F || t->format == tfRGBA32F ||
                    t->format == tfRGBA32UI;
      // This comes last so that it also beats the override: depth textures, and 32-bit formats the
      // device cannot filter, are read with nearest filtering from the base level.
      if (isDepthFormat(*t) ||
          (floats &&
           !formatSupports(vulkanFormatOf(*t), VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT)))
        sampler = samplerFor(false, t->repeat, false);
    }
    t->lastDrawSerial = s.nextSerial;
    // This only states the layout and changes nothing, so the image has to be in it when the draw
    // runs.
    images[i] = {sampler, t->view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    key.push_back(reinterpret_cast<std::uint64_t>(t->view));
    key.push_back(reinterpret_cast<std::uint64_t>(sampler));
  }
  // The sets come from pools that belong to one submission, so a new serial voids all those
  // remembered.
  if (shader.textureSetsSerial != s.nextSerial) {
    shader.textureSets.clear();
    shader.textureSetsSerial = s.nextSerial;
  }
  auto found = shader.textureSets.find(key);
  if (found != shader.textureSets.end()) {
    shader.textureSet = found->second;
  } else {
    std::int64_t count = static_cast<std::int64_t>(n);
    // A unit is four descriptors, and a set takes at least one, so 512 units use up both the
    // pool's 512 sets and its 2048 descriptors. A set of five textures counts as two units; after
    // 511 units one of four still fits, as 4 + 2044 = 2048.
    if (s.currentDescriptorPools.empty() || s.poolUnits > 511 || count + 4 * s.poolUnits > 2048)
      takeTexturePool();
    VkResult result = VK_SUCCESS;
    VkDescriptorSetLayout layout = textureSetLayoutFor(n);
    VkDescriptorSet set = allocateSet(s.currentDescriptorPools.back(), layout, result);
    // Allocation can fail before the count says the pool is full, so a new pool gets one try
    // before the error counts.
    if (result != VK_SUCCESS) {
      takeTexturePool();
      set = allocateSet(s.currentDescriptorPools.back(), layout, result);
      check(result, "tell a shader its textures");
    }
    s.poolUnits += std::max<std::int64_t>(1, (count + 3) / 4);
    std::vector<VkWriteDescriptorSet> writes(n);
    for (std::size_t j = 0; j < n; ++j) {
      writes[j].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
      writes[j].dstSet = set;
      writes[j].dstBinding = static_cast<std::uint32_t>(j);
      writes[j].descriptorCount = 1;
      writes[j].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
      // Points into images, which was sized up front and must not grow before the update call.
      writes[j].pImageInfo = &images[j];
    }
    vkf().vkUpdateDescriptorSets(context().device, static_cast<std::uint32_t>(n), writes.data(), 0,
                                 nullptr);
    shader.textureSets[key] = set;
    shader.textureSet = set;
  }
  if (shader.textureSet == s.boundTextureSet && shader.pipelineLayout == s.boundLayout) return true;
  vkf().vkCmdBindDescriptorSets(drawCommandBuffer(), VK_PIPELINE_BIND_POINT_GRAPHICS,
                                shader.pipelineLayout, 1, 1, &shader.textureSet, 0, nullptr);
  s.boundTextureSet = shader.textureSet;
  return true;
}

}  // namespace torlen::vk
