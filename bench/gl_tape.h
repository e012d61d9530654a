#pragma once

// A tape of the OpenGL calls the GPU layer makes, for the GPU benchmarks' bare-GL arms: every
// entry point is wrapped so that, while recording, each call is kept with its arguments, and the
// tape replays them later as plain GL calls on the same objects. Output pointers are sent to a
// scratch buffer; the uniform arrays and the buffers' data are copied, since their callers'
// memory is gone by the replay. While tallying, the wrappers add up the thread CPU time spent
// inside the driver.

#include <time.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "gpu/gl/gl_types.h"

namespace torlen::bench {

struct GlTape {
  std::vector<std::function<void()>> calls;
  std::vector<const char*> names;  // beside `calls`
  bool recording = false;
  bool tallying = false;
  double driverMs = 0;            // thread CPU time inside GL calls while tallying
  std::int64_t subDataBytes = 0;  // what the recorded glBufferSubData calls sent
  // Every call that sends data, recorded or not, and the bytes of its glBufferSubData calls.
  std::int64_t sends = 0, sentBytes = 0;

  void clear() {
    calls.clear();
    names.clear();
    subDataBytes = 0;
  }
  void replay() const {
    for (const auto& c : calls) c();
  }
  // How often each entry point is on the tape.
  std::map<std::string, int> histogram() const {
    std::map<std::string, int> h;
    for (const char* n : names) ++h[n];
    return h;
  }
  // The calls that would send data to the GPU, the glBufferSubData calls left out (the tape
  // keeps their data).
  int uploads() const {
    int n = 0;
    for (const char* name : names) {
      const std::string s = name;
      n += s == "glBufferData" || s == "glTexSubImage2D" || s == "glTexImage2D" ||
           s == "glTexSubImage3D" || s == "glTexImage3D";
    }
    return n;
  }
};

inline GlTape& glTape() {
  static GlTape t;
  return t;
}

namespace tape_detail {

inline double threadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Where replayed calls write what they read back: the largest read is a whole picture.
inline void* scratch() {
  static std::vector<std::byte> s(std::size_t{64} << 20);
  return s.data();
}

template <class T>
T kept(T v) {
  if constexpr (std::is_pointer_v<T> && !std::is_const_v<std::remove_pointer_t<T>>)
    return static_cast<T>(scratch());
  else
    return v;
}

template <auto A, auto B>
constexpr bool sameSlot() {
  if constexpr (std::is_same_v<decltype(A), decltype(B)>)
    return A == B;
  else
    return false;
}

// Floats per element of the uniform array calls.
template <auto Slot>
constexpr int uniformWidth() {
  if constexpr (sameSlot<Slot, &gl::glUniform1fv>()) return 1;
  if constexpr (sameSlot<Slot, &gl::glUniform2fv>()) return 2;
  if constexpr (sameSlot<Slot, &gl::glUniform3fv>()) return 3;
  if constexpr (sameSlot<Slot, &gl::glUniform4fv>()) return 4;
  if constexpr (sameSlot<Slot, &gl::glUniformMatrix3fv>()) return 9;
  if constexpr (sameSlot<Slot, &gl::glUniformMatrix4fv>()) return 16;
  return 0;
}

template <auto Slot, class F>
struct GlTap;

template <auto Slot, class R, class... A>
struct GlTap<Slot, R (*)(A...)> {
  static inline R (*real)(A...) = nullptr;
  static inline const char* name = nullptr;

  static void record(A... a) {
    GlTape& t = glTape();
    t.names.push_back(name);
    constexpr int width = uniformWidth<Slot>();
    if constexpr (sameSlot<Slot, &gl::glBufferSubData>()) {
      // (target, offset, size, data): the data is copied and counted.
      const auto args = std::tuple<A...>(a...);
      const auto* data = static_cast<const std::byte*>(std::get<3>(args));
      std::vector<std::byte> copy(data, data + std::get<2>(args));
      t.subDataBytes += static_cast<std::int64_t>(copy.size());
      t.calls.emplace_back([args, copy = std::move(copy)] {
        auto with = args;
        std::get<3>(with) = copy.data();
        std::apply(real, with);
      });
    } else if constexpr (sameSlot<Slot, &gl::glBufferData>()) {
      // (target, size, data, usage): the data, when there is some, is copied.
      const auto args = std::tuple<A...>(a...);
      const auto* data = static_cast<const std::byte*>(std::get<2>(args));
      std::vector<std::byte> copy;
      if (data) copy.assign(data, data + std::get<1>(args));
      t.calls.emplace_back([args, copy = std::move(copy)] {
        auto with = args;
        if (std::get<2>(with)) std::get<2>(with) = copy.data();
        std::apply(real, with);
      });
    } else if constexpr (width > 0) {
      // (location, count, [transpose,] values)
      const auto args = std::tuple<A...>(a...);
      const gl::GLsizei count = std::get<1>(args);
      const gl::GLfloat* v = std::get<sizeof...(A) - 1>(args);
      std::vector<gl::GLfloat> copy(v, v + static_cast<std::ptrdiff_t>(count) * width);
      t.calls.emplace_back([args, copy = std::move(copy)] {
        auto with = args;
        std::get<sizeof...(A) - 1>(with) = copy.data();
        std::apply(real, with);
      });
    } else {
      t.calls.emplace_back([... b = kept(a)] { real(b...); });
    }
  }

  static R call(A... a) {
    GlTape& t = glTape();
    if constexpr (sameSlot<Slot, &gl::glBufferSubData>()) {
      ++t.sends;
      t.sentBytes += static_cast<std::int64_t>(std::get<2>(std::tuple<A...>(a...)));
    } else if constexpr (sameSlot<Slot, &gl::glBufferData>() ||
                         sameSlot<Slot, &gl::glTexSubImage2D>() ||
                         sameSlot<Slot, &gl::glTexImage2D>()) {
      ++t.sends;
    }
    if (t.recording) record(a...);
    if (!t.tallying) return real(a...);
    const double start = threadMs();
    if constexpr (std::is_void_v<R>) {
      real(a...);
      t.driverMs += threadMs() - start;
    } else {
      R r = real(a...);
      t.driverMs += threadMs() - start;
      return r;
    }
  }
};

}  // namespace tape_detail

// Wraps every loaded entry point; call once, after the entry points are loaded.
inline void tapeGlCalls() {
  static bool done = false;
  if (done) return;
  done = true;
#define TORLEN_GL_TAP(slot, result, parameters)                    \
  if (gl::slot) {                                                  \
    using Tap = tape_detail::GlTap<&gl::slot, decltype(gl::slot)>; \
    Tap::real = gl::slot;                                          \
    Tap::name = #slot;                                             \
    gl::slot = &Tap::call;                                         \
  }
  TORLEN_GL_ENTRY_POINTS(TORLEN_GL_TAP)
#undef TORLEN_GL_TAP
}

}  // namespace torlen::bench
