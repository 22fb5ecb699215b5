#pragma once
// Little-endian numbers and byte strings, written and read back: the one coding under
// the .kvx file, checkpoints and the messages between ranks. Writer and reader mirror
// each other call for call.
//
// The reader never reads past its end, and a count read from the bytes is checked
// against the bytes left (NeedRecords, Count32) before anything is sized by it. Every
// failure goes through one path: it throws a ByteReadError that names what was being
// read, and each format catches it once and puts it into its own words.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

namespace kelvor {

static_assert(sizeof(double) == 8 && std::numeric_limits<double>::is_iec559);

struct ByteReadError {
  enum class Kind : uint8_t {
    Truncated,  // the bytes end inside `what`
    TooMany,    // `count` records of `what` cannot be there (or are more than allowed)
    Invalid,    // the format found the bytes wrong: `what` is its whole reason
  };
  Kind kind = Kind::Invalid;
  std::string what;
  size_t at = 0;       // where the reader stood
  size_t size = 0;     // of all the bytes read
  uint64_t count = 0;  // for TooMany
};

class ByteWriter {
 public:
  ByteWriter() = default;
  // A writer that only counts its bytes, to measure what would be written.
  static ByteWriter Counting() {
    ByteWriter writer;
    writer.counting_ = true;
    return writer;
  }

  void U8(uint8_t v) { Little(v, 1); }
  void U16(uint16_t v) { Little(v, 2); }
  void U32(uint32_t v) { Little(v, 4); }
  void U64(uint64_t v) { Little(v, 8); }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void I64(int64_t v) { U64(static_cast<uint64_t>(v)); }
  void F64(double v) { U64(std::bit_cast<uint64_t>(v)); }
  void Raw(std::string_view bytes) {
    if (counting_) counted_ += bytes.size();
    else bytes_.append(bytes);
  }
  // A byte string with its 32-bit length first (ByteReader::Text32).
  void Text32(std::string_view bytes) {
    U32(static_cast<uint32_t>(bytes.size()));
    Raw(bytes);
  }
  // Overwrites four bytes written before: a count known only at the end.
  void PatchU32(size_t offset, uint32_t v) {
    if (counting_) return;
    for (size_t i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }

  size_t Size() const { return counting_ ? counted_ : bytes_.size(); }
  // The bytes written (the writer is spent).
  std::string Take() { return std::move(bytes_); }

 private:
  void Little(uint64_t v, int n) {
    if (counting_) {
      counted_ += static_cast<size_t>(n);
      return;
    }
    for (int i = 0; i < n; ++i) bytes_ += static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  std::string bytes_;
  size_t counted_ = 0;
  bool counting_ = false;
};

class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

  uint8_t U8(std::string_view what) { return static_cast<uint8_t>(Little(1, what)); }
  uint16_t U16(std::string_view what) { return static_cast<uint16_t>(Little(2, what)); }
  uint32_t U32(std::string_view what) { return static_cast<uint32_t>(Little(4, what)); }
  uint64_t U64(std::string_view what) { return Little(8, what); }
  int32_t I32(std::string_view what) { return static_cast<int32_t>(U32(what)); }
  int64_t I64(std::string_view what) { return static_cast<int64_t>(U64(what)); }
  double F64(std::string_view what) { return std::bit_cast<double>(U64(what)); }
  // The next n bytes, as a view into what is read.
  std::string_view Bytes(size_t n, std::string_view what) {
    Need(n, what);
    const std::string_view bytes = bytes_.substr(at_, n);
    at_ += n;
    return bytes;
  }
  // A byte string with its 32-bit length first (ByteWriter::Text32).
  std::string_view Text32(std::string_view what) { return Bytes(U32(what), what); }

  // Fails (TooMany) unless count records of at least minBytes each fit in what is left.
  void NeedRecords(uint64_t count, size_t minBytes, std::string_view what) const {
    if (count > Remaining() / minBytes) FailAt(ByteReadError::Kind::TooMany, what, count);
  }
  // A 32-bit count of records of at least minBytes each, no more than most of them.
  uint32_t Count32(std::string_view what, size_t minBytes, uint32_t most) {
    const uint32_t count = U32(what);
    if (count > most) FailAt(ByteReadError::Kind::TooMany, what, count);
    NeedRecords(count, minBytes, what);
    return count;
  }

  // The format's own failure; why is the whole reason.
  [[noreturn]] void Fail(std::string why) const;

  size_t Position() const { return at_; }
  size_t Remaining() const { return bytes_.size() - at_; }
  size_t Size() const { return bytes_.size(); }

 private:
  void Need(size_t n, std::string_view what) const {
    if (n > Remaining()) FailAt(ByteReadError::Kind::Truncated, what, 0);
  }
  uint64_t Little(int n, std::string_view what) {
    Need(static_cast<size_t>(n), what);
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes_[at_ + static_cast<size_t>(i)]);
    at_ += static_cast<size_t>(n);
    return v;
  }
  [[noreturn]] void FailAt(ByteReadError::Kind kind, std::string_view what, uint64_t count) const;

  std::string_view bytes_;
  size_t at_ = 0;
};

}  // namespace kelvor
