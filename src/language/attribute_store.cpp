#include "language/attribute_store.h"

#include <algorithm>
#include <cstdio>

#include "core/node_codes.h"

namespace kelvor {

namespace {
const std::string kEmpty;
}

bool AttributeStore::Declare(int type, const std::string& name, int level) {
  if (level < 0 || level > kMaxLevel) return false;
  entries_.push_back(Entry{name, type, level, std::string()});
  return true;
}

AttributeStore::Entry* AttributeStore::Find(std::string_view name) {
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
    if (it->name == name) return &*it;
  return nullptr;
}

const AttributeStore::Entry* AttributeStore::Find(std::string_view name) const {
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
    if (it->name == name) return &*it;
  return nullptr;
}

const std::string& AttributeStore::Get(std::string_view name) const {
  const Entry* entry = Find(name);
  return entry ? entry->value : kEmpty;
}

bool AttributeStore::Set(std::string_view name, std::string_view value) {
  Entry* entry = Find(name);
  if (!entry) return false;
  entry->value.assign(value);
  return true;
}

int AttributeStore::GetType(std::string_view name) const {
  const Entry* entry = Find(name);
  return entry ? entry->type : DataType::None;
}

bool AttributeStore::Remove(std::string_view name) {
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (it->name == name) {
      entries_.erase(std::next(it).base());
      return true;
    }
  }
  return false;
}

void AttributeStore::PopLevel(int level) {
  std::erase_if(entries_, [level](const Entry& entry) { return entry.level == level; });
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
  for (Entry& entry : entries_) entry.value.clear();
}

}  // namespace kelvor
