#pragma once
// The attributes (variables) a running program reads and writes. Each declaration
// carries a level (0 for the environment, one more per active user-function call);
// lookups take the newest declaration of a name, which scopes them dynamically.
//
// Its const reads write: every lookup by name (Get, GetNumber, GetType, Find) and an
// Entry's Value and Number fill mutable caches (where a name was last found, an
// entry's number, its pending text). So a store belongs to one thread at a time, even
// when it is only read; a run gives each individual its own.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/node_codes.h"

namespace kelvor {

struct NumericValue;

class AttributeStore {
 public:
  static constexpr int kMaxLevel = 999;

  // Readable by anyone; only the store writes an entry, so that the number it keeps
  // beside the value can never disagree with the value.
  class Entry {
   public:
    Entry(std::string entryName, DataType entryType, int entryLevel)
        : name(std::move(entryName)), type(entryType), level(entryLevel) {}

    std::string name;  // the bare name
    DataType type = DataType::Number;
    int level = 0;     // 0..kMaxLevel

    // The value's text. A value set from an arithmetic result is written out on the
    // first read: a run often reads it only as a number.
    const std::string& Value() const {
      if (lent_) return *lent_;
      if (textPending_) WriteText();
      return value_;
    }
    // ToNumber(Value()), worked out on the first read after each write.
    double Number() const {
      if (!numberKnown_) ReadNumber();
      return number_;
    }

   private:
    friend class AttributeStore;
    void ReadNumber() const;
    void WriteText() const;
    void Assign(std::string_view text);
    void Assign(std::string_view text, double number);
    void AssignReal(double real);
    void AssignFrom(const Entry& from);

    mutable std::string value_;
    const std::string* lent_ = nullptr;  // the value, while it is a text lent to the store
    mutable double number_ = 0.0;
    double real_ = 0.0;  // the unrounded result whose "%f" text is pending
    mutable bool numberKnown_ = false;
    mutable bool textPending_ = false;
  };

  AttributeStore() = default;
  // A copy or a move is a new state of both stores: see Version().
  AttributeStore(const AttributeStore& other);
  AttributeStore(AttributeStore&& other) noexcept;
  AttributeStore& operator=(const AttributeStore& other);
  AttributeStore& operator=(AttributeStore&& other) noexcept;

  // Appends a new, empty entry (even when the name exists); false when level lies
  // outside 0..kMaxLevel.
  bool Declare(DataType type, const std::string& name, int level);
  // The newest entry's value; the empty text when the name is not declared. The
  // reference stays valid until the store changes.
  const std::string& Get(std::string_view name) const;
  // ToNumber(Get(name)), without parsing the text again while it is unchanged.
  double GetNumber(std::string_view name) const;
  // Writes the newest entry's value; false (nothing created) when not declared.
  bool Set(std::string_view name, std::string_view value);
  // Set, for a caller that already holds number == ToNumber(value) (fitness cases,
  // parsed once per run), so the first read need not parse the text again.
  bool SetKnownNumber(std::string_view name, std::string_view value, double number);
  // Set(name, value.Text()), the text written only when someone reads it.
  bool SetNumeric(std::string_view name, const NumericValue& value);
  // Set(name, from->Value()), keeping what from knows of its number (from may be the
  // newest entry of name itself); Set(name, "") when from is null.
  bool SetFrom(std::string_view name, const Entry* from);

  // The place of a name's newest entry, remembered for as long as the store's version
  // stands; a caller that writes the same names over and over keeps one per name.
  struct Place {
    uint64_t version = 0;
    size_t index = 0;
  };
  // Set, SetKnownNumber and SetNumeric through a remembered place (looked up again
  // when stale).
  bool Set(Place& place, std::string_view name, std::string_view value);
  bool SetKnownNumber(Place& place, std::string_view name, std::string_view value, double number);
  bool SetNumeric(Place& place, std::string_view name, const NumericValue& value);
  // The same, except that the entry refers to value instead of copying it: fitness
  // testing writes the same few case texts thousands of times. The caller keeps value
  // alive and unchanged until KeepLentValues, which every lending caller must call
  // before it lets go of the store.
  bool LendKnownNumber(Place& place, std::string_view name, const std::string& value, double number) {
    Entry* entry = AtPlace(place, name);
    if (!entry) return false;
    entry->lent_ = &value;
    entry->number_ = number;
    entry->numberKnown_ = true;
    entry->textPending_ = false;
    return true;
  }
  // Gives every entry that still refers to a lent text its own copy.
  void KeepLentValues();
  // What a failed lender does instead: entries that refer to lent texts become empty.
  void ForgetLentValues() noexcept;
  // The newest entry's type; None when not declared.
  DataType GetType(std::string_view name) const;
  // Removes the newest entry of the name; false when there is none.
  bool Remove(std::string_view name);
  // Removes every entry of that level.
  void PopLevel(int level);

  int Count() const { return static_cast<int>(entries_.size()); }
  // The bare name of the index-th entry, oldest first; "Error" when out of range.
  std::string NameAt(int index) const;
  // The entry's key: name "." level in three digits ("Raw.000").
  static std::string Key(const Entry& entry);

  void ClearValues();
  void Clear();

  // Every entry, oldest first.
  const std::vector<Entry>& Entries() const { return entries_; }

  // The newest entry of the name, or null.
  const Entry* Find(std::string_view name) const;

  // Changes whenever which entry is the newest of a name may change, or entries may
  // move in memory (Declare, Remove, PopLevel, Clear, copies and moves), and never
  // repeats within a process, across all stores. While it is unchanged, entry
  // pointers and the result of Find stay valid, so callers may keep them.
  uint64_t Version() const { return generation_; }

 private:
  // Lookups remember where a name was last found, per slot chosen by a hash of the
  // name. A slot is used only while generation_ still equals the one it was filled
  // under (every Declare, Remove, PopLevel and Clear moves generation_ on, and those
  // are the only changes to which entry is the newest of a name) and only when the
  // entry there carries exactly the name asked for: a stale or colliding slot cannot
  // answer, it just falls back to the scan.
  struct LookupSlot {
    uint64_t generation = 0;
    size_t index = 0;
  };
  static constexpr size_t kLookupSlots = 16;

  size_t FindIndex(std::string_view name) const;  // entries_.size() when missing
  // The newest entry of the name through a remembered place (looked up again when
  // stale), or null.
  Entry* AtPlace(Place& place, std::string_view name) {
    if (place.version != generation_) place = {generation_, FindIndex(name)};
    return place.index < entries_.size() ? &entries_[place.index] : nullptr;
  }
  static uint64_t NextGeneration();
  void Changed() { generation_ = NextGeneration(); }

  std::vector<Entry> entries_;
  uint64_t generation_ = NextGeneration();  // never 0, so no slot is valid before a lookup fills it
  mutable std::array<LookupSlot, kLookupSlots> lookup_{};
};

}  // namespace kelvor
