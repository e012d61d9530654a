/*
 * Checks the GPU layer's small value helpers, the hook that runs when the driver is lost, and the
 * dispatch from the shared functions to the chosen back end. The tests create no context or device
 * themselves. The chosen back end and gpuLostHook are global state, so each test that depends on
 * one sets it first, and the Vulkan state test puts OpenGL back at its end.
 */
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "gpu/gl/gl.h"
#include "gpu/glsl/glsl.h"
#include "gpu/gpu.h"

namespace torlen {
namespace {

TEST(GpuObjects, FormatsAndBackEndNames) {
  EXPECT_EQ(bytesPerPixel(tfRGBA32F), 16);
  EXPECT_EQ(bytesPerPixel(tfR8), 1);
  EXPECT_EQ(bytesPerPixel(tfRGBA16F), 8);
  EXPECT_EQ(textureFormatName(static_cast<TextureFormat>(10)), "tfDepth24Stencil8");
  // Value 11 has no format: the name comes back empty and the size as 0, where an unchecked table
  // lookup would read past its end.
  EXPECT_EQ(textureFormatName(static_cast<TextureFormat>(11)), "");
  EXPECT_EQ(bytesPerPixel(static_cast<TextureFormat>(11)), 0);
  EXPECT_EQ(graphicsApiName(gaMetal), "Metal");
  EXPECT_EQ(graphicsApiKey(gaVulkan), "vulkan");
  EXPECT_EQ(graphicsApiName(static_cast<GraphicsApi>(4)), "");
  EXPECT_EQ(availableGraphicsApis(), (std::vector<GraphicsApi>{gaOpenGL, gaVulkan}));
}

TEST(GpuObjects, ClearOpAlwaysClearsColour) {
  ClearOp c = clearOp(0.2, 0.3, 0.4, 1.0, false);
  EXPECT_TRUE(c.clearColor);
  EXPECT_FALSE(c.clearDepth);
  // Compared with float literals, since the double 0.2 is not equal to 0.2f.
  EXPECT_EQ(c.r, 0.2f);
  EXPECT_EQ(c.g, 0.3f);
  EXPECT_EQ(c.b, 0.4f);
  EXPECT_EQ(c.a, 1.0f);
  EXPECT_TRUE(clearOp(0, 0, 0, 0, true).clearDepth);
  VertexAttrib a = vertexAttrib(3, vakUint16, 2, 12);
  EXPECT_EQ(a.location, 3);
  EXPECT_EQ(a.kind, vakUint16);
  EXPECT_EQ(a.count, 2);
  EXPECT_EQ(a.offset, 12);
}

// Gives the thrown message, or "no error" if gpuLost returns, so that a missing throw shows up as
// a wrong string.
std::string lostMessage(const char* where) {
  try {
    gpuLost(where);
  } catch (const GpuLostError& e) {
    EXPECT_EQ(e.osCode, 0);
    return e.what();
  }
  return "no error";
}

TEST(GpuObjects, GpuLostCallsItsHookOnce) {
  const std::string lost = "The graphics driver stopped working (Vulkan: at present)";
  // Cleared first so that the bare message is tested whatever ran before.
  gpuLostHook = nullptr;
  EXPECT_EQ(lostMessage("Vulkan: at present"), lost);
  int calls = 0;
  gpuLostHook = [&] {
    ++calls;
    return std::string("Your project was saved.");
  };
  EXPECT_EQ(lostMessage("Vulkan: at present"), lost + ". Your project was saved.");
  // The call before used the hook up, so the same failure now gives the bare message and the count
  // stays at 1.
  EXPECT_EQ(lostMessage("Vulkan: at present"), lost);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(gpuLostHook);
  // An empty text from the hook must not leave a trailing ". " on the message.
  gpuLostHook = [] { return std::string(); };
  EXPECT_EQ(lostMessage("Vulkan: at present"), lost);
  // An exception from the hook must not replace GpuLostError, and the hook is still cleared.
  gpuLostHook = []() -> std::string { throw std::runtime_error("disk full"); };
  EXPECT_EQ(lostMessage("Vulkan: at present"), lost);
  EXPECT_FALSE(gpuLostHook);
}

TEST(GpuDispatch, NilPassesWhereTheOperationTakesIt) {
  setGraphicsApi(gaOpenGL);
  EXPECT_FALSE(gpuTextureAlive(nullptr));
  EXPECT_FALSE(gpuBufferAlive(nullptr));
  EXPECT_TRUE(sameGpuTexture(nullptr, nullptr));
  auto freed = std::make_shared<gl::GlTexture>();
  // A default-made GlTexture counts as the same texture as nil.
  EXPECT_TRUE(sameGpuTexture(nullptr, freed));
  EXPECT_FALSE(gpuTimerBusy(nullptr));
  startGpuTimer(nullptr, 1);
  stopGpuTimer(nullptr);
  freeGpuTimer(nullptr);
  // A timer that does not work makes no GL call: the slots need not be filled.
  auto idle = std::make_shared<gl::GlTimer>();
  startGpuTimer(idle, 1);
  stopGpuTimer(idle);
  EXPECT_FALSE(gpuTimerBusy(idle));
}

TEST(GpuDispatch, NilWhereAnObjectIsNeededRaises) {
  setGraphicsApi(gaOpenGL);
  struct Case {
    const char* operation;
    // The lambdas capture nothing, so they convert to plain function pointers.
    void (*call)();
  };
  // Each row passes nil where an object is needed. The drawIndexedInstanced row has a real mesh,
  // so its nil is the third argument.
  const Case cases[] = {
      {"bindTexture", [] { bindTexture(nullptr, 0); }},
      {"useShader", [] { useShader(nullptr); }},
      {"drawMesh", [] { drawMesh(nullptr, pkTriangles, 0, 3); }},
      {"freeGpuTexture", [] { freeGpuTexture(nullptr); }},
      {"renderTo", [] { renderTo(nullptr, clearOp(0, 0, 0, 0, false)); }},
      {"framebufferTexture", [] { framebufferTexture(nullptr); }},
      {"setUniformInt", [] { setUniformInt(nullptr, "a", 1); }},
      {"drawIndexedInstanced",
       [] { drawIndexedInstanced(std::make_shared<gl::GlMesh>(), pkTriangles, nullptr, 1, 0); }},
      {"newGpuFramebufferFrom", [] { newGpuFramebufferFrom(nullptr, nullptr); }},
  };
  for (const Case& c : cases) {
    // Caught per row, so one operation that accepts nil does not hide the rows after it.
    try {
      c.call();
      ADD_FAILURE() << c.operation << " took nil";
    } catch (const ValueError& e) {
      // The message must begin with the operation's name, which tells the caller which call got
      // nil.
      EXPECT_TRUE(std::string(e.what()).starts_with(c.operation)) << e.what();
    }
  }
}

TEST(GpuDispatchDeathTest, AnObjectOfTheOtherBackEndEndsTheProgram) {
  // This style runs the test binary afresh for the child instead of only forking, which matters if
  // other threads are running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto glTexture = std::make_shared<gl::GlTexture>();
  // The back end is switched inside the statement, so only the dying child changes it.
  EXPECT_DEATH(
      {
        setGraphicsApi(gaVulkan);
        bindTexture(glTexture, 0);
      },
      "invalid object conversion");
  EXPECT_DEATH(
      {
        setGraphicsApi(gaVulkan);
        gpuTextureAlive(glTexture);
      },
      "invalid object conversion");
}

TEST(GpuDispatch, StateAndShadersReachVulkan) {
  // State and shaders reach the Vulkan back end: no device is needed for either to answer.
  setGraphicsApi(gaVulkan);
  setViewport(3, 4, 5, 6);
  EXPECT_EQ(getViewport(), (GpuRect{3, 4, 5, 6}));
  // Viewport state outlasts the test, so it is put back to zeros.
  setViewport(0, 0, 0, 0);
  EXPECT_THROW(newGpuShader("", "", 0), GlslError);
  // The one-back-end operations and the device-free ones do nothing there.
  gpuFinish();
  freeWindowSurface(nullptr);
  bindWindowTarget();
  unbindMesh();
  EXPECT_FALSE(gpuOutOfMemory());
  setGraphicsApi(gaOpenGL);
}

}  // namespace
}  // namespace torlen
