/*
 * Runs write. An observed run first reads the name's entry and value, then reports whether the
 * entry existed, the old value and, only for an existing entry, the new one.
 */
#pragma once
// ProgramRunner::Written, for the interpreter's two halves (evaluate.cpp, execute.cpp).

#include <string>
#include <string_view>

#include "language/attribute_store.h"
#include "language/program_runner.h"

namespace kelvor {

template <bool kObserved, class Write>
void ProgramRunner::Written(std::string_view name, Write&& write) {
  if constexpr (!kObserved) {
    write();
  } else {
    const AttributeStore::Entry* entry = store_ ? store_->Find(name) : nullptr;
    const std::string before = entry ? entry->Value() : std::string();
    write();
    observer_->Assigned(name, entry != nullptr, before, entry ? store_->Get(name) : std::string());
  }
}

}  // namespace kelvor
