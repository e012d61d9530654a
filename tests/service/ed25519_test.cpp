// Oracles: the test vectors of RFC 8032 section 7.1, signatures made by libsodium through
// python3-nacl, and OpenSSL's own verifier (openssl pkeyutl) on malformed cases.
#include "service/update/ed25519.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "base/bytes.h"
#include "support/test_support.h"

namespace torlen {
namespace {

// Checks ed25519Verify with signatures known to be good and with damaged or malformed ones that
// must be refused. Hex text becomes bytes through fromHex, the verify wrapper gives the verdict,
// and flipped makes damaged copies so that the originals stay usable for the next check. Two of
// the tests take their input or their expected verdict from other programs, Python with nacl and
// the openssl command, so both must be installed where the tests run.
Bytes fromHex(std::string_view hex) {
  Bytes out;
  // Only whole pairs are read: "72" gives one byte, an empty string gives none, and a last odd
  // digit would be dropped.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

// All three arguments have one type, so a swapped call would still compile. The order here is
// message, signature, key, while the vectors and the Python lines put the key first.
bool verify(const Bytes& message, const Bytes& signature, const Bytes& key) {
  return ed25519Verify(message, signature, key);
}

// Works on its own copy, so the caller's bytes stay as they were. Bit 0 is the lowest bit of byte
// 0; bit 13 is mask 0x20 in byte 1. The bit must be below 8 times the size, as nothing checks it
// here.
Bytes flipped(Bytes bytes, std::size_t bit) {
  bytes[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
  return bytes;
}

TEST(Ed25519, TheRfcVectorsVerifyAndFailAfterAnyOneBitFlipped) {
  struct Vector {
    const char* key;
    const char* message;
    const char* signature;
  };
  const Vector vectors[] = {
      {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701c"
       "f9b46bd25bf5f0595bbe24655141438e7a100b"},
      {"3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0"
       "f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
      {"fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
       "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f76098"
       "4dc6594a7c15e9716ed28dc027beceea1ec40a"},
  };
  initEd25519();
  for (const Vector& v : vectors) {
    const Bytes key = fromHex(v.key), message = fromHex(v.message), sig = fromHex(v.signature);
    // Stops at a vector that fails unaltered, since refusing its damaged copies would then prove
    // nothing.
    ASSERT_TRUE(verify(message, sig, key)) << v.key;
    for (std::size_t bit = 0; bit < key.size() * 8; ++bit)
      EXPECT_FALSE(verify(message, sig, flipped(key, bit))) << "key bit " << bit;
    // An empty message has no bits, so the first vector skips this loop; its key and signature are
    // still tried in full, 256 and 512 bits.
    for (std::size_t bit = 0; bit < message.size() * 8; ++bit)
      EXPECT_FALSE(verify(flipped(message, bit), sig, key)) << "message bit " << bit;
    for (std::size_t bit = 0; bit < sig.size() * 8; ++bit)
      EXPECT_FALSE(verify(message, flipped(sig, bit), key)) << "signature bit " << bit;
  }
}

TEST(Ed25519, SignaturesMadeByLibsodiumVerify) {
  // Seeded messages of 0 to 2000 bytes under 50 keys; each line: key, signature, message.
  const std::string lines = test::runOrFail(
      std::string(test::kSystemPython) +
      " -c 'import random, nacl.signing\n"
      "rng = random.Random(5)\n"
      "keys = [nacl.signing.SigningKey(rng.randbytes(32)) for _ in range(50)]\n"
      "for i in range(1000):\n"
      "  key = keys[i % 50]\n"
      "  message = rng.randbytes(rng.randint(0, 2000))\n"
      "  signature = key.sign(message).signature\n"
      "  print(bytes(key.verify_key).hex(), signature.hex(), message.hex() or \"-\")'");
  std::istringstream in(lines);
  std::string keyHex, sigHex, messageHex;
  int count = 0;
  while (in >> keyHex >> sigHex >> messageHex) {
    const Bytes key = fromHex(keyHex), sig = fromHex(sigHex);
    // The script prints "-" for an empty message because >> skips white space: an empty field
    // would make the next line's key pass for the message and shift all that follows.
    const Bytes message = messageHex == "-" ? Bytes{} : fromHex(messageHex);
    EXPECT_TRUE(verify(message, sig, key)) << "line " << count;
    // One sampled bit of each part, moving through the bytes from line to line.
    if (count % 8 == 0) {
      // count is a multiple of 8 here, so the bit number is too, and the lowest bit of a byte is
      // flipped: count 40 gives 520 % 512 = 8, which is byte 1. As 13 is odd, 64 sampled lines
      // reach all 64 bytes.
      EXPECT_FALSE(verify(message, flipped(sig, (count * 13) % 512), key)) << "line " << count;
      EXPECT_FALSE(verify(message, sig, flipped(key, (count * 7) % 256))) << "line " << count;
      // Without this check an empty message would make the modulus below zero.
      if (!message.empty()) {
        EXPECT_FALSE(verify(flipped(message, count % (message.size() * 8)), sig, key))
            << "line " << count;
      }
    }
    ++count;
  }
  // The loop ends at the first incomplete line, so a script that printed too little would pass
  // unnoticed without this count.
  EXPECT_EQ(count, 1000);
}

// OpenSSL's verdict on a raw key, message and signature (a key it cannot load is refused).
bool opensslVerifies(const test::TempDir& dir, const Bytes& message, const Bytes& sig,
                     const Bytes& key) {
  Bytes der = fromHex("302a300506032b6570032100");
  der.insert(der.end(), key.begin(), key.end());
  // The two length bytes follow the real key size, so that a key of 31 or 33 bytes is still
  // wrapped consistently. For 32 bytes der holds 44, giving 42 here and 33 in byte 10, the values
  // the prefix already has.
  der[1] = static_cast<std::uint8_t>(der.size() - 2);
  der[10] = static_cast<std::uint8_t>(key.size() + 1);
  // The names are fixed and each call writes all three files again, so one folder serves every
  // case.
  test::writeFile(dir / "key.der", der);
  test::writeFile(dir / "message", message);
  test::writeFile(dir / "signature", sig);
  const std::string d = test::shellQuote(dir.path().string());
  const test::CommandResult r = test::runCommand(
      "cd " + d +
      " && openssl pkeyutl -verify -pubin -inkey key.der -keyform DER -rawin -in message "
      "-sigfile signature >/dev/null 2>&1");
  // Any failure counts as a refusal, even an openssl that cannot run; the valid case, which must
  // give true, guards against that.
  return r.exitCode == 0;
}

TEST(Ed25519, AgreesWithOpensslOnMalformedInputs) {
  const Bytes key = fromHex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
  const Bytes message = fromHex("72");
  const Bytes sig = fromHex(
      "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f1"
      "1d8c387b2eaeb4302aeeb00d291612bb0c00");
  const Bytes kL = fromHex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
  // Both signatures keep the first half of the valid one and change only S, the second half.
  Bytes withL(sig.begin(), sig.begin() + 32), withLMinus1;
  withL.insert(withL.end(), kL.begin(), kL.end());
  withLMinus1 = withL;
  // S is stored lowest byte first, so this lowers it by exactly one: 0xed becomes 0xec with no
  // borrow.
  withLMinus1[32] -= 1;
  // Lowest byte first this reads 2^255 - 19, which is p itself: a coordinate that should have been
  // reduced to 0. The 0x7f leaves the sign bit clear.
  Bytes yIsP(32, 0xff);
  yIsP[0] = 0xed;
  yIsP[31] = 0x7f;
  // With y = 1 the only x is 0, which has no negative, so the sign bit set in byte 31 makes an
  // encoding that must be refused.
  Bytes oneWithSign(32, 0);
  oneWithSign[0] = 1;
  oneWithSign[31] = 0x80;
  Bytes rIsP = sig;
  std::copy(yIsP.begin(), yIsP.end(), rIsP.begin());
  struct Case {
    const char* what;
    Bytes message, sig, key;
  };
  const Case cases[] = {
      {"valid", message, sig, key},
      {"signature of 63 bytes", message, Bytes(sig.begin(), sig.end() - 1), key},
      {"signature of 65 bytes", message,
       [&] {
         Bytes s = sig;
         s.push_back(0);
         return s;
       }(),
       key},
      {"key of 31 bytes", message, sig, Bytes(key.begin(), key.end() - 1)},
      {"key of 33 bytes", message, sig,
       [&] {
         Bytes k = key;
         k.push_back(0);
         return k;
       }()},
      {"S = L", message, withL, key},
      {"S = L - 1", message, withLMinus1, key},
      {"key y = p", message, sig, yIsP},
      {"R y = p", message, rIsP, key},
      {"key y = 1 with the sign bit", message, sig, oneWithSign},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    const bool ours = verify(c.message, c.sig, c.key);
    EXPECT_EQ(ours, opensslVerifies(dir, c.message, c.sig, c.key)) << c.what;
    // Agreement alone would let both be wrong together, so the verdict is also fixed here. It
    // hangs on the text "valid": renaming that case breaks the check.
    EXPECT_EQ(ours, std::string(c.what) == "valid") << c.what;
  }
}

TEST(Ed25519, SmallOrderPointsAreJudgedByTheEquationWithoutTheCofactor) {
  // The neutral key with R the neutral point and S = 0: [0]B = O + [k]O for every message.
  Bytes neutral(32, 0);
  neutral[0] = 1;
  Bytes sig = neutral;
  // Keeps the 32 bytes of the point as R and appends 32 zero bytes as S.
  sig.resize(64, 0);
  for (const Bytes& message : {Bytes{}, Bytes{1, 2, 3}, Bytes(500, 0x5a)})
    EXPECT_TRUE(verify(message, sig, neutral)) << message.size() << " bytes";
  // S = 1 then needs [1]B = O, which fails.
  sig[32] = 1;
  EXPECT_FALSE(verify(Bytes{}, sig, neutral));
}

}  // namespace
}  // namespace torlen
