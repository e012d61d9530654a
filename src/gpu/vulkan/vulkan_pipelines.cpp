/*
 * Makes and keeps the Vulkan objects that a draw needs to run a shader: modules, set and pipeline
 * layouts, and pipelines. newVulkanShader compiles a shader and maps its uniform names to codes,
 * and newVulkanMesh gives each distinct vertex layout a number. At draw time pipelineFor packs
 * that number, the target and the current draw state into a 64-bit key and returns the shader's
 * pipeline for it, building one on a miss. State that is fixed in a pipeline and can vary has to
 * show in pipelineKey, or a draw would get a pipeline made for other state. savePipelineCache
 * writes the driver's cache to disk so that later starts are faster.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "base/errors.h"
#include "base/file_io.h"
#include "gpu/vulkan/vulkan_steps.h"

namespace torlen::vk {

namespace {

// Uniforms and textures are visible to both stages, so a layout does not depend on which stage
// reads them.
constexpr VkShaderStageFlags kBothStages =
    VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;

VkDescriptorSetLayout gUniformSetLayout = VK_NULL_HANDLE;
// Keyed by the number of textures, as is gPipelineLayouts: shaders with equally many share one
// layout.
std::map<std::size_t, VkDescriptorSetLayout> gTextureSetLayouts;
std::map<std::size_t, VkPipelineLayout> gPipelineLayouts;
// Numbers each distinct layoutText in order of first use, so that pipelineKey can hold a small
// number instead of the text.
std::map<std::string, int> gLayoutNumbers;
// Holds 32 bytes: the floats (0,0,0,1), then 16 bytes of zero. pipelineVertexInputs makes it when
// first needed.
DeviceBuffer gConstantInputs;

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The row is the component type and the column the count less one. Clamping the count and sending
// a kind past vakUint16 to the float row keep the index inside the table. Bytes reach the shader
// scaled to 0 to 1, while 16-bit values stay integers.
VkFormat attribFormat(const VertexAttrib& a) {
  static constexpr VkFormat formats[3][4] = {
      {VK_FORMAT_R32_SFLOAT, VK_FORMAT_R32G32_SFLOAT, VK_FORMAT_R32G32B32_SFLOAT,
       VK_FORMAT_R32G32B32A32_SFLOAT},
      {VK_FORMAT_R8_UNORM, VK_FORMAT_R8G8_UNORM, VK_FORMAT_R8G8B8_UNORM, VK_FORMAT_R8G8B8A8_UNORM},
      {VK_FORMAT_R16_UINT, VK_FORMAT_R16G16_UINT, VK_FORMAT_R16G16B16_UINT,
       VK_FORMAT_R16G16B16A16_UINT}};
  std::int64_t count = std::clamp<std::int64_t>(a.count, 1, 4);
  return formats[a.kind <= vakUint16 ? a.kind : 0][count - 1];
}

// Writes ";location,kind,count,offset" for each attribute, such as ";0,0,3,12". The separators
// keep different lists from running together into the same text.
void appendAttribs(std::string& text, std::span<const VertexAttrib> attribs) {
  for (const VertexAttrib& a : attribs)
    text += ";" + std::to_string(a.location) + "," + std::to_string(int(a.kind)) + "," +
            std::to_string(a.count) + "," + std::to_string(a.offset);
}

bool outOfMemory(VkResult r) {
  return r == VK_ERROR_OUT_OF_HOST_MEMORY || r == VK_ERROR_OUT_OF_DEVICE_MEMORY;
}

}  // namespace

// Throws when the uniforms exceed the GPU's limit or a step fails. Uniforms and samplers share one
// name table: uniform j has the code j and sampler j the code -(j + 2), so the sign tells them
// apart and -1 stands for neither.
VulkanShaderRef newVulkanShader(std::string_view vertexSource, std::string_view fragmentSource) {
  auto shader = std::make_shared<VulkanShader>();
  ShaderModules& m = shader->modules;
  compile(std::string(vertexSource), std::string(fragmentSource), false, m);
  VkDevice device = dev();
  std::int64_t most = context().properties.limits.maxUniformBufferRange;
  // Tested before any module exists, so this throw leaves nothing to destroy.
  if (m.uniformBlockSize > most)
    throw ValueError("the uniforms take " + std::to_string(m.uniformBlockSize) +
                     " bytes, more than this GPU's " + std::to_string(most));
  auto makeModule = [&](const std::vector<std::uint32_t>& words) {
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    // The size is in bytes, and a SPIR-V word has four.
    info.codeSize = 4 * words.size();
    info.pCode = words.data();
    VkShaderModule module = VK_NULL_HANDLE;
    check(vkf().vkCreateShaderModule(device, &info, nullptr, &module), "take a shader");
    return module;
  };
  try {
    shader->vertexModule = makeModule(m.vertexWords);
    shader->fragmentModule = makeModule(m.fragmentWords);
    // This layout belongs to gPipelineLayouts and may serve other shaders, so the handler below
    // destroys the modules only.
    shader->pipelineLayout = pipelineLayoutFor(m.samplers.size());
  } catch (...) {
    // Nothing has used the modules yet: they go back at once.
    if (shader->vertexModule) vkf().vkDestroyShaderModule(device, shader->vertexModule, nullptr);
    if (shader->fragmentModule)
      vkf().vkDestroyShaderModule(device, shader->fragmentModule, nullptr);
    throw;
  }
  // At least 16 bytes are kept even without uniforms, as the uniform binding is part of every
  // pipeline layout. All uniforms start at zero.
  shader->uniformBytes.assign(std::max<std::size_t>(16, m.uniformBlockSize), std::byte{0});
  for (std::size_t j = 0; j < m.uniforms.size(); ++j)
    shader->uniformCodes[m.uniforms[j].name] = static_cast<std::int32_t>(j);
  for (std::size_t j = 0; j < m.samplers.size(); ++j) {
    const std::string& type = m.samplers[j].typeName;
    // The first sampler gets -2, the second -3.
    shader->uniformCodes[m.samplers[j].name] = -static_cast<std::int32_t>(j + 2);
    SamplerKind k;
    // The type name gives the kind: usampler2DArray is arrayed and 'u', sampler2DMS is
    // multisampled and 's'.
    k.arrayed = endsWith(type, "Array");
    k.multisampled = endsWith(type, "MS");
    k.kind = type.starts_with("u") ? 'u' : type.starts_with("i") ? 'i' : 's';
    shader->samplerKinds.push_back(k);
  }
  // Every sampler starts on texture unit 0.
  shader->samplerUnits.assign(m.samplers.size(), 0);
  return shader;
}

// One layout serves all shaders. It is made on first use and then returned as it is.
VkDescriptorSetLayout uniformSetLayout() {
  if (gUniformSetLayout) return gUniformSetLayout;
  VkDescriptorSetLayoutBinding binding{};
  binding.binding = 0;
  // With a dynamic uniform buffer the offset is given when the set is bound, so one descriptor set
  // can serve many places in a buffer.
  binding.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
  binding.descriptorCount = 1;
  binding.stageFlags = kBothStages;
  VkDescriptorSetLayoutCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
  info.bindingCount = 1;
  info.pBindings = &binding;
  check(vkf().vkCreateDescriptorSetLayout(dev(), &info, nullptr, &gUniformSetLayout),
        "lay out a shader's uniforms");
  return gUniformSetLayout;
}

// Bindings 0 to n - 1 hold one combined image and sampler each. With n = 0 the layout is empty but
// still valid, so pipelineLayoutFor can use two sets for every shader.
VkDescriptorSetLayout textureSetLayoutFor(std::size_t n) {
  auto found = gTextureSetLayouts.find(n);
  if (found != gTextureSetLayouts.end()) return found->second;
  std::vector<VkDescriptorSetLayoutBinding> bindings(n);
  for (std::size_t i = 0; i < n; ++i) {
    bindings[i].binding = static_cast<std::uint32_t>(i);
    bindings[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    bindings[i].descriptorCount = 1;
    bindings[i].stageFlags = kBothStages;
  }
  VkDescriptorSetLayoutCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
  info.bindingCount = static_cast<std::uint32_t>(n);
  info.pBindings = bindings.data();
  VkDescriptorSetLayout layout = VK_NULL_HANDLE;
  check(vkf().vkCreateDescriptorSetLayout(dev(), &info, nullptr, &layout),
        "lay out a shader's textures");
  gTextureSetLayouts[n] = layout;
  return layout;
}

// Set 0 is the uniforms and set 1 the textures; code that binds descriptor sets must keep to these
// numbers. Shaders with the same number of textures get the same handle, so sets bound for one
// stay valid for the other.
VkPipelineLayout pipelineLayoutFor(std::size_t n) {
  auto found = gPipelineLayouts.find(n);
  if (found != gPipelineLayouts.end()) return found->second;
  VkDescriptorSetLayout sets[2] = {uniformSetLayout(), textureSetLayoutFor(n)};
  VkPipelineLayoutCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
  info.setLayoutCount = 2;
  info.pSetLayouts = sets;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  check(vkf().vkCreatePipelineLayout(dev(), &info, nullptr, &layout), "lay out a shader");
  gPipelineLayouts[n] = layout;
  return layout;
}

// Equal layouts give equal text: a vertex stride of 20 with one attribute at location 0, kind 0,
// three components and offset 0, and no instances, gives "20/0;0,0,3,0|". Without the bar, an
// attribute would read the same in either list.
std::string layoutText(std::int64_t vertexStride, std::span<const VertexAttrib> vertexAttribs,
                       std::int64_t instanceStride, std::span<const VertexAttrib> instanceAttribs) {
  std::string text = std::to_string(vertexStride) + "/" + std::to_string(instanceStride);
  appendAttribs(text, vertexAttribs);
  text += "|";
  appendAttribs(text, instanceAttribs);
  return text;
}

int layoutNumberFor(const std::string& text) {
  // The size is taken before the insertion, so the first text gets 0 and the next 1. A known text
  // keeps the number it has.
  auto [at, added] = gLayoutNumbers.try_emplace(text, static_cast<int>(gLayoutNumbers.size()));
  return at->second;
}

std::shared_ptr<VulkanMesh> newVulkanMesh(std::int64_t vertexStride,
                                          std::span<const VertexAttrib> vertexAttribs,
                                          std::int64_t instanceStride,
                                          std::span<const VertexAttrib> instanceAttribs) {
  // Bad attributes have to be stopped here: attribFormat would quietly clamp a wrong count, and
  // pipelineVertexInputs casts location and offset to unsigned, which turns a negative one into a
  // huge number.
  for (auto list : {vertexAttribs, instanceAttribs})
    for (const VertexAttrib& a : list)
      if (a.location < 0 || a.location > 63 || a.count < 1 || a.count > 4 || a.offset < 0)
        throw ValueError("newGpuMesh: an attribute needs a location 0 to 63, 1 to 4 components " +
                         std::string("and an offset of 0 or more"));
  auto mesh = std::make_shared<VulkanMesh>();
  mesh->vertexStride = vertexStride;
  mesh->instanceStride = instanceStride;
  mesh->vertexAttribs.assign(vertexAttribs.begin(), vertexAttribs.end());
  mesh->instanceAttribs.assign(instanceAttribs.begin(), instanceAttribs.end());
  // Meshes with the same layout get the same number and so can share pipelines, whatever data they
  // hold.
  mesh->layoutNumber =
      layoutNumberFor(layoutText(vertexStride, vertexAttribs, instanceStride, instanceAttribs));
  return mesh;
}

// Without the wideLines feature Vulkan allows only a width of 1. Otherwise the width is clamped to
// the device's range and rounded to a quarter: 2.3 becomes 9.2, then 9, then 2.25. pipelineKey and
// pipelineRasterState both call this, so the width in the key is the one in the pipeline.
double pipelineLineWidth(double requested) {
  const VulkanContext& c = context();
  if (!c.features.wideLines) return 1.0;
  double w = std::clamp(requested, double(c.properties.limits.lineWidthRange[0]),
                        double(c.properties.limits.lineWidthRange[1]));
  return std::nearbyint(w * 4) / 4;
}

// Bits 0 to 15 hold the mesh's layout number, 16 to 31 the target's pass layout, 32 to 34 the
// blend mode, 35 colour writes, 36 to 39 depth, 40 and 41 culling, 42 and 43 the topology, and
// those from 44 the line width in quarters. A new field needs bits that no other uses.
std::uint64_t pipelineKey(const VulkanMesh& mesh, const VulkanFramebuffer& target,
                          PrimitiveKind kind) {
  const DrawState& d = drawState();
  std::uint64_t key = static_cast<std::uint64_t>(mesh.layoutNumber) & 0xFFFF;
  key |= (static_cast<std::uint64_t>(target.passLayoutId) & 0xFFFF) << 16;
  if (d.blending) key |= static_cast<std::uint64_t>(d.blendMode & 7) << 32;
  if (d.colourWrites) key |= 1ull << 35;
  // A multisampled target draws to its own depth attachment. With no attachment the depth bits
  // stay 0, so the depth settings make no extra pipelines.
  bool hasDepth = target.msSamples > 1 ? bool(target.msDepth) : bool(target.depthAttachment);
  // 0 is kept for no depth test, hence the added 1: a depthFunc of 1 with writes gives 1 + 1 + 2 =
  // 4. pipelineDepthState reads these bits back.
  if (d.depthTest && hasDepth)
    key |= static_cast<std::uint64_t>(1 + (d.depthWrite ? 1 : 0) + 2 * d.depthFunc) << 36;
  if (d.culling) key |= static_cast<std::uint64_t>(d.cullFront ? 1 : 2) << 40;
  std::uint64_t topology = kind == pkLines ? 0 : kind == pkTriangleStrip ? 2 : 1;
  key |= topology << 42;
  // A width of 2.25 is stored as 9. Other primitives store 4, a width of 1, so changing the line
  // width does not make new pipelines for triangles.
  std::uint64_t width =
      kind == pkLines ? static_cast<std::uint64_t>(std::llround(4 * pipelineLineWidth(d.lineWidth)))
                      : 4;
  key |= width << 44;
  return key;
}

// Null until a pipeline with constant inputs has been built, and again after freeConstantInputs.
VkBuffer constantInputBuffer() { return gConstantInputs.buffer; }

// Submitted draws may still read the buffer, so its destruction is deferred. Clearing the handle
// lets pipelineVertexInputs make a new one.
void freeConstantInputs() {
  if (gConstantInputs.buffer)
    deferDestroy(dkBuffer, reinterpret_cast<std::uint64_t>(gConstantInputs.buffer),
                 gConstantInputs.allocation);
  gConstantInputs = DeviceBuffer{};
}

namespace {

// The vertex buffers a pipeline reads: the mesh's vertices, its instances, and one
// constant input (0,0,0,1) for every shader input the mesh does not supply.
struct PipelineVertexInputs {
  // Binding 0 is the vertices, 1 the instances and 2 the constant inputs; each is listed only when
  // an attribute uses it. Draws must bind their buffers to the same numbers.
  std::vector<VkVertexInputBindingDescription> bindings;
  std::vector<VkVertexInputAttributeDescription> attributes;
};

// Lists the mesh's attributes first, noting their locations, then points each shader input without
// one at the constant buffer, since Vulkan needs an attribute for every input a vertex shader
// reads.
PipelineVertexInputs pipelineVertexInputs(const VulkanShader& shader, const VulkanMesh& mesh) {
  PipelineVertexInputs in;
  std::vector<VkVertexInputBindingDescription>& bindings = in.bindings;
  std::vector<VkVertexInputAttributeDescription>& attributes = in.attributes;
  std::set<std::int64_t> supplied;
  auto addBinding = [&](std::uint32_t binding, std::int64_t stride,
                        const std::vector<VertexAttrib>& list, VkVertexInputRate rate) {
    // A negative stride becomes 0; the cast alone would make it huge.
    bindings.push_back(
        {binding, static_cast<std::uint32_t>(std::max<std::int64_t>(stride, 0)), rate});
    for (const VertexAttrib& a : list) {
      attributes.push_back({static_cast<std::uint32_t>(a.location), binding, attribFormat(a),
                            static_cast<std::uint32_t>(a.offset)});
      supplied.insert(a.location);
    }
  };
  if (!mesh.vertexAttribs.empty())
    addBinding(0, mesh.vertexStride, mesh.vertexAttribs, VK_VERTEX_INPUT_RATE_VERTEX);
  if (!mesh.instanceAttribs.empty())
    addBinding(1, mesh.instanceStride, mesh.instanceAttribs, VK_VERTEX_INPUT_RATE_INSTANCE);
  bool constants = false;
  for (const StageVariable& input : shader.modules.vertexInputs) {
    if (supplied.count(input.location)) continue;
    // GLSL integer types such as int, uvec2 and ivec4 start with i or u. These inputs read the
    // zeros at byte 16, the others the floats (0,0,0,1) at byte 0.
    bool whole = input.typeName.starts_with("i") || input.typeName.starts_with("u");
    attributes.push_back({static_cast<std::uint32_t>(input.location), 2,
                          whole ? VK_FORMAT_R32G32B32A32_UINT : VK_FORMAT_R32G32B32A32_SFLOAT,
                          whole ? 16u : 0u});
    constants = true;
  }
  if (constants) {
    // With a stride of 0 every vertex reads the same bytes, so 32 are enough for a draw of any
    // length.
    bindings.push_back({2, 0, VK_VERTEX_INPUT_RATE_VERTEX});
    if (!gConstantInputs.buffer) {
      // Upload memory is mapped, which the copy below relies on.
      makeBuffer(gConstantInputs, 32, mkUpload);
      const float values[8] = {0, 0, 0, 1, 0, 0, 0, 0};
      std::memcpy(gConstantInputs.allocation.mapped, values, sizeof values);
    }
  }
  return in;
}

// The result may point to provoking through pNext, so the caller has to keep that struct alive
// until the pipeline is made.
VkPipelineRasterizationStateCreateInfo pipelineRasterState(
    const DrawState& d, PrimitiveKind kind,
    const VkPipelineRasterizationProvokingVertexStateCreateInfoEXT& provoking) {
  VkPipelineRasterizationStateCreateInfo raster{};
  raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
  raster.polygonMode = VK_POLYGON_MODE_FILL;
  raster.cullMode = !d.culling    ? VK_CULL_MODE_NONE
                    : d.cullFront ? VK_CULL_MODE_FRONT_BIT
                                  : VK_CULL_MODE_BACK_BIT;
  raster.frontFace = VK_FRONT_FACE_CLOCKWISE;
  raster.lineWidth = kind == pkLines ? static_cast<float>(pipelineLineWidth(d.lineWidth)) : 1.0f;
  if (context().provokingLast) raster.pNext = &provoking;
  return raster;
}

VkPipelineDepthStencilStateCreateInfo pipelineDepthState(const DrawState& d, std::uint64_t key) {
  // Read from the key, not from d, because the key already allows for a target without a depth
  // attachment.
  std::uint64_t depthState = (key >> 36) & 0xF;
  VkPipelineDepthStencilStateCreateInfo depth{};
  depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
  depth.depthTestEnable = depthState != 0;
  // Vulkan writes depth only while the test is on; to write without comparing, a draw uses the
  // test with dfAlways.
  depth.depthWriteEnable = depthState != 0 && d.depthWrite;
  depth.depthCompareOp = d.depthFunc == dfLessEqual ? VK_COMPARE_OP_LESS_OR_EQUAL
                         : d.depthFunc == dfAlways  ? VK_COMPARE_OP_ALWAYS
                                                    : VK_COMPARE_OP_LESS;
  depth.minDepthBounds = 0;
  depth.maxDepthBounds = 1;
  return depth;
}

// The struct starts zeroed, which means no blending and, for the cases that set no operation,
// VK_BLEND_OP_ADD.
VkPipelineColorBlendAttachmentState pipelineBlend(const DrawState& d) {
  VkPipelineColorBlendAttachmentState blend{};
  if (d.blending) {
    blend.blendEnable = VK_TRUE;
    switch (d.blendMode) {
      case bmMax:
      case bmAdd: {
        // Vulkan ignores the factors for MAX, so both modes can share factors of one.
        VkBlendOp op = d.blendMode == bmMax ? VK_BLEND_OP_MAX : VK_BLEND_OP_ADD;
        blend.srcColorBlendFactor = blend.dstColorBlendFactor = VK_BLEND_FACTOR_ONE;
        blend.srcAlphaBlendFactor = blend.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
        blend.colorBlendOp = blend.alphaBlendOp = op;
        break;
      }
      // Differs from the default only in the source alpha factor. Alpha 0.5 drawn over alpha 0.5
      // gives 0.5 + 0.25 = 0.75 here, so coverage builds up; the default gives 0.25 + 0.25 = 0.5.
      case bmAlphaAccumulate:
        blend.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
        blend.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        blend.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
        blend.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        break;
      default:
        blend.srcColorBlendFactor = blend.srcAlphaBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
        blend.dstColorBlendFactor = blend.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        break;
    }
  }
  // With colour writes off the mask is 0, and a draw can still write depth.
  blend.colorWriteMask = d.colourWrites ? VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                                              VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT
                                        : 0;
  return blend;
}

// A format override means that the texture's own format does not decide, so such an attachment is
// not counted as integer.
bool pipelineIntegerAttachment(const ColourAttachment& a) {
  return a.texture && a.texture->format == tfRGBA32UI &&
         a.texture->formatOverride == VK_FORMAT_UNDEFINED;
}

// One blend state per colour attachment the render pass writes.
std::vector<VkPipelineColorBlendAttachmentState> pipelineBlends(
    const VulkanContext& c, const VulkanFramebuffer& target,
    const VkPipelineColorBlendAttachmentState& blend) {
  // The number of states has to match the colour attachments of the render pass: one or none for a
  // multisampled target, otherwise one for each attachment.
  std::vector<VkPipelineColorBlendAttachmentState> blends;
  if (target.msSamples > 1) {
    if (target.msColour) blends.push_back(blend);
  } else {
    for (const ColourAttachment& a : target.colourAttachments) {
      VkPipelineColorBlendAttachmentState one = blend;
      if (c.features.independentBlend && pipelineIntegerAttachment(a)) one.blendEnable = VK_FALSE;
      blends.push_back(one);
    }
  }
  // Integer attachments cannot blend; without independent blending none of them blends.
  bool integer = false;
  for (const ColourAttachment& a : target.colourAttachments)
    if (pipelineIntegerAttachment(a)) integer = true;
  // Without independentBlend Vulkan requires all attachments to have the same blend state, so one
  // integer attachment turns blending off for the rest.
  if (integer && !c.features.independentBlend)
    for (auto& one : blends) one.blendEnable = VK_FALSE;
  return blends;
}

VkPipelineInputAssemblyStateCreateInfo pipelineAssemblyState(PrimitiveKind kind) {
  VkPipelineInputAssemblyStateCreateInfo assembly{};
  assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
  assembly.topology = kind == pkLines           ? VK_PRIMITIVE_TOPOLOGY_LINE_LIST
                      : kind == pkTriangleStrip ? VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP
                                                : VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  // In an indexed strip draw the highest index value then starts a new strip. It is off for lists,
  // where plain Vulkan does not allow it.
  assembly.primitiveRestartEnable = kind == pkTriangleStrip;
  return assembly;
}

// The pipeline made and kept under key, or none when the driver refuses it (said once a
// state); one refused for want of memory is not kept, so that the next draw tries again.
VkPipeline createShaderPipeline(VulkanShader& shader, std::uint64_t key,
                                const VkGraphicsPipelineCreateInfo& info) {
  VulkanContext& c = context();
  VkPipeline pipeline = VK_NULL_HANDLE;
  VkResult result =
      vkf().vkCreateGraphicsPipelines(c.device, c.pipelineCache, 1, &info, nullptr, &pipeline);
  // Counts refused pipelines too; savePipelineCache does nothing while the count is 0.
  ++pipelinesSinceSave();
  if (result != VK_SUCCESS) {
    // insert reports true only the first time a key is added, so a state refused on every draw is
    // written once.
    if (shader.refusalsWritten.insert(key).second)
      std::fprintf(stderr, "Vulkan: no pipeline for a shader (%d)\n", static_cast<int>(result));
    // Running out of memory may pass: the next draw with this state tries again.
    if (outOfMemory(result)) return VK_NULL_HANDLE;
    pipeline = VK_NULL_HANDLE;
  }
  // A refusal is kept as a null handle, so pipelineFor finds it and does not ask the driver again.
  shader.pipelines[key] = pipeline;
  return pipeline;
}

}  // namespace

// Returns null when the driver refuses the state, so callers must be ready to skip the draw. The
// draw state is read at the moment of the call and has to be set before it. On a miss, the create
// info points into locals of this function, which must all live until createShaderPipeline
// returns.
VkPipeline pipelineFor(VulkanShader& shader, const VulkanMesh& mesh,
                       const VulkanFramebuffer& target, PrimitiveKind kind) {
  std::uint64_t key = pipelineKey(mesh, target, kind);
  auto found = shader.pipelines.find(key);
  if (found != shader.pipelines.end()) return found->second;
  VulkanContext& c = context();
  const DrawState& d = drawState();

  VkPipelineShaderStageCreateInfo stages[2]{};
  for (int i = 0; i < 2; ++i) {
    stages[i].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[i].stage = i == 0 ? VK_SHADER_STAGE_VERTEX_BIT : VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[i].module = i == 0 ? shader.vertexModule : shader.fragmentModule;
    stages[i].pName = "main";
  }

  // Kept in a local because input points into its two vectors.
  PipelineVertexInputs vertexInputs = pipelineVertexInputs(shader, mesh);
  const std::vector<VkVertexInputBindingDescription>& bindings = vertexInputs.bindings;
  const std::vector<VkVertexInputAttributeDescription>& attributes = vertexInputs.attributes;
  VkPipelineVertexInputStateCreateInfo input{};
  input.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
  input.vertexBindingDescriptionCount = static_cast<std::uint32_t>(bindings.size());
  input.pVertexBindingDescriptions = bindings.data();
  input.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(attributes.size());
  input.pVertexAttributeDescriptions = attributes.data();

  const VkPipelineInputAssemblyStateCreateInfo assembly = pipelineAssemblyState(kind);

  VkPipelineViewportStateCreateInfo viewport{};
  viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
  viewport.viewportCount = 1;
  viewport.scissorCount = 1;
  // Viewport and scissor are set while recording, so a change of size needs no new pipeline and is
  // not in the key. The command buffer must set both before it draws.
  VkDynamicState dynamics[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
  VkPipelineDynamicStateCreateInfo dynamic{};
  dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
  dynamic.dynamicStateCount = 2;
  dynamic.pDynamicStates = dynamics;

  VkPipelineRasterizationProvokingVertexStateCreateInfoEXT provoking{};
  provoking.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_PROVOKING_VERTEX_STATE_CREATE_INFO_EXT;
  // Flat shader outputs then come from a primitive's last vertex, where Vulkan's default is the
  // first. pipelineRasterState chains this in only if the context has provokingLast.
  provoking.provokingVertexMode = VK_PROVOKING_VERTEX_MODE_LAST_VERTEX_EXT;
  VkPipelineRasterizationStateCreateInfo raster = pipelineRasterState(d, kind, provoking);

  VkPipelineMultisampleStateCreateInfo multisample{};
  multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
  // Vulkan's sample count bits equal the counts themselves, so 4 samples is the value 4. A target
  // with 0 counts as 1.
  multisample.rasterizationSamples =
      static_cast<VkSampleCountFlagBits>(std::max(1, target.msSamples));

  VkPipelineDepthStencilStateCreateInfo depth = pipelineDepthState(d, key);
  std::vector<VkPipelineColorBlendAttachmentState> blends =
      pipelineBlends(c, target, pipelineBlend(d));
  VkPipelineColorBlendStateCreateInfo blending{};
  blending.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
  blending.attachmentCount = static_cast<std::uint32_t>(blends.size());
  blending.pAttachments = blends.data();

  VkGraphicsPipelineCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
  info.stageCount = 2;
  info.pStages = stages;
  info.pVertexInputState = &input;
  info.pInputAssemblyState = &assembly;
  info.pViewportState = &viewport;
  info.pRasterizationState = &raster;
  info.pMultisampleState = &multisample;
  info.pDepthStencilState = &depth;
  info.pColorBlendState = &blending;
  info.pDynamicState = &dynamic;
  info.layout = shader.pipelineLayout;
  // Vulkan lets a pipeline run in any render pass compatible with this one, so it is not tied to
  // this exact pass.
  info.renderPass = renderPassFor(target, false, false);
  info.subpass = 0;
  return createShaderPipeline(shader, key, info);
}

// Does nothing without a device, a cache, a path or a pipeline made since the last save. Vulkan is
// asked twice, first for the size and then for the data.
void savePipelineCache() {
  VulkanContext& c = context();
  const std::string& path = vulkanPipelineCachePathSet();
  if (!c.device || !c.pipelineCache || pipelinesSinceSave() == 0 || path.empty()) return;
  // Reset before the work starts, so a save that fails is not tried again until another pipeline
  // has been made.
  pipelinesSinceSave() = 0;
  lastPipelineCacheSave() = monotonicNanoseconds();
  std::size_t size = 0;
  if (vkf().vkGetPipelineCacheData(c.device, c.pipelineCache, &size, nullptr) != VK_SUCCESS ||
      size == 0)
    return;
  std::vector<std::uint8_t> bytes(size);
  // If the cache has grown since the size was asked, Vulkan answers VK_INCOMPLETE, which is not
  // VK_SUCCESS, and nothing is written.
  if (vkf().vkGetPipelineCacheData(c.device, c.pipelineCache, &size, bytes.data()) != VK_SUCCESS ||
      size == 0)
    return;
  // The second call may give fewer bytes than the first announced.
  bytes.resize(size);
  try {
    writeFileAtomic(path, bytes);
  } catch (const std::exception&) {
    // A cache that cannot be written only makes the next start slower.
  }
}

// Returns a reference so that callers can set the time as well as read it; it is 0 until the first
// save.
std::int64_t& lastPipelineCacheSave() {
  static std::int64_t last = 0;
  return last;
}

// Also a reference: createShaderPipeline counts it up and savePipelineCache sets it back to 0.
std::int64_t& pipelinesSinceSave() {
  static std::int64_t made = 0;
  return made;
}

}  // namespace torlen::vk
