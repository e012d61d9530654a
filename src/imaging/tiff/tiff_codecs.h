#pragma once

// Strip and tile codecs of the TIFF decoder and the steps that follow them.

#include <cstdint>
#include <span>

namespace torlen {

// Fill out from a TIFF LZW stream read most significant bit first (codes
// widen one entry early, as TIFF writers do) or least significant bit first
// (the old style). Stops when out is full or the input ends; returns the bytes
// written. Raises "TIFF: corrupt LZW data".
std::int64_t decodeLzwMsb(std::span<const std::uint8_t> input, std::span<std::uint8_t> out);
std::int64_t decodeLzwLsb(std::span<const std::uint8_t> input, std::span<std::uint8_t> out);

// Fills out from PackBits runs; returns the bytes written. Never fails.
std::int64_t decodePackBits(std::span<const std::uint8_t> input, std::span<std::uint8_t> out);

// Reverses the bit order of every byte.
void reverseBitOrder(std::span<std::uint8_t> bytes);

// Undoes horizontal differencing in each of `rows` rows of rowBytes bytes:
// samples of 8, 16 or 32 bits in the file's byte order.
void undoPredictor(std::span<std::uint8_t> buffer, std::int64_t rowBytes, std::int64_t rows,
                   std::int64_t pixelsPerRow, int samplesPerPixel, int bits, bool littleEndian);

// Reduces one row of samples to a byte each: 8-bit samples are copied, 16 and
// 32-bit ones give the byte at msbIndex, 1, 2 and 4-bit ones their raw value.
// The samples of a pixel go to consecutive bytes of dst, then dst advances by
// dstStep.
void unpackSamples(const std::uint8_t* row, std::int64_t pixels, int samplesPerPixel, int bits,
                   int msbIndex, std::uint8_t* dst, std::int64_t dstStep);

}  // namespace torlen
