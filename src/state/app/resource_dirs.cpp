#include <farmhash.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "base/app_data.h"
#include "base/errors.h"
#include "base/file_io.h"
#include "state/app/app.h"
#include "state/app/app_steps.h"

namespace torlen {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kResourceCacheName = "resources-862323021";

fs::path executableFolder() {
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : exe.parent_path();
}

// Makes every missing folder of the path, each readable by the user alone.
void makePrivateFolders(const fs::path& folder) {
  fs::path partial;
  for (const fs::path& part : folder) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
      throw IOError("cannot create: " + partial.string());
  }
}

// A real folder (not a link) of the user's own that no one else may write to.
bool ownedPrivately(const fs::path& folder) {
  struct stat info {};
  return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool markerHolds(const fs::path& marker, std::string_view hash) {
  std::error_code error;
  if (!fs::is_regular_file(fs::symlink_status(marker, error))) return false;
  return readWholeTextFile(marker) == hash;
}

}  // namespace

std::string resourceCacheDir() { return (fs::path(appCacheDir()) / kResourceCacheName).string(); }

std::string assetSetHash(std::string_view set) {
  std::uint64_t hash = util::Fingerprint64(set.data(), set.size());
  for (const EmbeddedAsset& asset : embeddedAssets()) {
    if (asset.folder != set) continue;
    const std::uint64_t name = util::Fingerprint64(asset.name.data(), asset.name.size());
    const std::uint64_t bytes = util::Fingerprint64(
        reinterpret_cast<const char*>(asset.content.data()), asset.content.size());
    hash = util::Fingerprint(util::Uint128(hash, util::Fingerprint(util::Uint128(name, bytes))));
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::vector<std::string> resourceCandidates() {
  const fs::path exe = executableFolder();
  if (exe.empty()) return {};
  return {exe.string(), exe.parent_path().string(),
          (exe.parent_path() / "share" / "torlen").string()};
}

std::string findResourceDir(std::string_view set) {
  for (const std::string& candidate : resourceCandidates()) {
    const fs::path folder = fs::path(candidate) / set;
    std::error_code error;
    // Run from the build tree, the folder beside the program's may be the build folder of the
    // library of that name, not the set.
    if (fs::is_directory(folder, error) && !fs::exists(folder / "CMakeFiles", error))
      return folder.string();
  }
  std::string written = writeOutAssets(set);
  if (!written.empty()) return written;
  return (executableFolder() / set).string();
}

std::string writeOutAssets(std::string_view set) {
  // Every failure ends here: the caller falls back and the program goes on without the set.
  try {
    const fs::path root = appCacheDir();
    const fs::path cache = root / kResourceCacheName;
    makePrivateFolders(cache);
    // Another user's folder here could hand the program their posts, which write the G-code
    // that moves the machine.
    if (!ownedPrivately(root) || !ownedPrivately(cache)) return "";
    const fs::path folder = cache / set;
    const fs::path marker = cache / (std::string(set) + ".ok");
    const std::string hash = assetSetHash(set);
    if (markerHolds(marker, hash)) return folder.string();
    for (const EmbeddedAsset& asset : embeddedAssets()) {
      if (asset.folder != set) continue;
      const fs::path target = folder / asset.name;
      makePrivateFolders(target.parent_path());
      // A rename over the target: a link planted there is replaced, never written through.
      writeFileAtomic(target, asset.content);
    }
    // Only after every file, so that an interrupted write-out is repeated whole.
    writeFileAtomic(marker, hash);
    return folder.string();
  } catch (const std::exception&) {
    return "";
  }
}

}  // namespace torlen
