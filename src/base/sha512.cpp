#include "base/sha512.h"

#include <bit>
#include <cstring>

namespace torlen {
namespace {

// FIPS 180-4, 4.2.3: the first 64 bits of the fractional parts of the cube roots of the first
// 80 primes.
constexpr std::uint64_t kSha512Rounds[80] = {
    0x428a2f98d728ae22ULL, 0x7137449123ef65cdULL, 0xb5c0fbcfec4d3b2fULL, 0xe9b5dba58189dbbcULL,
    0x3956c25bf348b538ULL, 0x59f111f1b605d019ULL, 0x923f82a4af194f9bULL, 0xab1c5ed5da6d8118ULL,
    0xd807aa98a3030242ULL, 0x12835b0145706fbeULL, 0x243185be4ee4b28cULL, 0x550c7dc3d5ffb4e2ULL,
    0x72be5d74f27b896fULL, 0x80deb1fe3b1696b1ULL, 0x9bdc06a725c71235ULL, 0xc19bf174cf692694ULL,
    0xe49b69c19ef14ad2ULL, 0xefbe4786384f25e3ULL, 0x0fc19dc68b8cd5b5ULL, 0x240ca1cc77ac9c65ULL,
    0x2de92c6f592b0275ULL, 0x4a7484aa6ea6e483ULL, 0x5cb0a9dcbd41fbd4ULL, 0x76f988da831153b5ULL,
    0x983e5152ee66dfabULL, 0xa831c66d2db43210ULL, 0xb00327c898fb213fULL, 0xbf597fc7beef0ee4ULL,
    0xc6e00bf33da88fc2ULL, 0xd5a79147930aa725ULL, 0x06ca6351e003826fULL, 0x142929670a0e6e70ULL,
    0x27b70a8546d22ffcULL, 0x2e1b21385c26c926ULL, 0x4d2c6dfc5ac42aedULL, 0x53380d139d95b3dfULL,
    0x650a73548baf63deULL, 0x766a0abb3c77b2a8ULL, 0x81c2c92e47edaee6ULL, 0x92722c851482353bULL,
    0xa2bfe8a14cf10364ULL, 0xa81a664bbc423001ULL, 0xc24b8b70d0f89791ULL, 0xc76c51a30654be30ULL,
    0xd192e819d6ef5218ULL, 0xd69906245565a910ULL, 0xf40e35855771202aULL, 0x106aa07032bbd1b8ULL,
    0x19a4c116b8d2d0c8ULL, 0x1e376c085141ab53ULL, 0x2748774cdf8eeb99ULL, 0x34b0bcb5e19b48a8ULL,
    0x391c0cb3c5c95a63ULL, 0x4ed8aa4ae3418acbULL, 0x5b9cca4f7763e373ULL, 0x682e6ff3d6b2b8a3ULL,
    0x748f82ee5defb2fcULL, 0x78a5636f43172f60ULL, 0x84c87814a1f0ab72ULL, 0x8cc702081a6439ecULL,
    0x90befffa23631e28ULL, 0xa4506cebde82bde9ULL, 0xbef9a3f7b2c67915ULL, 0xc67178f2e372532bULL,
    0xca273eceea26619cULL, 0xd186b8c721c0c207ULL, 0xeada7dd6cde0eb1eULL, 0xf57d4f7fee6ed178ULL,
    0x06f067aa72176fbaULL, 0x0a637dc5a2c898a6ULL, 0x113f9804bef90daeULL, 0x1b710b35131c471bULL,
    0x28db77f523047d84ULL, 0x32caab7b40c72493ULL, 0x3c9ebe0a15c9bebcULL, 0x431d67c49c100d4cULL,
    0x4cc5d4becb3e42b6ULL, 0x597f299cfc657e2aULL, 0x5fcb6fab3ad6faecULL, 0x6c44198c4a475817ULL,
};

// 5.3.5: the first 64 bits of the fractional parts of the square roots of the first 8 primes.
constexpr std::uint64_t kSha512Start[8] = {
    0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL, 0xa54ff53a5f1d36f1ULL,
    0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL, 0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL};

constexpr std::uint64_t rotr64(std::uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

std::uint64_t loadBe64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return std::endian::native == std::endian::little ? __builtin_bswap64(v) : v;
}

// One round (FIPS 180-4, 6.4.2 step 3) with the working variables passed in their order for this
// round: it adds T1 to d (the next round's e) and leaves T1 + T2 in h (the next round's a), so
// eight calls with the names shifted by one make a whole turn and no variable is ever copied.
// Ch and Maj are written in forms of three operations that give the same bits.
[[gnu::always_inline]] inline void round512(std::uint64_t a, std::uint64_t b, std::uint64_t c,
                                            std::uint64_t& d, std::uint64_t e, std::uint64_t f,
                                            std::uint64_t g, std::uint64_t& h, std::uint64_t kw) {
  const std::uint64_t t1 =
      h + (rotr64(e, 14) ^ rotr64(e, 18) ^ rotr64(e, 41)) + (g ^ (e & (f ^ g))) + kw;
  d += t1;
  h = t1 + (rotr64(a, 28) ^ rotr64(a, 34) ^ rotr64(a, 39)) + ((a & b) | (c & (a | b)));
}

void compress512(std::uint64_t* state, const std::uint8_t* block) {
  // The message schedule lives in a ring of 16 words: W[t] replaces W[t - 16] in place, and
  // every word it reads (W[t - 2], W[t - 7], W[t - 15]) is still in the ring.
  std::uint64_t w[16];
  for (int i = 0; i < 16; ++i) w[i] = loadBe64(block + 8 * i);
  std::uint64_t a = state[0], b = state[1], c = state[2], d = state[3];
  std::uint64_t e = state[4], f = state[5], g = state[6], h = state[7];
  const auto eightRounds = [&](int t) {
    round512(a, b, c, d, e, f, g, h, kSha512Rounds[t] + w[t & 15]);
    round512(h, a, b, c, d, e, f, g, kSha512Rounds[t + 1] + w[(t + 1) & 15]);
    round512(g, h, a, b, c, d, e, f, kSha512Rounds[t + 2] + w[(t + 2) & 15]);
    round512(f, g, h, a, b, c, d, e, kSha512Rounds[t + 3] + w[(t + 3) & 15]);
    round512(e, f, g, h, a, b, c, d, kSha512Rounds[t + 4] + w[(t + 4) & 15]);
    round512(d, e, f, g, h, a, b, c, kSha512Rounds[t + 5] + w[(t + 5) & 15]);
    round512(c, d, e, f, g, h, a, b, kSha512Rounds[t + 6] + w[(t + 6) & 15]);
    round512(b, c, d, e, f, g, h, a, kSha512Rounds[t + 7] + w[(t + 7) & 15]);
  };
  eightRounds(0);
  eightRounds(8);
#pragma GCC unroll 4
  for (int t = 16; t < 80; t += 16) {
    for (int i = 0; i < 16; ++i) {
      const std::uint64_t w15 = w[(i + 1) & 15], w2 = w[(i + 14) & 15];
      w[i] += (rotr64(w2, 19) ^ rotr64(w2, 61) ^ (w2 >> 6)) + w[(i + 9) & 15] +
              (rotr64(w15, 1) ^ rotr64(w15, 8) ^ (w15 >> 7));
    }
    eightRounds(t);
    eightRounds(t + 8);
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

}  // namespace

Sha512Digest sha512(std::span<const std::uint8_t> data) {
  std::uint64_t state[8];
  std::memcpy(state, kSha512Start, sizeof state);
  const std::size_t whole = data.size() / 128 * 128;
  for (std::size_t at = 0; at < whole; at += 128) compress512(state, data.data() + at);
  // The tail, the 1 bit, zeros and the length in bits in the last 16 bytes of one or two
  // blocks; inputs held in memory never reach 2^64 bits, so the upper half stays zero.
  std::uint8_t last[256] = {};
  const std::size_t tail = data.size() - whole;
  if (tail > 0) std::memcpy(last, data.data() + whole, tail);
  last[tail] = 0x80;
  const std::size_t blocks = tail <= 111 ? 1 : 2;
  const std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
  for (int i = 0; i < 8; ++i)
    last[blocks * 128 - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
  for (std::size_t b = 0; b < blocks; ++b) compress512(state, last + 128 * b);
  Sha512Digest out;
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j)
      out[8 * i + j] = static_cast<std::uint8_t>(state[i] >> (56 - 8 * j));
  return out;
}

Sha512Digest sha512(std::string_view text) {
  return sha512(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string sha512Hex(std::string_view text) { return digestHex(sha512(text)); }
std::string sha512Hex(std::span<const std::uint8_t> data) { return digestHex(sha512(data)); }

}  // namespace torlen
