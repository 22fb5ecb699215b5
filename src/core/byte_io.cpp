#include "core/byte_io.h"

#include <utility>

namespace kelvor {

// Out of line: the failure path stays out of the readers' inlined code.
void ByteReader::Fail(std::string why) const {
  throw ByteReadError{ByteReadError::Kind::Invalid, std::move(why), at_, bytes_.size(), 0};
}

void ByteReader::FailAt(ByteReadError::Kind kind, std::string_view what, uint64_t count) const {
  throw ByteReadError{kind, std::string(what), at_, bytes_.size(), count};
}

}  // namespace kelvor
