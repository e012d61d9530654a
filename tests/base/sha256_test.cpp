// Oracles: the example vectors of FIPS 180-4 (NIST's examples and the standard's test
// strings), Python's hashlib on seeded inputs.
#include "base/sha256.h"

#include <gtest/gtest.h>

#include <string>

#include "support/byte_fixtures.h"
#include "support/test_support.h"

namespace torlen {
namespace {

TEST(Sha256, TheStandardsExampleVectors) {
  struct Case {
    std::string text;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
       "lmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sha256Hex(c.text), c.digest) << c.text.size() << " bytes";
    // The same digest fed in uneven pieces that straddle the 64-byte blocks.
    Sha256 pieces;
    for (std::size_t at = 0, step = 1; at < c.text.size(); at += step, step = step * 3 % 97 + 1)
      pieces.update(std::string_view(c.text).substr(at, step));
    EXPECT_EQ(digestHex(pieces.finish()), c.digest) << c.text.size() << " bytes in pieces";
  }
}

TEST(Sha256, AgreesWithHashlibOnEverySizeFromNoBytesToAThousand) {
  // Input s is s seeded bytes; all of them stand one after another in one file.
  test::TempDir dir;
  Bytes all;
  std::string expected;
  for (unsigned size = 0; size <= 1000; ++size) {
    const Bytes data = test::randomBytes(size, size + 1);
    all.insert(all.end(), data.begin(), data.end());
    expected += digestHex(sha256(data)) + "\n";
  }
  test::writeFile(dir / "inputs", all);
  const std::string theirs =
      test::runOrFail(std::string(test::kSystemPython) +
                      " -c 'import hashlib, sys\n"
                      "data = open(sys.argv[1], \"rb\").read()\n"
                      "at = 0\n"
                      "for size in range(1001):\n"
                      "  print(hashlib.sha256(data[at:at + size]).hexdigest())\n"
                      "  at += size' " +
                      test::shellQuote((dir / "inputs").string()));
  EXPECT_EQ(theirs, expected);
}

}  // namespace
}  // namespace torlen
