#pragma once

// SHA-256 (FIPS 180-4): item uids, update manifests and downloaded files.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace torlen {

using Sha256Digest = std::array<std::uint8_t, 32>;

// A digest fed in pieces; finish() may be called once.
class Sha256 {
 public:
  Sha256();
  void update(std::span<const std::uint8_t> data);
  void update(std::string_view text);
  Sha256Digest finish();

 private:
  void compress(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;  // bytes fed so far
};

Sha256Digest sha256(std::span<const std::uint8_t> data);
Sha256Digest sha256(std::string_view text);
// The digest as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view text);
std::string sha256Hex(std::span<const std::uint8_t> data);
std::string digestHex(std::span<const std::uint8_t> digest);

}  // namespace torlen
