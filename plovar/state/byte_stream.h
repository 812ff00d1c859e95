#pragma once
// Little-endian reading and writing of the packed items of "solver.tmp" (i4 and r8).

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace plovar {

// Reads items one after the other from a byte buffer. The caller checks the length of the
// buffer against the layout before reading; reading past the end is an internal error.
class ByteReader {
 public:
  explicit ByteReader(std::span<const unsigned char> bytes) : bytes_(bytes) {}
  std::int64_t offset() const { return std::int64_t(pos_); }
  std::int32_t I4() { return std::int32_t(std::uint32_t(Bits(4))); }
  double R8() { return std::bit_cast<double>(Bits(8)); }

 private:
  std::uint64_t Bits(std::size_t n) {
    assert(pos_ + n <= bytes_.size());
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < n; ++k) v |= std::uint64_t(bytes_[pos_ + k]) << (8 * k);
    pos_ += n;
    return v;
  }
  std::span<const unsigned char> bytes_;
  std::size_t pos_ = 0;
};

// Appends items to a byte buffer.
class ByteWriter {
 public:
  void I4(std::int32_t v) { Bits(std::uint32_t(v), 4); }
  void R8(double v) { Bits(std::bit_cast<std::uint64_t>(v), 8); }
  const std::vector<unsigned char>& bytes() const { return bytes_; }

 private:
  void Bits(std::uint64_t v, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) bytes_.push_back((unsigned char)((v >> (8 * k)) & 0xFF));
  }
  std::vector<unsigned char> bytes_;
};

}  // namespace plovar
