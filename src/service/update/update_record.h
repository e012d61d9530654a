#pragma once

// What the program knows of an update: the release the service offers, the package that fits
// this installation, and where checking, downloading and installing it stand.

#include <cstdint>
#include <string>

#include "base/bytes.h"

namespace torlen {

struct UpdateRelease {
  std::string version;
  std::string manifest;  // exactly as carried: the signature covers these bytes
  Bytes signature;       // empty when the answer's text was not base64
  std::string base;      // without trailing "/"
  std::string notes_url;
};

struct UpdateFile {
  std::string os, arch, kind, file;
  std::int64_t size = 0;
  std::string sha256;  // lower case
};

enum UpdatePhase : std::uint8_t {
  upIdle = 0,
  upChecking = 1,
  upUpToDate = 2,
  upAvailable = 3,
  upDownloading = 4,
  upInstalled = 5,
  upFailed = 6,
  upNoService = 7,  // the build has no update service to ask: nothing was sent
};

struct UpdateState {
  UpdatePhase phase = upIdle;
  bool automatic = false;  // the current or last check started by itself
  UpdateRelease release;   // offered by the last good answer
  UpdateFile file;         // the package for this installation, when fileFound
  bool fileFound = false;
  std::string message;       // why it failed, or what installing did
  std::string downloadPath;  // where the package is or was downloaded
  std::string restartPath;   // started at quit after "Restart Now"
  bool quitForInstaller = false;
  bool restartRequested = false;
  bool notify = false;  // an automatic check found news: the next frame opens the window
};

}  // namespace torlen
