#pragma once

// The maker's services stood in for by tests/support/service_server.py on 127.0.0.1, with a
// test CA made by openssl; the program's HTTPS client is pointed at it through the test seam
// while the record lives.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/https/https_steps.h"
#include "support/test_support.h"
#include "support/x_server.h"

namespace torlen::test {

struct LocalService {
  TempDir dir;
  int pid = -1;
  int port = 0;

  LocalService() {
    namespace fs = std::filesystem;
    const std::string support = std::string(std::getenv("TORLEN_SOURCE_DIR")) + "/tests/support";
    const std::string python = std::string(kSystemPython) + " ";
    const std::string d = shellQuote(dir.path().string());
    runOrFail(python + "-c " +
              shellQuote("import sys; sys.path.insert(0, sys.argv[1]); import service_server; "
                         "service_server.make_certificates(sys.argv[2])") +
              " " + shellQuote(support) + " " + d);
    script(nlohmann::json::object());
    pid =
        startProgram(python + shellQuote(support + "/service_server.py") + " " + d + "/leaf.pem " +
                     d + "/leaf.key " + d + "/port " + d + "/script.json " + d + "/requests.log");
    EXPECT_TRUE(waitUntil([&] { return fs::exists(dir / "port"); })) << "no service";
    if (fs::exists(dir / "port")) {
      const Bytes text = readFile(dir / "port");
      port = std::stoi(std::string(text.begin(), text.end()));
    }
    HttpsTestOptions options;
    options.caFile = (dir / "ca.pem").string();
    options.port = port;
    setHttpsTestOptions(options);
  }
  ~LocalService() {
    setHttpsTestOptions({});
    stopProgram(pid);
  }
  LocalService(const LocalService&) = delete;
  LocalService& operator=(const LocalService&) = delete;

  // The answers, as service_server.py reads them: a path to a list of answers taken in turn.
  void script(const nlohmann::json& answers) {
    const std::string text = answers.dump();
    writeFile(dir / "script.json.tmp", Bytes(text.begin(), text.end()));
    std::filesystem::rename(dir / "script.json.tmp", dir / "script.json");
  }
};

}  // namespace torlen::test
