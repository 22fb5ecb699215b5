#include "language/attribute_store.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "core/node_codes.h"
#include "core/six_decimals.h"
#include "core/values.h"
#include "language/numeric_value.h"

namespace kelvor {

namespace {
const std::string kEmpty;

uint64_t Word(const char* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// Names are short; comparing eight bytes at a time (the last word overlapping the one
// before) beats a library memcmp call here.
bool SameName(const std::string& stored, std::string_view name) {
  const size_t size = name.size();
  if (stored.size() != size) return false;
  const char* a = stored.data();
  const char* b = name.data();
  if (size < 8) {
    for (size_t i = 0; i < size; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
  for (size_t i = 0; i + 8 < size; i += 8)
    if (Word(a + i) != Word(b + i)) return false;
  return Word(a + size - 8) == Word(b + size - 8);
}

// Length and the two end characters tell most names of one program apart.
// The length and the first and last letters, mixed so that every bit of them reaches
// the top bits the slot is taken from: names that differ in one letter ("F" and "N",
// "Argument0" and "Argument1") then rarely share a slot.
size_t SlotOf(std::string_view name) {
  if (name.empty()) return 0;
  const uint32_t key = static_cast<uint32_t>(name.size()) << 16 |
                       static_cast<uint32_t>(static_cast<unsigned char>(name.front())) << 8 |
                       static_cast<unsigned char>(name.back());
  return (key * 0x9E3779B1u) >> 24;
}
}  // namespace

void AttributeStore::Entry::ReadNumber() const {
  number_ = ToNumber(Value());
  numberKnown_ = true;
}

void AttributeStore::Entry::WriteText() const {
  char buffer[kMaxNumberTextLength + 1];
  value_.assign(buffer, FormatNumberTo(real_, buffer));
  textPending_ = false;
}

uint64_t AttributeStore::NextGeneration() {
  // One sequence for every store, so that a generation seen on one store can never
  // be met again on another one built at the same address. Each thread takes a block
  // of it at a time: stores change often, and a shared counter would be contended.
  constexpr uint64_t kBlock = uint64_t{1} << 20;
  static std::atomic<uint64_t> blocks{0};
  thread_local uint64_t next = 0;
  thread_local uint64_t end = 0;
  if (next == end) {
    const uint64_t block = blocks.fetch_add(1, std::memory_order_relaxed);
    next = block * kBlock + 1;  // 0 is never handed out
    end = (block + 1) * kBlock;
  }
  return next++;
}

// A copy never refers to texts lent to the original.
AttributeStore::AttributeStore(const AttributeStore& other) : entries_(other.entries_) { KeepLentValues(); }

AttributeStore::AttributeStore(AttributeStore&& other) noexcept : entries_(std::move(other.entries_)) {
  other.entries_.clear();
  other.Changed();
}

AttributeStore& AttributeStore::operator=(const AttributeStore& other) {
  if (this != &other) {
    entries_ = other.entries_;
    KeepLentValues();
    Changed();
  }
  return *this;
}

AttributeStore& AttributeStore::operator=(AttributeStore&& other) noexcept {
  if (this != &other) {
    entries_ = std::move(other.entries_);
    other.entries_.clear();
    other.Changed();
    Changed();
  }
  return *this;
}

void AttributeStore::Entry::Assign(std::string_view text) {
  value_.assign(text);
  lent_ = nullptr;
  numberKnown_ = false;
  textPending_ = false;
}

void AttributeStore::Entry::Assign(std::string_view text, double number) {
  value_.assign(text);
  lent_ = nullptr;
  number_ = number;
  numberKnown_ = true;
  textPending_ = false;
}

void AttributeStore::Entry::AssignReal(double real) {
  real_ = real;
  lent_ = nullptr;
  number_ = RoundToSixDecimals(real);  // what ToNumber reads from its "%f" text
  numberKnown_ = true;
  textPending_ = true;
}

void AttributeStore::Entry::AssignFrom(const Entry& from) {
  if (&from == this) return;  // its own value: nothing changes
  if (from.textPending_) {
    real_ = from.real_;
  } else {
    value_.assign(from.Value());
  }
  lent_ = nullptr;
  number_ = from.number_;
  numberKnown_ = from.numberKnown_;
  textPending_ = from.textPending_;
}

bool AttributeStore::Declare(DataType type, const std::string& name, int level) {
  if (level < 0 || level > kMaxLevel) return false;
  entries_.emplace_back(name, type, level);
  Changed();
  return true;
}

size_t AttributeStore::FindIndex(std::string_view name) const {
  LookupSlot& slot = lookup_[SlotOf(name) % kLookupSlots];
  const size_t count = entries_.size();
  if (slot.generation == generation_ && slot.index < count && SameName(entries_[slot.index].name, name))
    return slot.index;
  for (size_t i = count; i-- > 0;) {
    if (SameName(entries_[i].name, name)) {
      slot.generation = generation_;
      slot.index = i;
      return i;
    }
  }
  return count;
}

const AttributeStore::Entry* AttributeStore::Find(std::string_view name) const {
  const size_t index = FindIndex(name);
  return index < entries_.size() ? &entries_[index] : nullptr;
}

const std::string& AttributeStore::Get(std::string_view name) const {
  const Entry* entry = Find(name);
  return entry ? entry->Value() : kEmpty;
}

double AttributeStore::GetNumber(std::string_view name) const {
  const Entry* entry = Find(name);
  return entry ? entry->Number() : 0.0;  // ToNumber("") is 0
}

bool AttributeStore::Set(std::string_view name, std::string_view value) {
  const size_t index = FindIndex(name);
  if (index == entries_.size()) return false;
  entries_[index].Assign(value);
  return true;
}

bool AttributeStore::SetKnownNumber(std::string_view name, std::string_view value, double number) {
  const size_t index = FindIndex(name);
  if (index == entries_.size()) return false;
  entries_[index].Assign(value, number);
  return true;
}

bool AttributeStore::SetFrom(std::string_view name, const Entry* from) {
  const size_t index = FindIndex(name);
  if (index == entries_.size()) return false;
  if (from) {
    entries_[index].AssignFrom(*from);
  } else {
    entries_[index].Assign(std::string_view());
  }
  return true;
}

bool AttributeStore::SetNumeric(std::string_view name, const NumericValue& value) {
  Place place;
  return SetNumeric(place, name, value);
}

bool AttributeStore::SetNumeric(Place& place, std::string_view name, const NumericValue& value) {
  Entry* at = AtPlace(place, name);
  if (!at) return false;
  Entry& entry = *at;
  switch (value.kind) {
    case NumericValue::kReal: entry.AssignReal(value.real); break;
    case NumericValue::kWhole: entry.Assign(FormatInteger(value.whole), static_cast<double>(value.whole)); break;
    default: entry.Assign(value.Text()); break;
  }
  return true;
}

bool AttributeStore::Set(Place& place, std::string_view name, std::string_view value) {
  Entry* entry = AtPlace(place, name);
  if (!entry) return false;
  entry->Assign(value);
  return true;
}

bool AttributeStore::SetKnownNumber(Place& place, std::string_view name, std::string_view value, double number) {
  Entry* entry = AtPlace(place, name);
  if (!entry) return false;
  entry->Assign(value, number);
  return true;
}

void AttributeStore::KeepLentValues() {
  for (Entry& entry : entries_) {
    if (!entry.lent_) continue;
    entry.value_.assign(*entry.lent_);
    entry.lent_ = nullptr;
  }
}

void AttributeStore::ForgetLentValues() noexcept {
  for (Entry& entry : entries_) {
    if (!entry.lent_) continue;
    entry.value_.clear();
    entry.numberKnown_ = false;
    entry.lent_ = nullptr;
  }
}

DataType AttributeStore::GetType(std::string_view name) const {
  const Entry* entry = Find(name);
  return entry ? entry->type : DataType::None;
}

bool AttributeStore::Remove(std::string_view name) {
  const size_t index = FindIndex(name);
  if (index == entries_.size()) return false;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  Changed();
  return true;
}

void AttributeStore::PopLevel(int level) {
  std::erase_if(entries_, [level](const Entry& entry) { return entry.level == level; });
  Changed();
}

void AttributeStore::Clear() {
  entries_.clear();
  Changed();
}

std::string AttributeStore::NameAt(int index) const {
  if (index < 0 || index >= Count()) return "Error";
  return entries_[static_cast<size_t>(index)].name;
}

std::string AttributeStore::Key(const Entry& entry) {
  char level[8];
  std::snprintf(level, sizeof level, ".%03d", entry.level);
  return entry.name + level;
}

void AttributeStore::ClearValues() {
  for (Entry& entry : entries_) entry.Assign({});
}

}  // namespace kelvor
