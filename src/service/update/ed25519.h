#pragma once

// Ed25519 signature verification (RFC 8032, pure Ed25519): the proof that an update's list of
// files comes from its maker. Only public values pass through it, so nothing here tries to run
// in constant time.

#include <cstdint>
#include <span>

namespace torlen {

// Computes the curve constants (d, 2d, the square root of -1, the base point) once; every
// verification calls it first, so callers need not, and threads may race to it safely.
void initEd25519();

// True when `signature` (64 bytes: R, then S little-endian) is a valid signature of `message`
// under `publicKey` (32 bytes). The check is without the cofactor: [S]B = R + [k]A, with S below
// the group order and both points' y below p. Any other length gives false.
bool ed25519Verify(std::span<const std::uint8_t> message, std::span<const std::uint8_t> signature,
                   std::span<const std::uint8_t> publicKey);

}  // namespace torlen
