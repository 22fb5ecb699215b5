#pragma once
// Portable C: an evolved program as one self-contained C99 file that computes what
// Kelvor computes. The value rules Kelvor applies (six-decimal rounding of every
// arithmetic result, division by zero giving 1, truth texts, the "=" rule on texts)
// are written out as small static functions; the program's value, the user functions
// it calls, and a main that runs it on the command line's arguments or on one case per
// line of standard input follow. It covers what Kelvor's compact numeric code covers,
// inside a base program that only assigns RPB() to an attribute; for anything else it
// names the construct it cannot express instead of writing C that computes otherwise.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/node_codes.h"
#include "core/program_node.h"
#include "render/render_inputs.h"

namespace kelvor {

struct PortableCInput {
  // The evolved tree that stands for RPB(); may be null.
  const ProgramNode* branch = nullptr;
  // The compiled base program; null without a prepared state.
  const ProgramNode* baseTree = nullptr;
  FunctionCatalog functions;
  int argumentCount = 1;  // 1..6: &Argument0 .. &Argument(count-1)
  std::array<DataType, 6> argumentTypes{};
  // The environment's attributes: those that are not persistent hold "0" while RPB()
  // runs (fitness testing resets them before each case).
  struct Attribute {
    std::string name;
    DataType type = DataType::Number;
    bool persistent = false;
  };
  std::vector<Attribute> attributes;
  int32_t evaluationLimit = 0;  // 0: none
};

struct PortableC {
  bool ok = false;
  std::string text;     // the C file ("\n" line ends), when ok
  std::string refusal;  // the construct it cannot express, when not ok
  // What a viewer or a file shows: the C file, or a comment naming the refusal.
  std::string Shown() const;
};

PortableC GeneratePortableC(const PortableCInput& input);

}  // namespace kelvor
