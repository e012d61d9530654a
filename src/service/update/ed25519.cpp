#include "service/update/ed25519.h"

#include <array>
#include <cstring>
#include <vector>

#include "base/sha512.h"

namespace torlen {
namespace {

// A number modulo p = 2^255 - 19 in eight 32-bit limbs, least significant first. Every
// operation takes and gives values below 2^256 (not always below p); `canonical` brings one
// below p before it is compared, tested for parity or encoded.
using Fe = std::array<std::uint32_t, 8>;

constexpr Fe kP = {0xffffffed, 0xffffffff, 0xffffffff, 0xffffffff,
                   0xffffffff, 0xffffffff, 0xffffffff, 0x7fffffff};

Fe feSmall(std::uint32_t v) { return Fe{v, 0, 0, 0, 0, 0, 0, 0}; }

// Adds 38 * carry into the low limb and on up (2^256 = 38 mod p). With the value below 2^256
// and carry below 40, a second carry out can arise only when the value was within 40 * 38 of
// 2^256, and the value left is then below 40 * 38, so the second fold ends it.
void foldCarry(Fe& a, std::uint64_t carry) {
  for (int round = 0; round < 2 && carry != 0; ++round) {
    std::uint64_t t = carry * 38;
    for (int i = 0; i < 8; ++i) {
      t += a[i];
      a[i] = static_cast<std::uint32_t>(t);
      t >>= 32;
    }
    carry = t;
  }
}

// a + b: below 2^257, so the carry out of the top limb is 0 or 1.
Fe feAdd(const Fe& a, const Fe& b) {
  Fe r;
  std::uint64_t t = 0;
  for (int i = 0; i < 8; ++i) {
    t += std::uint64_t{a[i]} + b[i];
    r[i] = static_cast<std::uint32_t>(t);
    t >>= 32;
  }
  foldCarry(r, t);
  return r;
}

// a - b: when it borrows, the limbs hold a - b + 2^256, which is 38 too much modulo p, so 38 is
// taken away; a second borrow leaves at least 2^256 - 38, and no third can follow.
Fe feSub(const Fe& a, const Fe& b) {
  Fe r;
  std::int64_t t = 0;
  for (int i = 0; i < 8; ++i) {
    t += std::int64_t{a[i]} - b[i];
    r[i] = static_cast<std::uint32_t>(t);
    t >>= 32;  // arithmetic: -1 on a borrow
  }
  for (int round = 0; round < 2 && t != 0; ++round) {
    t = -38;
    for (int i = 0; i < 8; ++i) {
      t += r[i];
      r[i] = static_cast<std::uint32_t>(t);
      t >>= 32;
    }
  }
  return r;
}

// a * b: sixteen limbs, each column's sum limb + limb * limb + carry at most 2^64 - 1; the upper
// eight are folded in times 38, each step below 2^38 + 2^32, leaving a carry below 39.
Fe feMul(const Fe& a, const Fe& b) {
  std::uint32_t wide[16] = {};
  for (int i = 0; i < 8; ++i) {
    std::uint64_t carry = 0;
    for (int j = 0; j < 8; ++j) {
      const std::uint64_t t = wide[i + j] + std::uint64_t{a[i]} * b[j] + carry;
      wide[i + j] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    wide[i + 8] = static_cast<std::uint32_t>(carry);
  }
  Fe r;
  std::uint64_t t = 0;
  for (int i = 0; i < 8; ++i) {
    t += wide[i] + std::uint64_t{wide[i + 8]} * 38;
    r[i] = static_cast<std::uint32_t>(t);
    t >>= 32;
  }
  foldCarry(r, t);
  return r;
}

Fe feSquare(const Fe& a) { return feMul(a, a); }

bool lessThan(const Fe& a, const Fe& b) {
  for (int i = 7; i >= 0; --i)
    if (a[i] != b[i]) return a[i] < b[i];
  return false;
}

// Below 2^256 = 2p + 38, so at most two subtractions of p.
Fe canonical(Fe a) {
  while (!lessThan(a, kP)) {
    std::int64_t t = 0;
    for (int i = 0; i < 8; ++i) {
      t += std::int64_t{a[i]} - kP[i];
      a[i] = static_cast<std::uint32_t>(t);
      t >>= 32;
    }
  }
  return a;
}

bool feEqual(const Fe& a, const Fe& b) { return canonical(a) == canonical(b); }
bool feIsOdd(const Fe& a) { return (canonical(a)[0] & 1) != 0; }

// base^exponent, the exponent eight limbs little-endian, square and multiply from the top bit.
Fe fePow(const Fe& base, const Fe& exponent) {
  Fe r = feSmall(1);
  for (int bit = 255; bit >= 0; --bit) {
    r = feSquare(r);
    if ((exponent[bit / 32] >> (bit % 32)) & 1) r = feMul(r, base);
  }
  return r;
}

// p - 2 (inversion), (p - 5) / 8 (the square root in decoding), (p - 1) / 4 (the root of -1).
constexpr Fe kPMinus2 = {0xffffffeb, 0xffffffff, 0xffffffff, 0xffffffff,
                         0xffffffff, 0xffffffff, 0xffffffff, 0x7fffffff};
constexpr Fe kPMinus5Over8 = {0xfffffffd, 0xffffffff, 0xffffffff, 0xffffffff,
                              0xffffffff, 0xffffffff, 0xffffffff, 0x0fffffff};
constexpr Fe kPMinus1Over4 = {0xfffffffb, 0xffffffff, 0xffffffff, 0xffffffff,
                              0xffffffff, 0xffffffff, 0xffffffff, 0x1fffffff};

Fe feInvert(const Fe& a) { return fePow(a, kPMinus2); }

Fe feFromBytes(const std::uint8_t* bytes) {
  Fe r;
  for (int i = 0; i < 8; ++i)
    r[i] = std::uint32_t{bytes[4 * i]} | (std::uint32_t{bytes[4 * i + 1]} << 8) |
           (std::uint32_t{bytes[4 * i + 2]} << 16) | (std::uint32_t{bytes[4 * i + 3]} << 24);
  return r;
}

void feToBytes(const Fe& a, std::uint8_t* bytes) {
  const Fe c = canonical(a);
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j) bytes[4 * i + j] = static_cast<std::uint8_t>(c[i] >> (8 * j));
}

// Extended coordinates: x = X/Z, y = Y/Z, x*y = T/Z.
struct Point {
  Fe x, y, z, t;
};

struct Constants {
  Fe d, d2, sqrtMinus1;
  Point base;
};

const Constants& constants();

Point neutral() { return Point{feSmall(0), feSmall(1), feSmall(1), feSmall(0)}; }

// RFC 8032, 5.1.3, with the curve constants given (the base point's own decoding needs d and
// the root of -1 before the base exists).
bool decodePoint(const std::uint8_t* bytes, const Fe& d, const Fe& sqrtMinus1, Point& out) {
  std::uint8_t low[32];
  std::memcpy(low, bytes, 32);
  const bool sign = (low[31] & 0x80) != 0;
  low[31] &= 0x7f;
  const Fe y = feFromBytes(low);
  if (!lessThan(y, kP)) return false;
  const Fe y2 = feSquare(y);
  const Fe u = feSub(y2, feSmall(1));
  const Fe v = feAdd(feMul(d, y2), feSmall(1));
  const Fe v3 = feMul(feSquare(v), v);
  const Fe v7 = feMul(feSquare(v3), v);
  Fe x = feMul(feMul(u, v3), fePow(feMul(u, v7), kPMinus5Over8));
  const Fe vx2 = feMul(v, feSquare(x));
  if (!feEqual(vx2, u)) {
    if (!feEqual(vx2, feSub(feSmall(0), u))) return false;
    x = feMul(x, sqrtMinus1);
  }
  const Fe xc = canonical(x);
  const bool zero = xc == feSmall(0);
  if (zero && sign) return false;
  if (((xc[0] & 1) != 0) != sign) x = feSub(feSmall(0), xc);
  out = Point{x, y, feSmall(1), feMul(x, y)};
  return true;
}

void encodePoint(const Point& p, std::uint8_t* bytes) {
  const Fe zInverse = feInvert(p.z);
  const Fe x = feMul(p.x, zInverse);
  feToBytes(feMul(p.y, zInverse), bytes);
  if (feIsOdd(x)) bytes[31] |= 0x80;
}

// RFC 8032, 5.1.4.
Point pointAdd(const Point& p, const Point& q) {
  const Fe a = feMul(feSub(p.y, p.x), feSub(q.y, q.x));
  const Fe b = feMul(feAdd(p.y, p.x), feAdd(q.y, q.x));
  const Fe c = feMul(feMul(p.t, constants().d2), q.t);
  const Fe dd = feMul(feAdd(p.z, p.z), q.z);
  const Fe e = feSub(b, a), f = feSub(dd, c), g = feAdd(dd, c), h = feAdd(b, a);
  return Point{feMul(e, f), feMul(g, h), feMul(f, g), feMul(e, h)};
}

Point pointDouble(const Point& p) {
  const Fe a = feSquare(p.x);
  const Fe b = feSquare(p.y);
  const Fe z2 = feSquare(p.z);
  const Fe c = feAdd(z2, z2);
  const Fe h = feAdd(a, b);
  const Fe e = feSub(h, feSquare(feAdd(p.x, p.y)));
  const Fe g = feSub(a, b);
  const Fe f = feAdd(c, g);
  return Point{feMul(e, f), feMul(g, h), feMul(f, g), feMul(e, h)};
}

// Plain double and add over a 32-byte little-endian scalar, from bit 7 of byte 31 down.
Point scalarMul(const std::uint8_t* scalar, const Point& p) {
  Point r = neutral();
  for (int bit = 255; bit >= 0; --bit) {
    r = pointDouble(r);
    if ((scalar[bit / 8] >> (bit % 8)) & 1) r = pointAdd(r, p);
  }
  return r;
}

// The group order L = 2^252 + 27742317777372353535851937790883648493.
constexpr std::array<std::uint32_t, 8> kL = {0x5cf5d3ed, 0x5812631a, 0xa2f79cd6, 0x14def9de,
                                             0x00000000, 0x00000000, 0x00000000, 0x10000000};

// The 512-bit little-endian digest modulo L by bitwise long division; the remainder stays
// below L < 2^253, so doubling it and adding a bit fits eight limbs.
void reduceModL(const std::uint8_t* digest, std::uint8_t* out) {
  Fe r = feSmall(0);
  for (int bit = 511; bit >= 0; --bit) {
    std::uint32_t carry = (digest[bit / 8] >> (bit % 8)) & 1;
    for (int i = 0; i < 8; ++i) {
      const std::uint32_t top = r[i] >> 31;
      r[i] = (r[i] << 1) | carry;
      carry = top;
    }
    if (!lessThan(r, kL)) {
      std::int64_t t = 0;
      for (int i = 0; i < 8; ++i) {
        t += std::int64_t{r[i]} - kL[i];
        r[i] = static_cast<std::uint32_t>(t);
        t >>= 32;
      }
    }
  }
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<std::uint8_t>(r[i] >> (8 * j));
}

const Constants& constants() {
  static const Constants kConstants = [] {
    Constants c;
    c.d = feMul(feSub(feSmall(0), feSmall(121665)), feInvert(feSmall(121666)));
    c.d2 = feAdd(c.d, c.d);
    c.sqrtMinus1 = fePow(feSmall(2), kPMinus1Over4);
    // The base point: y = 4/5 with x even.
    std::uint8_t encoded[32];
    feToBytes(feMul(feSmall(4), feInvert(feSmall(5))), encoded);
    decodePoint(encoded, c.d, c.sqrtMinus1, c.base);
    return c;
  }();
  return kConstants;
}

}  // namespace

void initEd25519() { constants(); }

bool ed25519Verify(std::span<const std::uint8_t> message, std::span<const std::uint8_t> signature,
                   std::span<const std::uint8_t> publicKey) {
  if (publicKey.size() != 32 || signature.size() != 64) return false;
  const Constants& c = constants();
  const std::uint8_t* s = signature.data() + 32;
  if (!lessThan(feFromBytes(s), kL)) return false;
  Point a, r;
  if (!decodePoint(publicKey.data(), c.d, c.sqrtMinus1, a)) return false;
  if (!decodePoint(signature.data(), c.d, c.sqrtMinus1, r)) return false;
  std::vector<std::uint8_t> hashed(signature.begin(), signature.begin() + 32);
  hashed.insert(hashed.end(), publicKey.begin(), publicKey.end());
  hashed.insert(hashed.end(), message.begin(), message.end());
  const Sha512Digest digest = sha512(std::span<const std::uint8_t>(hashed));
  std::uint8_t k[32];
  reduceModL(digest.data(), k);
  std::uint8_t left[32], right[32];
  encodePoint(scalarMul(s, c.base), left);
  encodePoint(pointAdd(r, scalarMul(k, a)), right);
  return std::memcmp(left, right, 32) == 0;
}

}  // namespace torlen
