// Oracles: manifests signed by libsodium through python3-nacl, the signature carried as
// Python's base64.encodebytes output, SHA-256 of the download by Python's hashlib.
#include "service/update/manifest.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "base/base64.h"
#include "base/json_value.h"
#include "state/settings/settings.h"
#include "support/test_support.h"

namespace torlen {
namespace {

// Reads two hex digits per byte, so "a1b2" gives the bytes 0xa1 and 0xb2. The bound i + 1 < size
// drops an odd last digit, and std::stoi throws when a pair does not start with a hex digit. Here
// it decodes the public key that the Python script prints.
Bytes bytesOfHex(std::string_view hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

// The copy has no length check, so the caller must not pass more bytes than the key array holds.
// Fewer bytes would leave zeros at the end, because the key starts zeroed.
Ed25519PublicKey keyOf(const Bytes& bytes) {
  Ed25519PublicKey key{};
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return key;
}

TEST(UpdateAnswer, ForeignAnswersErrorsAndTheBase) {
  // The expected text is built from siteHostName(), so the test follows whatever host name the
  // build uses.
  const std::string foreign =
      "The answer that came back was not from " + std::string(siteHostName()) +
      "'s update service. A firewall or proxy on this network may be stopping Torlen from "
      "reaching it: try again on another network, or download the newest version from https://" +
      std::string(siteHostName()) + "/download.";
  struct Case {
    const char* body;
    bool ok;
    std::string error;
    const char* base;
  };
  // An array, a web page and cut-off JSON all count as foreign. A non-empty error text is passed
  // on and leaves the base empty, even though that answer carries one. An empty error or one that
  // is not a string counts as no error, and the slashes at the end of the base are trimmed.
  const Case cases[] = {
      {"[1, 2]", false, foreign, ""},
      {"<html><body>Sign in to the network</body></html>", false, foreign, ""},
      {"{\"version\": \"1.2", false, foreign, ""},
      {"{\"error\": \"Try later.\", \"base\": \"https://a\"}", false, "Try later.", ""},
      {"{\"error\": \"\", \"base\": \"https://a/b///\"}", true, "", "https://a/b"},
      {"{\"error\": 5, \"base\": \"https://a/b\"}", true, "", "https://a/b"},
      {"{}", true, "", ""},
  };
  for (const Case& c : cases) {
    const UpdateAnswer a = parseUpdateAnswer(c.body);
    EXPECT_EQ(a.ok, c.ok) << c.body;
    EXPECT_EQ(a.error, c.error) << c.body;
    EXPECT_EQ(a.release.base, c.base) << c.body;
  }
  // Only the slashes at the end are trimmed: "//dl/x///" becomes "//dl/x" with its leading pair
  // kept, and fileUrl then puts a single slash before the name.
  UpdateRelease release = parseUpdateAnswer("{\"base\": \"//dl/x///\"}").release;
  UpdateFile file;
  file.file = "setup.msi";
  EXPECT_EQ(fileUrl(release, file), "//dl/x/setup.msi");
}

TEST(UpdateAnswer, SignedManifestsVerifyInBothLineEndings) {
  // One key signs a manifest with LF line ends, and another with CRLF ones, the signatures as
  // Python's base64.encodebytes writes them (with line breaks).
  const std::string out = test::runOrFail(
      std::string(test::kSystemPython) +
      " -c 'import base64, json, nacl.signing\n"
      "key = nacl.signing.SigningKey(bytes(range(32)))\n"
      "manifest = \"{\\n  \\\"version\\\": \\\"1.2.0\\\",\\n  \\\"files\\\": []\\n}\\n\"\n"
      "for text in (manifest, manifest.replace(\"\\n\", \"\\r\\n\")):\n"
      "  signature = base64.encodebytes(key.sign(text.encode()).signature).decode()\n"
      "  print(json.dumps({\"version\": \"1.2.0\", \"manifest\": text, \"signature\": "
      "signature}))\n"
      "print(bytes(key.verify_key).hex())'");
  // The script prints three lines: two answers and the key in hex. json.dumps escapes the line
  // breaks inside the manifest and the signature, so one getline takes in a whole answer, even the
  // CRLF one.
  std::istringstream lines(out);
  std::string lfAnswer, crlfAnswer, keyHex;
  std::getline(lines, lfAnswer);
  std::getline(lines, crlfAnswer);
  std::getline(lines, keyHex);
  // The first key signed nothing. Verification therefore has to go on past a key that does not
  // match and succeed with the second one.
  const std::vector<Ed25519PublicKey> keys = {keyOf(Bytes(32, 7)), keyOf(bytesOfHex(keyHex))};
  const UpdateRelease lf = parseUpdateAnswer(lfAnswer).release;
  const UpdateRelease crlf = parseUpdateAnswer(crlfAnswer).release;
  // A signature of 64 bytes is 88 base64 characters, which encodebytes breaks after the 76th and
  // ends with another line break. The full 64 bytes here show that the decoder accepts those
  // breaks.
  ASSERT_EQ(lf.signature.size(), 64u);
  ASSERT_EQ(crlf.signature.size(), 64u);
  EXPECT_EQ(parseManifest(lf.manifest).version, "1.2.0");
  // The LF text verifies as sent; its CRLF signature through the alternative form.
  EXPECT_TRUE(verifyManifest(lf.manifest, lf.signature, keys));
  EXPECT_TRUE(verifyManifest(lf.manifest, crlf.signature, keys));
  EXPECT_TRUE(verifyManifest(crlf.manifest, crlf.signature, keys));
  // A text already holding CR is tried only as sent.
  EXPECT_FALSE(verifyManifest(crlf.manifest, lf.signature, keys));
  // The same text and signature fail when the signing key is absent from the list, when the list
  // is empty, and when one space is added to the text.
  EXPECT_FALSE(verifyManifest(lf.manifest, lf.signature, {keys[0]}));
  EXPECT_FALSE(verifyManifest(lf.manifest, lf.signature, {}));
  EXPECT_FALSE(verifyManifest(lf.manifest + " ", lf.signature, keys));
  // A signature that is not base64 reads as empty and is refused before any key.
  const UpdateRelease bad =
      parseUpdateAnswer("{\"manifest\": \"{}\", \"signature\": \"not*base64\"}").release;
  EXPECT_TRUE(bad.signature.empty());
  EXPECT_FALSE(verifyManifest(bad.manifest, bad.signature, keys));
}

TEST(UpdateManifest, DropsUnsafeNamesAndReadsFieldsTolerantly) {
  // The digest is given in upper case so that the lower-case value expected below shows that
  // parsing converts it.
  const std::string hash(64, 'A');
  // The first four names hold a parent folder, a backslash, a leading dot, or nothing at all, and
  // the fifth entry is not an object. These are dropped, so the four left take the indices 0 to 3
  // in their listed order. In this raw string the two backslashes are one JSON escape, so the name
  // read is a\b.msi.
  const std::string text =
      R"({"version": "1.2.0", "files": [
        {"file": "../setup.msi", "os": "windows", "arch": "x64", "kind": "msi"},
        {"file": "a\\b.msi", "os": "windows", "arch": "x64", "kind": "msi"},
        {"file": ".hidden", "os": "windows", "arch": "x64", "kind": "msi"},
        {"file": "", "os": "windows", "arch": "x64", "kind": "msi"},
        7,
        {"file": "setup.msi", "os": "windows", "arch": "Universal", "kind": "msi", "size": 1.5},
        {"file": "setup2.msi", "os": "windows", "arch": "x64", "kind": "MSI", "size": "3"},
        {"file": "setup3.msi", "os": "windows", "arch": "universal", "kind": "msi", "size": 12,
         "sha256": ")" +
      hash + R"("},
        {"file": "setup4.msi", "os": "windows", "arch": "x64", "kind": "msi"}]})";
  const UpdateManifest m = parseManifest(text);
  EXPECT_EQ(m.version, "1.2.0");
  std::vector<std::string> names;
  for (const UpdateFile& f : m.files) names.push_back(f.file);
  EXPECT_EQ(names,
            (std::vector<std::string>{"setup.msi", "setup2.msi", "setup3.msi", "setup4.msi"}));
  // A fractional size and a size given as text both read as 0, and the entry itself stays in the
  // list.
  EXPECT_EQ(m.files[0].size, 0);
  EXPECT_EQ(m.files[1].size, 0);
  EXPECT_EQ(m.files[2].size, 12);
  EXPECT_EQ(m.files[2].sha256, std::string(64, 'a'));
  // "universal" fits, "Universal" and "MSI" do not, and the first fitting entry wins.
  EXPECT_EQ(findUpdateFile(m.files, "windows", "x64", "msi"), 2);
  // For arm64 the universal entry is the sole fit, as setup4.msi is for x64. For x64 both fit, and
  // index 2 comes before index 3.
  EXPECT_EQ(findUpdateFile(m.files, "windows", "arm64", "msi"), 2);
  EXPECT_EQ(findUpdateFile(m.files, "linux", "x64", "msi"), -1);
  // Neither a JSON value of the wrong type nor text that is not JSON throws: both give a manifest
  // with empty fields.
  EXPECT_TRUE(parseManifest("[]").files.empty());
  EXPECT_TRUE(parseManifest("not json").version.empty());
}

TEST(UpdateManifest, ChecksDownloadsBySizeThenDigest) {
  const Bytes data = {'t', 'o', 'r', 'l', 'e', 'n'};
  test::TempDir dir;
  test::writeFile(dir / "download", data);
  // The digest is made in upper case and still has to match after parsing. The end="" keeps a line
  // break out of the output, since a raw line break inside a JSON string would make the manifest
  // unreadable.
  std::string digest = test::runOrFail(
      std::string(test::kSystemPython) +
      " -c 'import hashlib, sys; print(hashlib.sha256(open(sys.argv[1], \"rb\").read())"
      ".hexdigest().upper(), end=\"\")' " +
      test::shellQuote((dir / "download").string()));
  const std::string manifest =
      R"({"files": [{"file": "t.tar.gz", "os": "linux", "arch": "x64", "kind": "tar", "size": 6,)"
      R"( "sha256": ")" +
      digest + R"("}]})";
  UpdateFile file = parseManifest(manifest).files.at(0);
  EXPECT_TRUE(checkDownload(data, file));
  // Five bytes against a listed size of 6.
  EXPECT_FALSE(checkDownload(Bytes(data.begin(), data.end() - 1), file));
  Bytes changed = data;
  // The changed data keeps its length of 6, so the size check passes and the digest alone has to
  // refuse it.
  changed[0] = 'T';
  EXPECT_FALSE(checkDownload(changed, file));
  UpdateFile short63 = file;
  // The remaining 63 digits are all correct, yet a digest that is not complete never matches.
  short63.sha256.pop_back();
  EXPECT_FALSE(checkDownload(data, short63));
  // A size read as 0 only lets an empty download match its digest.
  UpdateFile empty;
  empty.sha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  EXPECT_TRUE(checkDownload(Bytes{}, empty));
  EXPECT_FALSE(checkDownload(data, empty));
}

TEST(UpdateSettings, KeysAndAddressComeFromTheSettingsWithTheBuildsAsDefaults) {
  Settings settings;
  initSettings(settings);
  EXPECT_EQ(serviceBaseUrl(settings), defaultServiceBaseUrl());
  // A build without a key of its own yields an empty list, not a list holding one blank key.
  EXPECT_EQ(trustedUpdateKeys(settings).size(), defaultUpdateKey().empty() ? 0u : 1u);
  const Bytes key(32, 9);
  // Of the four entries only the first is a key. The 31-byte value is one byte short, the next is
  // not base64, and the last is not a string. Each is skipped without spoiling the good one.
  nlohmann::ordered_json kept = {
      {"serviceBaseUrl", "https://updates.example.org/torlen"},
      {"updateKeys", {encodeBase64(key), encodeBase64(Bytes(31, 1)), "not base64!", 5}}};
  settings.otherKeys.set(kept);
  EXPECT_EQ(serviceBaseUrl(settings), "https://updates.example.org/torlen");
  const std::vector<Ed25519PublicKey> keys = trustedUpdateKeys(settings);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0], keyOf(key));
  // These are refused for plain http, a trailing slash, a user name in the address, and a missing
  // scheme. Each time the build's default address is used, not the good address set before.
  for (const char* bad : {"http://updates.example.org", "https://updates.example.org/",
                          "https://user@updates.example.org", "updates.example.org"}) {
    kept["serviceBaseUrl"] = bad;
    settings.otherKeys.set(kept);
    EXPECT_EQ(serviceBaseUrl(settings), defaultServiceBaseUrl()) << bad;
  }
  // A list that is present but empty means that no key is trusted. It does not bring back the
  // build's default key, unlike settings that have no list.
  kept["updateKeys"] = nlohmann::ordered_json::array();
  settings.otherKeys.set(kept);
  EXPECT_TRUE(trustedUpdateKeys(settings).empty());
  // No settings archive carries either of them.
  for (int kind = 0; kind < kSettingsSectionCount; ++kind) {
    // The cast relies on the section kinds being numbered from 0 up to kSettingsSectionCount
    // without gaps.
    for (std::string_view key : sectionSettingKeys(static_cast<SettingsSectionKind>(kind))) {
      EXPECT_NE(key, "serviceBaseUrl");
      EXPECT_NE(key, "updateKeys");
    }
  }
}

}  // namespace
}  // namespace torlen
