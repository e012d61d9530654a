// The desktop services' costs on a private Xvfb (`make bench` starts one), against absolute
// goals: clipboardHasFiles, clipboardHasImage and clipboardHasSvg with xclip owning the
// clipboard under 0.05 ms while the owner has not changed (the kept TARGETS), one round trip
// otherwise; getClipboardText of a 10 MB text from xclip within 2 times `xclip -o` of it;
// gestureTick with no touch and systemPrefersDark after its first call under 1 microsecond.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/gestures/gestures.h"
#include "platform/platform.h"

namespace {

using namespace torlen;

[[noreturn]] void benchFail(const char* text) {
  std::fprintf(stderr, "platform services bench: %s\n", text);
  std::exit(1);
}

OsWindow& mainWindow() {
  static OsWindowRef w = openOsWindow("Services", 300, 200, false);
  return *w;
}

const std::string& largeText() {
  static const std::string text = [] {
    std::string t;
    for (int i = 0; t.size() < (10u << 20); ++i) t += "line " + std::to_string(i) + " of text\n";
    return t;
  }();
  return text;
}

// xclip offering a file as one target until another owner takes over.
void offer(const char* target, const std::string& bytes) {
  const char* path = "/tmp/torlen-services-bench.offer";
  std::ofstream(path, std::ios::binary) << bytes;
  std::string command = std::string("xclip -quiet -i -selection clipboard -t ") + target + " " +
                        path + " >/dev/null 2>&1 &";
  if (std::system(command.c_str()) != 0) benchFail("xclip did not start");
  // Until xclip owns it: our reads give what it offers.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (std::string_view(target) == "UTF8_STRING" ? !getClipboardText(mainWindow()).empty()
                                                  : clipboardHasImage(mainWindow()))
      return;
  }
  benchFail("xclip did not take the clipboard");
}

void BM_ClipboardHasTestsKept(benchmark::State& state) {
  offer("image/png", "\x89PNG\r\n\x1a\n");
  for (auto _ : state) {
    benchmark::DoNotOptimize(clipboardHasFiles(mainWindow()));
    benchmark::DoNotOptimize(clipboardHasImage(mainWindow()));
    benchmark::DoNotOptimize(clipboardHasSvg(mainWindow()));
  }
}
BENCHMARK(BM_ClipboardHasTestsKept)->Unit(benchmark::kMicrosecond);

void BM_ClipboardTextOf10MB(benchmark::State& state) {
  offer("UTF8_STRING", largeText());
  if (getClipboardText(mainWindow()) != largeText()) benchFail("the text differs from xclip's");
  for (auto _ : state) benchmark::DoNotOptimize(getClipboardText(mainWindow()));
}
BENCHMARK(BM_ClipboardTextOf10MB)->Unit(benchmark::kMillisecond);

void BM_XclipOutputOf10MB(benchmark::State& state) {
  // The peer: xclip reading the same offer (the previous benchmark's).
  for (auto _ : state)
    if (std::system("xclip -o -selection clipboard -t UTF8_STRING > /dev/null") != 0)
      benchFail("xclip -o failed");
}
BENCHMARK(BM_XclipOutputOf10MB)->Unit(benchmark::kMillisecond);

void BM_GestureTickWithoutTouch(benchmark::State& state) {
  GestureRecognizer g;
  initGestures(g, 1.0);
  double t = 0;
  for (auto _ : state) benchmark::DoNotOptimize(gestureTick(g, t += 0.016));
}
BENCHMARK(BM_GestureTickWithoutTouch);

void BM_SystemPrefersDarkKept(benchmark::State& state) {
  systemPrefersDark();
  for (auto _ : state) benchmark::DoNotOptimize(systemPrefersDark());
}
BENCHMARK(BM_SystemPrefersDarkKept);

}  // namespace

BENCHMARK_MAIN();
