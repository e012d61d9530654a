#include "clipart/clipart.h"

#include <limits>
#include "state/app_state.h"

namespace torlen {

ClipartState::~ClipartState() { stopWorkers(); }

void ClipartState::stopWorkers() {
  scan.stopping = true;
  scan.worker.stop([this] {
    // Readers take their next file by this index: past the end, each stops after its file.
    scan.reading.next = std::numeric_limits<std::size_t>::max() / 2;
  });
  {
    const std::lock_guard<std::mutex> guard(previews.lock);
    previews.quit = true;
  }
  previews.wake.notify_all();
  for (std::thread& thread : previews.threads) thread.join();
  previews.threads.clear();
  scan.scanBusy = false;
}

ClipartState& clipartOf(AppState& app) {
  if (!app.clipart) app.clipart = std::make_shared<ClipartState>();
  return *app.clipart;
}

void stopClipartWorkers(AppState& app) {
  if (app.clipart) app.clipart->stopWorkers();
}

}  // namespace torlen
