// Little-endian integers in byte buffers, for the table, memo and index codecs.
// REQUIRES for every call but LoadClipped: the span holds at least `offset + size` bytes.
#ifndef TAVIX_RT_RDD_BYTES_H_
#define TAVIX_RT_RDD_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tavix::rt::rdd {

inline uint16_t LoadU16(std::span<const uint8_t> b, size_t offset) {
  return static_cast<uint16_t>(b[offset] | (b[offset + 1] << 8));
}

inline uint32_t LoadU32(std::span<const uint8_t> b, size_t offset) {
  return static_cast<uint32_t>(b[offset]) | (static_cast<uint32_t>(b[offset + 1]) << 8) |
         (static_cast<uint32_t>(b[offset + 2]) << 16) |
         (static_cast<uint32_t>(b[offset + 3]) << 24);
}

inline uint64_t LoadU64(std::span<const uint8_t> b, size_t offset) {
  return static_cast<uint64_t>(LoadU32(b, offset)) |
         (static_cast<uint64_t>(LoadU32(b, offset + 4)) << 32);
}

// `size` (at most 4) bytes little-endian at `offset`, where bytes past the end of `b` read as 0:
// for listings of damaged pages, whose fields may run past the page end.
inline uint32_t LoadClipped(std::span<const uint8_t> b, size_t offset, size_t size) {
  uint32_t v = 0;
  for (size_t i = 0; i < size && i < 4; ++i) {
    if (offset + i < b.size()) {
      v |= static_cast<uint32_t>(b[offset + i]) << (8 * i);
    }
  }
  return v;
}

inline void StoreU16(std::span<uint8_t> b, size_t offset, uint16_t v) {
  b[offset] = static_cast<uint8_t>(v);
  b[offset + 1] = static_cast<uint8_t>(v >> 8);
}

inline void StoreU32(std::span<uint8_t> b, size_t offset, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) {
    b[offset + i] = static_cast<uint8_t>(v >> (8 * i));
  }
}

// Big-endian 32-bit numbers, for the record number after each key in the entries index builds
// sort: comparing the entry bytes then orders equal keys by record number.
// REQUIRES: 4 bytes at `p`.
inline uint32_t LoadU32BigEndian(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

inline void StoreU32BigEndian(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// The bytes of a text as unsigned bytes, and back.
inline std::span<const uint8_t> AsBytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}
inline std::string_view AsText(std::span<const uint8_t> b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

}  // namespace tavix::rt::rdd

#endif  // TAVIX_RT_RDD_BYTES_H_
