// Oracles: the example vectors of FIPS 180-4, Python's hashlib on seeded inputs of every
// tail length, coreutils' sha256sum and sha512sum of a generated file.
#include "base/sha512.h"

#include <gtest/gtest.h>

#include <string>

#include "support/byte_fixtures.h"
#include "support/test_support.h"

namespace torlen {
namespace {

TEST(Sha512, TheStandardsExampleVectors) {
  struct Case {
    std::string text;
    const char* digest;
  };
  const Case cases[] = {
      {"",
       "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d28"
       "77eec2f63b931bd47417a81a538327af927da3e"},
      {"abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a"
       "3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
       "lmnopqrsmnopqrstnopqrstu",
       "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec"
       "4b5433ac7d329eeb6dd26545e96e55b874be909"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sha512Hex(c.text), c.digest) << c.text.size() << " bytes";
    const Bytes bytes(c.text.begin(), c.text.end());
    EXPECT_EQ(sha512Hex(std::span<const std::uint8_t>(bytes)), c.digest);
    EXPECT_EQ(digestHex(sha512(c.text)), c.digest);
  }
}

TEST(Sha512, BothDigestsAgreeWithHashlibOnEveryTailLength) {
  // Input s is s seeded bytes; all of them stand one after another in one file. Sizes up to
  // 1200 cover every tail of both block sizes, with 55, 56, 111, 112 and 128 among them.
  test::TempDir dir;
  Bytes all;
  std::string expected;
  for (unsigned size = 0; size <= 1200; ++size) {
    const Bytes data = test::randomBytes(size, size + 7);
    all.insert(all.end(), data.begin(), data.end());
    expected += sha256Hex(std::span<const std::uint8_t>(data)) + " " +
                sha512Hex(std::span<const std::uint8_t>(data)) + "\n";
  }
  test::writeFile(dir / "inputs", all);
  const std::string theirs = test::runOrFail(
      std::string(test::kSystemPython) +
      " -c 'import hashlib, sys\n"
      "data = open(sys.argv[1], \"rb\").read()\n"
      "at = 0\n"
      "for size in range(1201):\n"
      "  part = data[at:at + size]\n"
      "  print(hashlib.sha256(part).hexdigest(), hashlib.sha512(part).hexdigest())\n"
      "  at += size' " +
      test::shellQuote((dir / "inputs").string()));
  EXPECT_EQ(theirs, expected);
}

TEST(Sha512, AgreesWithCoreutilsOnALargeFile) {
  test::TempDir dir;
  const Bytes data = test::randomBytes(8 << 20, 99);
  const std::string path = (dir / "large").string();
  test::writeFile(dir / "large", data);
  const std::span<const std::uint8_t> bytes(data);
  EXPECT_EQ(test::runOrFail("sha512sum " + test::shellQuote(path)),
            sha512Hex(bytes) + "  " + path + "\n");
  EXPECT_EQ(test::runOrFail("sha256sum " + test::shellQuote(path)),
            sha256Hex(bytes) + "  " + path + "\n");
}

}  // namespace
}  // namespace torlen
