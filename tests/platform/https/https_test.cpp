// Oracles: an HTTPS server of Python's standard library (https_server.py) on 127.0.0.1 with a
// certificate of a test CA made by openssl, and a second one with a self-signed certificate;
// curl fetches the same file as the byte reference.
#include "platform/https/https.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/https/https_steps.h"
#include "support/byte_fixtures.h"
#include "support/test_support.h"
#include "support/x_server.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

std::string httpsTextOf(const fs::path& path) {
  Bytes bytes = test::readFile(path);
  return {bytes.begin(), bytes.end()};
}

// The names in a folder, to see that no partial file is left behind.
std::vector<std::string> httpsFolderNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // directory_iterator gives entries in no fixed order, so they are sorted before being compared
  // with a written list.
  std::sort(names.begin(), names.end());
  return names;
}

// Owns the certificates, the test files and both server processes. The destructor body stops the
// servers before the member dir is destroyed, so their files are in place for as long as they run.
struct HttpsServers {
  test::TempDir dir;
  int trusted = -1, selfSigned = -1;  // the servers' process ids
  int trustedPort = 0, selfSignedPort = 0;

  HttpsServers() {
    // The slash follows the quoted folder, so a bare name such as ca.key can be appended and the
    // shell still reads one word.
    std::string d = test::shellQuote(dir.path().string()) + "/";
    // Shared by the three key-making commands. With -nodes the keys are written unencrypted, so
    // neither openssl nor the server asks for a passphrase.
    std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    // curl matches the host in the address against these names, so the leaf certificate has to
    // carry localhost. openssl x509 reads them from this file when it signs the request below.
    test::writeFile(dir / "leaf.ext", test::bytesOf("subjectAltName=DNS:localhost,IP:127.0.0.1\n"));
    test::runOrFail("openssl req -x509" + ec + "-keyout " + d + "ca.key -out " + d +
                    "ca.pem -days 2 -subj /CN=Torlen-test-CA 2>&1");
    test::runOrFail("openssl req" + ec + "-keyout " + d + "leaf.key -out " + d +
                    "leaf.csr -subj /CN=localhost 2>&1");
    // This step needs the CA's key and certificate and the leaf's request, so it comes after both
    // commands above.
    test::runOrFail("openssl x509 -req -in " + d + "leaf.csr -CA " + d + "ca.pem -CAkey " + d +
                    "ca.key -CAcreateserial -days 2 -extfile " + d + "leaf.ext -out " + d +
                    "leaf.pem 2>&1");
    // It names localhost just as the leaf does, so a refusal is due to the issuer and not to a
    // wrong host name.
    test::runOrFail("openssl req -x509" + ec + "-keyout " + d + "self.key -out " + d +
                    "self.pem -days 2 -subj /CN=localhost "
                    "-addext subjectAltName=DNS:localhost,IP:127.0.0.1 2>&1");
    // Written before the servers start, because its path is one of their arguments.
    test::writeFile(dir / "big.bin", test::randomBytes(10'000'000, 11));
    trusted = start("leaf", trustedPort);
    selfSigned = start("self", selfSignedPort);
  }
  ~HttpsServers() {
    test::stopProgram(trusted);
    test::stopProgram(selfSigned);
  }

  // Starts one server and learns its port from a file the server writes: "leaf" uses leaf.pem and
  // leaf.key and waits for leaf.port. If that file does not appear, the check fails and port keeps
  // its old value. EXPECT is used because ASSERT needs a function that returns nothing.
  int start(const std::string& cert, int& port) {
    fs::path portFile = dir / (cert + ".port");
    // The test run has to set TORLEN_SOURCE_DIR to the root of the source tree.
    std::string script =
        std::string(std::getenv("TORLEN_SOURCE_DIR")) + "/tests/platform/https/https_server.py";
    int pid = test::startProgram(std::string(test::kSystemPython) + " " + test::shellQuote(script) +
                                 " " + test::shellQuote((dir / (cert + ".pem")).string()) + " " +
                                 test::shellQuote((dir / (cert + ".key")).string()) + " " +
                                 test::shellQuote(portFile.string()) + " " +
                                 test::shellQuote((dir / "big.bin").string()));
    EXPECT_TRUE(test::waitUntil([&] { return fs::exists(portFile); })) << "no HTTPS server";
    if (fs::exists(portFile)) port = std::stoi(httpsTextOf(portFile));
    return pid;
  }
};

class HttpsTest : public testing::Test {
 protected:
  // GoogleTest calls this once before the first test of the suite, so keys are made and servers
  // started a single time. HttpsAddressTest does not use the fixture and needs no server.
  static void SetUpTestSuite() { servers = new HttpsServers; }
  static void TearDownTestSuite() {
    delete servers;
    servers = nullptr;
  }
  void SetUp() override {
    // libcurl reads such variables by itself, so a proxy set on the machine would catch the
    // requests to localhost. The ScopedEnv objects stay in proxies for the length of the test.
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy"})
      proxies.push_back(std::make_unique<test::ScopedEnv>(name, std::nullopt));
    use({});
  }
  // The options would otherwise carry over into the next test.
  void TearDown() override { setHttpsTestOptions({}); }

  // The trusted server with the given changes.
  void use(HttpsTestOptions options) {
    // Set on the by-value copy, so a caller's options object stays as it was. Even the self-signed
    // server is judged against this CA.
    options.caFile = (servers->dir / "ca.pem").string();
    // A port of 443 counts as not chosen and becomes the trusted server's. Another port, such as
    // the self-signed server's, is kept.
    if (options.port == 443) options.port = servers->trustedPort;
    setHttpsTestOptions(options);
  }

  static HttpsServers* servers;
  // GoogleTest builds a new fixture object for each test, so a folder listing shows just the files
  // of the current one.
  test::TempDir folder;
  std::vector<std::unique_ptr<test::ScopedEnv>> proxies;
};

HttpsServers* HttpsTest::servers = nullptr;

TEST(HttpsAddressTest, SplitsOnlyHttpsAddressesWithAPlainHost) {
  struct Case {
    const char* url;
    bool valid;
    const char* host;
    const char* path;
  };
  const Case cases[] = {
      {"https://example.com", true, "example.com", "/"},
      {"https://example.com/api/x?v=1&w=/2", true, "example.com", "/api/x?v=1&w=/2"},
      {"https://example.com:8443/x", true, "example.com:8443", "/x"},
      {"HTTPS://example.com/", false, "", ""},
      {"http://example.com/", false, "", ""},
      {"https://u@h/", false, "", ""},
      {"https://a b/", false, "", ""},
      {"https://a\\b/", false, "", ""},
      {"https://a\tb/", false, "", ""},
      {"https://a\x7f/", false, "", ""},
  };
  for (const Case& c : cases) {
    HttpsAddress a = splitHttpsUrl(c.url);
    EXPECT_EQ(a.valid, c.valid) << c.url;
    EXPECT_EQ(a.host, c.host) << c.url;
    EXPECT_EQ(a.path, c.path) << c.url;
  }
}

TEST(HttpsAddressTest, ErrorWords) {
  EXPECT_EQ(winHttpErrorText("No answer from h", 28),
            "No answer from h: it took too long (timed out) (error 28)");
  EXPECT_EQ(winHttpErrorText("Cannot reach h", 6),
            "Cannot reach h: the name could not be looked up (no internet connection?) (error 6)");
  // Unlike 28 and 6, code 47 has no words of its own, so only the number is added to the sentence.
  EXPECT_EQ(winHttpErrorText("No answer from h", 47), "No answer from h (error 47)");
}

TEST_F(HttpsTest, DownloadHasCurlsBytes) {
  fs::path dest = folder / "big.bin", reference = folder / "curl.bin";
  // With a file already there, the download has to replace it and not merely create one.
  test::writeFile(dest, test::bytesOf("an older copy"));
  HttpResult r = httpsDownload("https://localhost/big", dest.string());
  EXPECT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.text, "");
  // curl gets the port in the address, while httpsDownload takes it from the test options.
  test::runOrFail("curl -sS --cacert " + test::shellQuote((servers->dir / "ca.pem").string()) +
                  " -o " + test::shellQuote(reference.string()) +
                  " https://localhost:" + std::to_string(servers->trustedPort) + "/big");
  // Compared inside EXPECT_TRUE, so that a mismatch does not print ten million bytes.
  EXPECT_TRUE(test::readFile(dest) == test::readFile(reference));
  EXPECT_EQ(fs::file_size(dest), 10'000'000u);
  EXPECT_EQ(httpsFolderNames(folder.path()), (std::vector<std::string>{"big.bin", "curl.bin"}));
  // A body without a length ends when the server closes the connection.
  HttpResult unsized =
      httpsDownload("https://localhost/unsized", (folder / "unsized.bin").string());
  EXPECT_TRUE(unsized.ok) << unsized.text;
  EXPECT_EQ(fs::file_size(folder / "unsized.bin"), 50000u);
}

TEST_F(HttpsTest, AFailedDownloadLeavesTheFileAsItWas) {
  fs::path dest = folder / "keep.bin";
  test::writeFile(dest, test::bytesOf("the good file"));
  struct Case {
    const char* path;
    HttpsTestOptions options;
    bool ok;
    std::int64_t status;
    // Only the start and the end are compared, because some texts hold a port known only at run
    // time.
    const char* text;  // its start
    const char* end = "";
  };
  HttpsTestOptions stallAfterOne, small;
  stallAfterOne.stallSeconds = 1;
  // Both /big and the 50000 bytes of /unsized exceed this. /unsized announces no length, so its
  // excess can be noticed only while the bytes arrive.
  small.downloadLimit = 1000;
  // ok means that a complete answer came, not that the status was a success: /missing gives ok
  // with 404, and the file must still stay as it was. curl's numbers are 28 for a timeout, 63 for
  // a body over the limit and 47 for too many redirects.
  const Case cases[] = {
      {"/missing", {}, true, 404, ""},
      {"/cut", {}, false, 0, "The download from localhost broke off (error "},
      {"/stall", stallAfterOne, false, 0, "The download from localhost broke off (error 28)"},
      {"/big", small, false, 0, "The download from localhost broke off (error 63)"},
      {"/unsized", small, false, 0, "The download from localhost broke off (error 63)"},
      {"/to-http", {}, false, 0, "Not an https:// address: http://localhost:"},
      {"/loop/0", {}, false, 0, "No answer from localhost", "(error 47)"},
  };
  for (const Case& c : cases) {
    use(c.options);
    HttpResult r = httpsDownload(std::string("https://localhost") + c.path, dest.string());
    EXPECT_EQ(r.ok, c.ok) << c.path;
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_TRUE(r.text.starts_with(c.text) && r.text.ends_with(c.end)) << c.path << ": " << r.text;
    EXPECT_EQ(httpsTextOf(dest), "the good file") << c.path;
    EXPECT_EQ(httpsFolderNames(folder.path()), std::vector<std::string>{"keep.bin"}) << c.path;
  }
  use({});
  // With no earlier file, a 404 must not create one from the body of the error page.
  HttpResult fresh = httpsDownload("https://localhost/missing", (folder / "new.bin").string());
  EXPECT_TRUE(fresh.ok);
  EXPECT_FALSE(fs::exists(folder / "new.bin"));
  HttpResult notHttps = httpsDownload("http://localhost/small", dest.string());
  EXPECT_EQ(notHttps.text, "Not an https:// address: http://localhost/small");
  // The folder "no" does not exist, and the download reports that instead of creating it.
  HttpResult noFolder = httpsDownload("https://localhost/small", (folder / "no/x.bin").string());
  EXPECT_EQ(noFolder.text, "Cannot write " + (folder / "no/x.bin").string());
}

TEST_F(HttpsTest, RedirectsStayOnHttps) {
  for (const char* path : {"/to-small", "/to-relative"}) {
    fs::path dest = folder / "small.txt";
    HttpResult r = httpsDownload(std::string("https://localhost") + path, dest.string());
    EXPECT_TRUE(r.ok && r.status == 200) << path << ": " << r.text;
    EXPECT_EQ(httpsTextOf(dest), "small body") << path;
  }
  // The message names the redirect's target and not the address passed in, so the https check also
  // covers each address a redirect leads to.
  HttpResult post = httpsPost("https://localhost/to-http", "{}", "application/json", 5000, {});
  EXPECT_EQ(post.text, "Not an https:// address: http://localhost:" +
                           std::to_string(servers->trustedPort) + "/small");
  // The echo answer is JSON describing the request the server received. This redirect turns the
  // POST into a GET; the one below must repeat both method and body.
  nlohmann::json seeOther = nlohmann::json::parse(
      httpsPost("https://localhost/to-echo", "{\"a\":1}", "application/json", 5000, {}).text);
  EXPECT_EQ(seeOther["method"], "GET");
  nlohmann::json kept = nlohmann::json::parse(
      httpsPost("https://localhost/keep-echo", "{\"a\":1}", "application/json", 5000, {}).text);
  EXPECT_EQ(kept["method"], "POST");
  EXPECT_EQ(kept["body"], "{\"a\":1}");
}

TEST_F(HttpsTest, PostReturnsAnyStatusWithItsBody) {
  HttpResult r = httpsPost("https://localhost/echo?status=500", "{\"report\":7}",
                           "application/json", 0, {"X-Torlen-Test: seven"});
  EXPECT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.status, 500);
  nlohmann::json echo = nlohmann::json::parse(r.text);
  EXPECT_EQ(echo["method"], "POST");
  EXPECT_EQ(echo["body"], "{\"report\":7}");
  // Values are gathered in lists, so a header sent twice shows up as two entries and fails the
  // comparison.
  std::map<std::string, std::vector<std::string>> headers;
  for (const auto& h : echo["headers"]) headers[h[0]].push_back(h[1]);
  using Values = std::vector<std::string>;
  EXPECT_EQ(headers["Content-Type"], Values{"application/json"});
  EXPECT_EQ(headers["Accept"], Values{"application/json"});
  EXPECT_EQ(headers["User-Agent"], Values{"Torlen"});
  EXPECT_EQ(headers["X-Torlen-Test"], Values{"seven"});
  // libcurl can add Expect to a POST and then hold the body back until the server agrees.
  EXPECT_EQ(headers.count("Expect"), 0u);

  HttpResult empty = httpsPost("https://localhost/echo", "", "text/plain", 5000, {});
  EXPECT_EQ(nlohmann::json::parse(empty.text)["body"], "");
}

TEST_F(HttpsTest, RefusedRequests) {
  // The content type ends up in a header too, so it is checked like the extra headers. A lone \n
  // is enough for a refusal, even at the very end, since a line end could start a further header.
  for (auto [type, header] :
       {std::pair<std::string, std::string>{"application/json", "X-A: 1\r\nX-Evil: 2"},
        {"application/json\nX-Evil: 2", "X-A: 1"},
        {"application/json", "X-A: 1\n"}}) {
    HttpResult r = httpsPost("https://localhost/echo", "{}", type, 5000, {header});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "Cannot open the request (a header holds a line end)");
  }
  for (const char* url : {"HTTPS://localhost/echo", "http://localhost/echo", "https://u@h/"}) {
    HttpResult r = httpsPost(url, "{}", "application/json", 5000, {});
    EXPECT_EQ(r.text, std::string("Not an https:// address: ") + url);
  }
}

TEST_F(HttpsTest, APostTimesOutAfterAtLeastOneSecond) {
  auto start = std::chrono::steady_clock::now();
  // The 0 passed as the limit must act as one second, neither failing at once nor waiting without
  // end.
  HttpResult r = httpsPost("https://localhost/silent", "{}", "application/json", 0, {});
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.text, "No answer from localhost: it took too long (timed out) (error 28)");
  // The 50 milliseconds below a full second allow for timer rounding.
  EXPECT_GE(waited, std::chrono::milliseconds(950));
  EXPECT_LT(waited, std::chrono::seconds(60));  // only a hang
}

TEST_F(HttpsTest, ASelfSignedCertificateIsRefused) {
  HttpsTestOptions selfSigned;
  // Because this port is not 443, use() leaves it alone.
  selfSigned.port = servers->selfSignedPort;
  use(selfSigned);
  HttpResult post = httpsPost("https://localhost/echo", "{}", "application/json", 5000, {});
  EXPECT_FALSE(post.ok);
  EXPECT_EQ(post.text,
            "No connection to localhost: the secure connection failed (the computer's date and "
            "time, or a network that inspects secure connections?) (error 60)");
  fs::path dest = folder / "keep.bin";
  test::writeFile(dest, test::bytesOf("kept"));
  HttpResult get = httpsDownload("https://localhost/small", dest.string());
  // The same error 60 as for the POST, but a download's message carries only the number, without
  // the explanation.
  EXPECT_EQ(get.text, "No connection to localhost (error 60)");
  EXPECT_EQ(httpsTextOf(dest), "kept");
}

TEST_F(HttpsTest, TheProxyComesFromTheEnvironment) {
  // Nothing is expected to listen on port 1, so error 7 shows that the request went to the proxy
  // and not straight to the server.
  test::ScopedEnv proxy("https_proxy", "http://127.0.0.1:1");
  HttpResult viaProxy = httpsPost("https://localhost/echo", "{}", "application/json", 5000, {});
  EXPECT_EQ(viaProxy.text,
            "No connection to localhost: the connection could not be made (error 7)");
  // https_proxy is still set here. The second call sees the new variable, so the environment is
  // read again after the first one.
  test::ScopedEnv bypass("no_proxy", "localhost");
  HttpResult direct = httpsPost("https://localhost/echo", "{}", "application/json", 5000, {});
  EXPECT_TRUE(direct.ok) << direct.text;
}

TEST_F(HttpsTest, CallsOnSeveralThreadsShareNothing) {
  // Sized before the threads start and not resized later, so each thread can write its own element
  // without a lock.
  std::vector<HttpResult> posts(4), gets(4);
  std::vector<std::thread> workers;
  // i is captured by value because the loop changes it while the workers run. It is also the body
  // sent, so an answer that reached the wrong thread would show.
  for (std::size_t i = 0; i < posts.size(); ++i)
    workers.emplace_back([&, i] {
      posts[i] = httpsPost("https://localhost/echo", std::to_string(i), "text/plain", 10000, {});
      gets[i] = httpsDownload("https://localhost/small",
                              (folder / ("small" + std::to_string(i))).string());
    });
  for (std::thread& t : workers) t.join();
  for (std::size_t i = 0; i < posts.size(); ++i) {
    EXPECT_EQ(nlohmann::json::parse(posts[i].text)["body"], std::to_string(i));
    EXPECT_TRUE(gets[i].ok) << gets[i].text;
    EXPECT_EQ(httpsTextOf(folder / ("small" + std::to_string(i))), "small body");
  }
}

TEST_F(HttpsTest, WithoutLibcurl) {
  HttpsTestOptions missing;
  missing.library = "libcurl-missing.so.4";
  use(missing);
  EXPECT_FALSE(httpsAvailable());
  const char* text = "HTTPS is not available (libcurl could not be loaded)";
  EXPECT_EQ(httpsPost("https://localhost/echo", "{}", "application/json", 0, {}).text, text);
  EXPECT_EQ(httpsDownload("https://localhost/small", (folder / "x").string()).text, text);
  // A failed load is not final: with the default options back, the library is found again.
  use({});
  EXPECT_TRUE(httpsAvailable());
}

}  // namespace
}  // namespace torlen
