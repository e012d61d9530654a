/*
 * Lays out, hits, edits and updates a text whose stored font path lies outside the font library,
 * and checks that the path is not opened on the way. The path is a FIFO, because opening one for
 * reading blocks until a writer comes, which makes a stray open noticeable. A watchdog thread
 * waits alongside and frees such a reader after 30 seconds. Its finish() has to run before it is
 * destroyed, since destroying an unjoined thread ends the program.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "../draw/draw_fixtures.h"
#include "../pick/pick_fixtures.h"
#include "commands/tools/pick/pick.h"
#include "commands/tools/text/text.h"
#include "fonts/text/text_outlines.h"

namespace torlen {
namespace {

// Opens the FIFO for writing once the wait runs out, which frees a reader blocked on it.
class FifoWatchdog {
 public:
  explicit FifoWatchdog(std::string path) : path_(std::move(path)) {
    thread_ = std::thread([this] {
      std::unique_lock<std::mutex> hold(lock_);
      if (done_.wait_for(hold, std::chrono::seconds(30), [this] { return finished_; })) return;
      blocked_ = true;
      // Without O_NONBLOCK this open would itself block when nobody reads; with it, the call fails
      // at once.
      const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    });
  }
  // True when something was still waiting on the FIFO.
  bool finish() {
    {
      // Setting the flag under the waiter's mutex keeps the wakeup from being lost. The lock is
      // released before join() because the thread needs it to leave its wait.
      const std::lock_guard<std::mutex> hold(lock_);
      finished_ = true;
    }
    done_.notify_all();
    thread_.join();
    return blocked_;
  }

 private:
  std::string path_;
  std::mutex lock_;
  std::condition_variable done_;
  bool finished_ = false;
  bool blocked_ = false;
  std::thread thread_;
};

TEST(TextFontFile, AProjectsFontPathOutsideTheLibraryIsNeverOpened) {
  test::useDejaVuFonts();
  test::TempDir dir;
  const std::string fifo = (dir / "font.ttf").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  AppStateRef app = test::drawApp(dtText);
  app->dock.activeFeature = fkText;
  DocObjectPtr text = test::pickText(*app, "Pine", 10, {20, 20});
  text->text.fontFamily = "";
  text->text.fontPath = fifo;

  FifoWatchdog watchdog(fifo);
  FontLibrary& fonts = fontLibrary();
  updateTextOutlines(fonts, *text);  // laid out as a project opens
  const TextHit hit = textHitAt(*app, {22, 23}, 2);
  textToolClick(*app, {22, 23}, {22, 23}, 2, false, false);  // edited
  app->drawingForms.text = "Pines";
  createOrUpdateText(*app, textRecordFromTool(*app, {20, 20}), {20, 20}, true, false);
  EXPECT_FALSE(watchdog.finish());

  EXPECT_EQ(hit.object, text);
  EXPECT_EQ(text->text.fontPath, defaultFontPath(fonts));
  EXPECT_EQ(text->text.text, "Pines");
  EXPECT_FALSE(text->outlines.empty());
  destroyFontLibrary();
}

}  // namespace
}  // namespace torlen
