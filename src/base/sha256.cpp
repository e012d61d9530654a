#include "base/sha256.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace torlen {
namespace {

// FIPS 180-4, 4.2.2: the first 32 bits of the fractional parts of the cube roots of the first
// 64 primes.
constexpr std::uint32_t kSha256Rounds[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// 5.3.3: the first 32 bits of the fractional parts of the square roots of the first 8 primes.
constexpr std::array<std::uint32_t, 8> kSha256Start = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr std::uint32_t sha256Rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

std::uint32_t sha256LoadBe32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return std::endian::native == std::endian::little ? __builtin_bswap32(v) : v;
}

// One round (FIPS 180-4, 6.2.2 step 3) with the working variables passed in their order for this
// round: it adds T1 to d (the next round's e) and leaves T1 + T2 in h (the next round's a), so
// eight calls with the names shifted by one make a whole turn and no variable is ever copied.
// Ch and Maj are written in forms of three operations that give the same bits.
[[gnu::always_inline]] inline void sha256Round(std::uint32_t a, std::uint32_t b, std::uint32_t c,
                                               std::uint32_t& d, std::uint32_t e, std::uint32_t f,
                                               std::uint32_t g, std::uint32_t& h,
                                               std::uint32_t kw) {
  const std::uint32_t t1 =
      h + (sha256Rotr(e, 6) ^ sha256Rotr(e, 11) ^ sha256Rotr(e, 25)) + (g ^ (e & (f ^ g))) + kw;
  d += t1;
  h = t1 + (sha256Rotr(a, 2) ^ sha256Rotr(a, 13) ^ sha256Rotr(a, 22)) + ((a & b) | (c & (a | b)));
}

}  // namespace

Sha256::Sha256() : state_(kSha256Start) {}

void Sha256::compress(const std::uint8_t* block) {
  // The message schedule lives in a ring of 16 words: W[t] replaces W[t - 16] in place, and
  // every word it reads (W[t - 2], W[t - 7], W[t - 15]) is still in the ring.
  std::uint32_t w[16];
  for (int i = 0; i < 16; ++i) w[i] = sha256LoadBe32(block + 4 * i);
  std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  std::uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
  const auto eightRounds = [&](int t) {
    sha256Round(a, b, c, d, e, f, g, h, kSha256Rounds[t] + w[t & 15]);
    sha256Round(h, a, b, c, d, e, f, g, kSha256Rounds[t + 1] + w[(t + 1) & 15]);
    sha256Round(g, h, a, b, c, d, e, f, kSha256Rounds[t + 2] + w[(t + 2) & 15]);
    sha256Round(f, g, h, a, b, c, d, e, kSha256Rounds[t + 3] + w[(t + 3) & 15]);
    sha256Round(e, f, g, h, a, b, c, d, kSha256Rounds[t + 4] + w[(t + 4) & 15]);
    sha256Round(d, e, f, g, h, a, b, c, kSha256Rounds[t + 5] + w[(t + 5) & 15]);
    sha256Round(c, d, e, f, g, h, a, b, kSha256Rounds[t + 6] + w[(t + 6) & 15]);
    sha256Round(b, c, d, e, f, g, h, a, kSha256Rounds[t + 7] + w[(t + 7) & 15]);
  };
  eightRounds(0);
  eightRounds(8);
#pragma GCC unroll 3
  for (int t = 16; t < 64; t += 16) {
    for (int i = 0; i < 16; ++i) {
      const std::uint32_t w15 = w[(i + 1) & 15], w2 = w[(i + 14) & 15];
      w[i] += (sha256Rotr(w2, 17) ^ sha256Rotr(w2, 19) ^ (w2 >> 10)) + w[(i + 9) & 15] +
              (sha256Rotr(w15, 7) ^ sha256Rotr(w15, 18) ^ (w15 >> 3));
    }
    eightRounds(t);
    eightRounds(t + 8);
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
  state_[5] += f;
  state_[6] += g;
  state_[7] += h;
}

void Sha256::update(std::span<const std::uint8_t> data) {
  const std::uint8_t* p = data.data();
  std::size_t size = data.size();
  length_ += size;
  if (buffered_ > 0) {
    const std::size_t take = std::min(size, buffer_.size() - buffered_);
    std::memcpy(buffer_.data() + buffered_, p, take);
    buffered_ += take;
    p += take;
    size -= take;
    if (buffered_ < buffer_.size()) return;
    compress(buffer_.data());
    buffered_ = 0;
  }
  for (; size >= 64; p += 64, size -= 64) compress(p);
  if (size > 0) std::memcpy(buffer_.data(), p, size);
  buffered_ = size;
}

void Sha256::update(std::string_view text) {
  update(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Sha256Digest Sha256::finish() {
  // 5.1.1: a 1 bit, zeros up to 56 bytes into the last block, the length in bits.
  const std::uint64_t bits = length_ * 8;
  std::uint8_t pad[72] = {0x80};
  const std::size_t zeros = (buffered_ < 56 ? 56 : 120) - buffered_;
  for (int i = 0; i < 8; ++i) pad[zeros + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  update(std::span<const std::uint8_t>(pad, zeros + 8));
  Sha256Digest out;
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j)
      out[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * j));
  return out;
}

Sha256Digest sha256(std::span<const std::uint8_t> data) {
  Sha256 hash;
  hash.update(data);
  return hash.finish();
}

Sha256Digest sha256(std::string_view text) {
  Sha256 hash;
  hash.update(text);
  return hash.finish();
}

std::string digestHex(std::span<const std::uint8_t> digest) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(digest.size() * 2);
  for (std::uint8_t byte : digest) {
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 15];
  }
  return out;
}

std::string sha256Hex(std::string_view text) { return digestHex(sha256(text)); }
std::string sha256Hex(std::span<const std::uint8_t> data) { return digestHex(sha256(data)); }

}  // namespace torlen
