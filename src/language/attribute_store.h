#pragma once
// The attributes (variables) a running program reads and writes. Each declaration
// carries a level (0 for the environment, one more per active user-function call);
// lookups take the newest declaration of a name, which scopes them dynamically.

#include <string>
#include <string_view>
#include <vector>

namespace kelvor {

class AttributeStore {
 public:
  static constexpr int kMaxLevel = 999;

  struct Entry {
    std::string name;  // the bare name
    int type = 0;      // data-type code
    int level = 0;     // 0..kMaxLevel
    std::string value;
  };

  // Appends a new, empty entry (even when the name exists); false when level lies
  // outside 0..kMaxLevel.
  bool Declare(int type, const std::string& name, int level);
  // The newest entry's value; the empty text when the name is not declared. The
  // reference stays valid until the store changes.
  const std::string& Get(std::string_view name) const;
  // Writes the newest entry's value; false (nothing created) when not declared.
  bool Set(std::string_view name, std::string_view value);
  // The newest entry's type; 4 when not declared.
  int GetType(std::string_view name) const;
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
  void Clear() { entries_.clear(); }

  // Every entry, oldest first.
  const std::vector<Entry>& Entries() const { return entries_; }

  // The newest entry of the name, or null.
  Entry* Find(std::string_view name);
  const Entry* Find(std::string_view name) const;

 private:
  std::vector<Entry> entries_;
};

}  // namespace kelvor
