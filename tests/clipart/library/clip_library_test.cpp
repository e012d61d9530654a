// A generated library of every kind of file, its traps among them, scanned and read as the
// generator's manifest says.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include "clipart/clips/clips.h"
#include "clipart/library/library.h"
#include "support/test_support.h"

namespace torlen {
namespace {

using nlohmann::json;

// Runs the generator on the folder lib inside dir and returns the manifest it wrote. The manifest
// is lib.manifest.json, beside the library and not in it, so a scan of the root does not meet it.
json generate(const test::TempDir& dir, const std::string& args) {
  // A missing variable is reported with EXPECT, because gtest's ASSERT macros need a function that
  // returns void. The code therefore goes on, and the fallback "." below keeps a null pointer out
  // of std::string.
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  EXPECT_NE(source, nullptr) << "TORLEN_SOURCE_DIR is not set";
  const std::string root = (dir / "lib").string();
  test::runOrFail(std::string(test::kSystemPython) + " " +
                  test::shellQuote(std::string(source ? source : ".") +
                                   "/tests/support/clipart_library.py") +
                  " " + args + " " + test::shellQuote(root));
  std::ifstream in(root + ".manifest.json");
  return json::parse(in);
}

TEST(ClipLibrary, GeneratedLibraryScansAndReadsAsItsManifestSays) {
  test::TempDir dir;
  const json manifest = generate(dir, "mixed");
  const std::string root = (dir / "lib").string();
  std::vector<ClipFileEntry> files;
  const ClipFolderRef tree = scanClipFolder(root, true, 0, files);
  ASSERT_TRUE(tree);

  std::set<std::string> listed, expected;
  // Dropping the root and its slash leaves the relative names that the manifest uses as keys.
  for (const auto& [folder, path] : files) listed.insert(path.substr(root.size() + 1));
  for (const auto& [rel, entry] : manifest.items()) {
    if (entry["listed"].get<bool>()) expected.insert(rel);
  }
  EXPECT_EQ(listed, expected);

  // The scan's readers, four at once, each path read once.
  ClipReadingJob job;
  for (const std::string& rel : expected) job.paths.push_back(root + "/" + rel);
  // Sized before any thread starts, with one slot for each path.
  job.results.resize(job.paths.size());
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) readers.emplace_back([&job] { clipInfoReader(job); });
  // The results may be read only after every reader has been joined.
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(job.done.load(), static_cast<std::int64_t>(job.paths.size()));

  // Walks the results in step with the set: the paths were pushed in the set's order, so result i
  // belongs to the i-th name.
  std::size_t i = 0;
  for (const std::string& rel : expected) {
    SCOPED_TRACE(rel);
    const json& want = manifest[rel];
    const ClipInfo& info = job.results[i++];
    EXPECT_EQ(info.broken, want["broken"].get<bool>()) << info.error;
    EXPECT_EQ(info.error, want["error"].get<std::string>());
    EXPECT_EQ(info.name, want["name"].get<std::string>());
    EXPECT_EQ(static_cast<int>(info.kind), want["kind"].get<int>());
    EXPECT_EQ(info.description, want["description"].get<std::string>());
    EXPECT_EQ(info.tags, want["tags"].get<std::vector<std::string>>());
    // A broken file has its fields compared like the others and skips only the loading.
    if (info.broken) continue;
    // Every file a user can add loads: pictures get their square, vectors their outline.
    ClipItemRef item = newClipItem(root + "/" + rel, true, fileStamp(root + "/" + rel), info);
    loadClipItem(*item);
    EXPECT_FALSE(item->broken) << item->error;
    if (item->kind == ckBitmap) {
      EXPECT_FALSE(item->png.empty());
    }
    if (item->kind == ckVectors) {
      EXPECT_FALSE(item->rings.empty());
    }
  }
}

}  // namespace
}  // namespace torlen
