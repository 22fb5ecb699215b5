#pragma once
// Little-endian numbers and length-prefixed byte strings, as the messages between ranks
// carry them. The reader checks every length against the bytes left before it takes
// anything, since another process's bytes are input like a file's.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvor::distribute {

inline void Put(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline void PutAt(std::string& out, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[offset + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A byte string with its 32-bit length first, as MessageReader::Bytes reads it.
inline void PutBytes(std::string& out, std::string_view bytes) {
  Put(out, bytes.size(), 4);
  out.append(bytes);
}

class MessageReader {
 public:
  explicit MessageReader(std::string_view bytes) : bytes_(bytes) {}
  bool Take(uint64_t& value, int bytes) {
    if (Remaining() < static_cast<size_t>(bytes)) return false;
    value = 0;
    for (int i = 0; i < bytes; ++i)
      value |= static_cast<uint64_t>(static_cast<uint8_t>(bytes_[at_ + static_cast<size_t>(i)])) << (8 * i);
    at_ += static_cast<size_t>(bytes);
    return true;
  }
  bool U8(uint8_t& v) { return Narrow(v, 1); }
  bool U32(uint32_t& v) { return Narrow(v, 4); }
  bool U64(uint64_t& v) { return Take(v, 8); }
  bool I32(int32_t& v) {
    uint32_t u = 0;
    if (!U32(u)) return false;
    v = static_cast<int32_t>(u);
    return true;
  }
  bool I64(int64_t& v) {
    uint64_t u = 0;
    if (!U64(u)) return false;
    v = static_cast<int64_t>(u);
    return true;
  }
  bool F64(double& v) {
    uint64_t u = 0;
    if (!U64(u)) return false;
    v = std::bit_cast<double>(u);
    return true;
  }
  // A length-prefixed byte string, as a view into the message.
  bool Bytes(std::string_view& v) {
    uint32_t length = 0;
    if (!U32(length) || length > Remaining()) return false;
    v = bytes_.substr(at_, length);
    at_ += length;
    return true;
  }
  size_t Remaining() const { return bytes_.size() - at_; }

 private:
  template <typename T>
  bool Narrow(T& v, int bytes) {
    uint64_t u = 0;
    if (!Take(u, bytes)) return false;
    v = static_cast<T>(u);
    return true;
  }
  std::string_view bytes_;
  size_t at_ = 0;
};

}  // namespace kelvor::distribute
