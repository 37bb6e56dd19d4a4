#pragma once
// Block-image files, as BASIC saves a block of memory: a 7-byte header
// (type FDh, the segment and offset the block came from, its length, each
// 16 bits low byte first), then the block. The PC loads them into video
// memory or a sprite buffer; the data tools write and read them.
//
// A sprite array (what a sprite buffer holds) starts with its width in
// bits, 8 a pixel, and its height, 16 bits each, then the pixels row by row.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace formats {

inline constexpr std::size_t kBlockHeaderSize = 7;
inline constexpr std::uint8_t kBlockImageType = 0xFD;

struct BlockHeader {
  std::uint8_t type = kBlockImageType;
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  std::uint16_t length = 0;  // of the block that follows
  bool operator==(const BlockHeader&) const = default;
};

namespace detail {
constexpr std::uint16_t word(const std::uint8_t* b) { return static_cast<std::uint16_t>(b[0] | (b[1] << 8)); }
constexpr std::uint8_t low(std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); }
constexpr std::uint8_t high(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }
}  // namespace detail

constexpr BlockHeader decodeBlockHeader(std::span<const std::uint8_t, kBlockHeaderSize> b) {
  return {b[0], detail::word(&b[1]), detail::word(&b[3]), detail::word(&b[5])};
}

constexpr std::array<std::uint8_t, kBlockHeaderSize> encodeBlockHeader(const BlockHeader& h) {
  using detail::high, detail::low;
  return {h.type, low(h.segment), high(h.segment), low(h.offset), high(h.offset), low(h.length), high(h.length)};
}

inline constexpr std::size_t kSpriteHeaderSize = 4;

struct SpriteHeader {
  std::uint16_t widthBits = 0;
  std::uint16_t height = 0;
  bool operator==(const SpriteHeader&) const = default;
};

constexpr SpriteHeader decodeSpriteHeader(std::span<const std::uint8_t, kSpriteHeaderSize> b) {
  return {detail::word(&b[0]), detail::word(&b[2])};
}

constexpr std::array<std::uint8_t, kSpriteHeaderSize> encodeSpriteHeader(const SpriteHeader& h) {
  using detail::high, detail::low;
  return {low(h.widthBits), high(h.widthBits), low(h.height), high(h.height)};
}

}  // namespace formats
