/*
 * Builds render targets and opens and closes the Vulkan render passes that draw into them. A
 * target's attachments are reduced to a shape text, the text to a small id, and the id plus the
 * clear flags to a cached VkRenderPass. Drawing goes to the top of the target stack or, when that
 * is empty, to the window target; each has its own waiting clear, which the next pass takes over
 * as a load operation. Whoever changes a target's attachments must run updatePassLayoutId again
 * before beginRenderPass, since the pass is looked up by that id alone.
 */
#include <cstdio>
#include <map>

#include "base/errors.h"
#include "gpu/vulkan/vulkan_steps.h"

namespace torlen::vk {

namespace {

// std::less<> lets a string_view be looked up without first building a std::string. Entries are
// not erased, which passLayoutId relies on for unique ids.
std::map<std::string, int, std::less<>> gShapes;
std::map<int, VkRenderPass> gRenderPasses;
// Counts cache misses in renderPassFor, so it stands still once the shapes and clear combinations
// in use have been seen.
std::int64_t gRenderPassesMade = 0;
VulkanFramebufferRef gWindowTarget;
ClearOp gWindowClear;

// The target drawing goes to now and the clear waiting for it.
VulkanFramebuffer* currentTarget(ClearOp** clear) {
  // The clear pointer handed out can point into this vector, so it must not be kept across a push
  // or pop of the stack.
  std::vector<TargetStackEntry>& stack = targetStack();
  if (!stack.empty()) {
    *clear = &stack.back().clear;
    return stack.back().target.get();
  }
  *clear = &gWindowClear;
  return gWindowTarget.get();
}

// restingLayout and samples have to be set before make, which reads both when it creates the image
// and moves it to its first layout.
VulkanTextureRef makeAttachment(std::int64_t width, std::int64_t height, TextureFormat format,
                                int samples, std::int32_t resting) {
  auto t = std::make_shared<VulkanTexture>();
  t->width = width;
  t->height = height;
  t->format = format;
  t->samples = samples;
  t->restingLayout = resting;
  make(*t, false);
  return t;
}

}  // namespace

ClearOp& pendingWindowClear() { return gWindowClear; }
const VulkanFramebufferRef& currentWindowTarget() { return gWindowTarget; }
std::int64_t renderPassesMade() { return gRenderPassesMade; }

// Makes either a multisampled target with private attachments or a single-sampled one whose colour
// can be read as a texture. depthAsTexture matters only in the single-sampled case.
VulkanFramebufferRef newVulkanFramebuffer(std::int64_t width, std::int64_t height, bool withDepth,
                                          std::int64_t samples, TextureFormat colour,
                                          bool depthAsTexture) {
  dev();
  auto f = std::make_shared<VulkanFramebuffer>();
  f->width = width;
  f->height = height;
  f->samples = samples;
  // Set before anything is made, so that the cleanup in the catch block also frees the colour and
  // depth textures.
  f->ownsTextures = true;
  try {
    // The clamp to 64 comes before the narrowing to int, so a huge request cannot wrap.
    // sampleCountFor may still answer 1, and the target is then built as single-sampled.
    int m = samples > 1 ? sampleCountFor(static_cast<int>(std::min<std::int64_t>(samples, 64))) : 1;
    if (m > 1) {
      f->msSamples = m;
      f->msColour = makeAttachment(width, height, colour, m, rlColourAttachment);
      if (withDepth) f->msDepth = makeAttachment(width, height, tfDepth32F, m, rlDepthAttachment);
    } else {
      VulkanTextureRef c = newVulkanTexture(width, height, colour, nullptr, true, true);
      f->colorTexture = c;
      f->colourAttachments.push_back({c, 0});
      if (withDepth) {
        auto d = std::make_shared<VulkanTexture>();
        d->width = width;
        d->height = height;
        d->format = tfDepth32F;
        // A depth that shaders read rests in the shader layout between passes; the render pass
        // moves it to the attachment layout and back.
        d->restingLayout = depthAsTexture ? rlShaderRead : rlDepthAttachment;
        // Attached before make runs, so a failure there or in the clear still leaves the texture
        // where freeFramebufferObjects finds it.
        f->depthAttachment = d;
        make(*d, false);
        clearTexture(*d, 0);
        if (depthAsTexture) f->depthTexture = d;
      }
    }
    updatePassLayoutId(*f);
  } catch (...) {
    // A target made in part gives back what it made.
    freeFramebufferObjects(*f);
    throw;
  }
  return f;
}

// Describes what distinguishes one pass layout from another. Four samples of a format numbered 37
// with depth give "m4:37d"; a single-sampled target with that format, an empty slot and an
// attachment-only depth gives "37,-,D". The leading "m" keeps the two families apart, and a small
// "d" in the second marks a depth that rests in the shader layout.
std::string shapeText(const VulkanFramebuffer& f) {
  std::string text;
  if (f.msSamples > 1) {
    text = "m" + std::to_string(f.msSamples) + ":" +
           std::to_string(f.msColour ? static_cast<int>(vulkanFormatOf(*f.msColour)) : 0);
    if (f.msDepth) text += "d";
    return text;
  }
  for (const ColourAttachment& a : f.colourAttachments)
    text += a.texture ? std::to_string(static_cast<int>(vulkanFormatOf(*a.texture))) + "," : "-,";
  if (f.depthAttachment) text += f.depthAttachment->restingLayout != rlShaderRead ? "D" : "d";
  return text;
}

int passLayoutId(std::string_view shape) {
  auto it = gShapes.find(shape);
  if (it != gShapes.end()) return it->second;
  // The size before insertion is the new id, so ids run 0, 1, 2 without gaps.
  int id = static_cast<int>(gShapes.size());
  gShapes.emplace(std::string(shape), id);
  return id;
}

void updatePassLayoutId(VulkanFramebuffer& f) { f.passLayoutId = passLayoutId(shapeText(f)); }

// The order here must match the order in which renderPassFor describes attachments, because image
// views and clear values are matched to the descriptions by index. Slots without an image are left
// out in both places.
std::vector<std::pair<VulkanTexture*, std::int64_t>> attachmentList(const VulkanFramebuffer& f) {
  std::vector<std::pair<VulkanTexture*, std::int64_t>> list;
  if (f.msSamples > 1) {
    if (f.msColour) list.emplace_back(f.msColour.get(), 0);
    if (f.msDepth) list.emplace_back(f.msDepth.get(), 0);
    return list;
  }
  for (const ColourAttachment& a : f.colourAttachments)
    if (a.texture && a.texture->image) list.emplace_back(a.texture.get(), a.layer);
  if (f.depthAttachment && f.depthAttachment->image) list.emplace_back(f.depthAttachment.get(), 0);
  return list;
}

VkRenderPass renderPassFor(const VulkanFramebuffer& f, bool clearColour, bool clearDepth) {
  // The two low bits hold the clear flags, so ids never collide: layout 3 with only a colour clear
  // gives 3 * 4 + 2 = 14.
  int key = f.passLayoutId * 4 + (clearColour ? 2 : 0) + (clearDepth ? 1 : 0);
  auto cached = gRenderPasses.find(key);
  if (cached != gRenderPasses.end()) return cached->second;
  std::vector<VkAttachmentDescription> descriptions;
  std::vector<VkAttachmentReference> colours;
  VkAttachmentReference depth{VK_ATTACHMENT_UNUSED, VK_IMAGE_LAYOUT_UNDEFINED};
  bool hasDepth = false;
  // Appends one attachment and returns its index. Starting and ending in the resting layout means
  // code outside the pass can count on that layout, and LOAD keeps earlier drawing when no clear
  // waits.
  auto describe = [&](const VulkanTexture& t, bool clear) {
    VkAttachmentDescription d{};
    d.format = vulkanFormatOf(t);
    d.samples = static_cast<VkSampleCountFlagBits>(std::max(t.samples, 1));
    d.loadOp = clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
    d.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    d.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    d.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    d.initialLayout = restingLayoutOf(t);
    d.finalLayout = restingLayoutOf(t);
    descriptions.push_back(d);
    return static_cast<std::uint32_t>(descriptions.size() - 1);
  };
  if (f.msSamples > 1) {
    if (f.msColour)
      colours.push_back(
          {describe(*f.msColour, clearColour), VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
    if (f.msDepth) {
      depth = {describe(*f.msDepth, clearDepth), VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
      hasDepth = true;
    }
  } else {
    for (const ColourAttachment& a : f.colourAttachments) {
      if (a.texture && a.texture->image)
        colours.push_back(
            {describe(*a.texture, clearColour), VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
      else
        colours.push_back({VK_ATTACHMENT_UNUSED, VK_IMAGE_LAYOUT_UNDEFINED});
    }
    if (f.depthAttachment && f.depthAttachment->image) {
      depth = {describe(*f.depthAttachment, clearDepth),
               VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
      hasDepth = true;
    }
  }
  VkSubpassDescription subpass{};
  subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
  subpass.colorAttachmentCount = static_cast<std::uint32_t>(colours.size());
  subpass.pColorAttachments = colours.data();
  subpass.pDepthStencilAttachment = hasDepth ? &depth : nullptr;
  // The first dependency orders work before the pass against the subpass, the second orders the
  // subpass against what follows.
  VkSubpassDependency dependencies[2] = {};
  dependencies[0].srcSubpass = VK_SUBPASS_EXTERNAL;
  dependencies[0].dstSubpass = 0;
  dependencies[0].srcStageMask = 0x1788;
  dependencies[0].dstStageMask = 0x788;
  dependencies[0].srcAccessMask = 0x1500;
  dependencies[0].dstAccessMask = 0x7A0;
  dependencies[1].srcSubpass = 0;
  dependencies[1].dstSubpass = VK_SUBPASS_EXTERNAL;
  dependencies[1].srcStageMask = 0x700;
  dependencies[1].dstStageMask = 0x1788;
  dependencies[1].srcAccessMask = 0x500;
  dependencies[1].dstAccessMask = 0x1FA0;
  VkRenderPassCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
  info.attachmentCount = static_cast<std::uint32_t>(descriptions.size());
  info.pAttachments = descriptions.data();
  info.subpassCount = 1;
  info.pSubpasses = &subpass;
  info.dependencyCount = 2;
  info.pDependencies = dependencies;
  VkRenderPass pass = VK_NULL_HANDLE;
  check(vkf().vkCreateRenderPass(context().device, &info, nullptr, &pass), "describe a pass");
  ++gRenderPassesMade;
  // Stored only after check has passed, so a failed creation leaves no entry behind.
  gRenderPasses.emplace(key, pass);
  return pass;
}

// Opens a pass on the current target and returns true if one is open afterwards. False means there
// is no target, no attachment with an image, or no framebuffer, and nothing may be drawn.
bool beginRenderPass() {
  SubmissionState& s = submissions();
  if (s.renderPassOpen) return true;
  ClearOp* pending = nullptr;
  VulkanFramebuffer* f = currentTarget(&pending);
  if (!f) return false;
  auto attached = attachmentList(*f);
  if (attached.empty()) return false;
  ClearOp clear = *pending;
  *pending = ClearOp{};
  VkRenderPass pass = renderPassFor(*f, clear.clearColor, clear.clearDepth);
  // Texture id and layer together identify an attachment. make gives a texture a new id whenever
  // it creates an image, so a remade texture changes the key even at the same address.
  std::vector<std::int64_t> key;
  for (const auto& [t, layer] : attached) {
    key.push_back(t->id);
    key.push_back(layer);
  }
  // The framebuffer is reused across clear combinations, since Vulkan treats passes that differ
  // only in load operations as compatible. The old one is destroyed later because recorded
  // commands may still name it.
  if (!f->framebuffer || f->framebufferKey != key) {
    if (f->framebuffer)
      deferDestroy(dkFramebuffer, reinterpret_cast<std::uint64_t>(f->framebuffer),
                   MemoryAllocation{});
    f->framebuffer = VK_NULL_HANDLE;
    f->framebufferKey.clear();
    std::vector<VkImageView> views;
    for (const auto& [t, layer] : attached) views.push_back(layerView(*t, static_cast<int>(layer)));
    VkFramebufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    info.renderPass = pass;
    info.attachmentCount = static_cast<std::uint32_t>(views.size());
    info.pAttachments = views.data();
    // The minimum of 1 matches make, which creates a 1 x 1 image for an empty size.
    info.width = static_cast<std::uint32_t>(std::max<std::int64_t>(f->width, 1));
    info.height = static_cast<std::uint32_t>(std::max<std::int64_t>(f->height, 1));
    info.layers = 1;
    VkFramebuffer made = VK_NULL_HANDLE;
    VkResult result = vkf().vkCreateFramebuffer(context().device, &info, nullptr, &made);
    if (result != VK_SUCCESS) {
      // Drawing goes on without this target; say so once.
      if (!f->framebufferFailureWritten)
        std::fprintf(stderr, "Vulkan: no framebuffer for a target (%d)\n",
                     static_cast<int>(result));
      f->framebufferFailureWritten = true;
      return false;
    }
    f->framebuffer = made;
    f->framebufferKey = key;
  }
  // One value per attachment, in list order; Vulkan ignores those whose attachment is loaded. An
  // unsigned integer format keeps zeros, because float bits would be read there as integers.
  std::vector<VkClearValue> values;
  for (const auto& [t, layer] : attached) {
    VkClearValue v{};
    if (isDepthFormat(*t))
      v.depthStencil = {1.0f, 0};
    else if (!(t->format == tfRGBA32UI && t->formatOverride == VK_FORMAT_UNDEFINED))
      v.color.float32[0] = clear.r, v.color.float32[1] = clear.g, v.color.float32[2] = clear.b,
      v.color.float32[3] = clear.a;
    values.push_back(v);
  }
  VkCommandBuffer commands = drawCommandBuffer();
  // Tells commandsFor that this submission draws with these textures, so a later upload or clear
  // is recorded after this drawing and not ahead of it.
  for (const auto& [t, layer] : attached) t->lastDrawSerial = s.nextSerial;
  VkRenderPassBeginInfo begin{};
  begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
  begin.renderPass = pass;
  begin.framebuffer = f->framebuffer;
  begin.renderArea.extent = {static_cast<std::uint32_t>(std::max<std::int64_t>(f->width, 1)),
                             static_cast<std::uint32_t>(std::max<std::int64_t>(f->height, 1))};
  begin.clearValueCount = static_cast<std::uint32_t>(values.size());
  begin.pClearValues = values.data();
  vkf().vkCmdBeginRenderPass(commands, &begin, VK_SUBPASS_CONTENTS_INLINE);
  s.renderPassOpen = true;
  ++s.passesSinceSubmit;
  return true;
}

// A clear with no drawing after it would otherwise never reach the image, so a pass is opened just
// to let its load operation do the clearing.
void finishTarget() {
  ClearOp* pending = nullptr;
  VulkanFramebuffer* f = currentTarget(&pending);
  if (f && !submissions().renderPassOpen && (pending->clearColor || pending->clearDepth))
    beginRenderPass();
  endRenderPass();
}

void setWindowTarget(const VulkanFramebufferRef& target) {
  if (target == gWindowTarget) return;
  // With an entry on the stack the open pass belongs to that entry and not to the window, so it is
  // left running.
  if (targetStack().empty()) finishTarget();
  gWindowTarget = target;
  gWindowClear = ClearOp{};
}

void resizeWindowTarget(const WindowSurface& surface, int width, int height) {
  if (!surface) return;
  width = std::max(width, 1);
  height = std::max(height, 1);
  VulkanFramebufferRef old = surface->target;
  if (old && old->width == width && old->height == height) return;
  // The new target is made before the old one is touched; if this throws, the surface keeps a
  // usable target.
  VulkanFramebufferRef made = newVulkanFramebuffer(width, height, true, 0, tfRGBA8, false);
  surface->target = made;
  // Must come before the old target is freed, since switching first finishes any pass or clear on
  // the old one.
  if (old && old == gWindowTarget) setWindowTarget(made);
  if (old) freeFramebufferObjects(*old);
}

// Can be called again on the same target: handles are cleared here and freeTextureObjects returns
// early for a texture it has emptied. Multisampled attachments are freed in any case, the others
// only if the target owns them.
void freeFramebufferObjects(VulkanFramebuffer& f) {
  if (f.framebuffer)
    deferDestroy(dkFramebuffer, reinterpret_cast<std::uint64_t>(f.framebuffer), MemoryAllocation{});
  f.framebuffer = VK_NULL_HANDLE;
  f.framebufferKey.clear();
  if (f.msColour) freeTextureObjects(*f.msColour);
  if (f.msDepth) freeTextureObjects(*f.msDepth);
  f.msColour.reset();
  f.msDepth.reset();
  if (f.ownsTextures) {
    for (ColourAttachment& a : f.colourAttachments)
      if (a.texture) freeTextureObjects(*a.texture);
    if (f.depthAttachment) freeTextureObjects(*f.depthAttachment);
  }
}

}  // namespace torlen::vk
