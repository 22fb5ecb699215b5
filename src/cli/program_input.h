#pragma once
// What `trace` and `render` start from: an environment prepared as a run prepares it,
// and a program that stands for RPB() in it, from a text file or from a run's honor
// roll.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/program_node.h"
#include "document/environment_doc.h"
#include "language/compiled_program.h"

namespace kelvor::cli {

struct ProgramInput {
  CEnvironmentDoc document;
  // The program for RPB(): a compiled text's tree, or an honor-roll entry's copy.
  std::unique_ptr<CompiledProgram> text;
  ProgramNode::Ptr entry;
  const ProgramNode* Tree() const { return entry ? entry.get() : (text ? text->Tree() : nullptr); }
};

// Reads and prepares the environment at path (messages on standard error); the exit
// code on failure, nothing otherwise.
std::optional<int> PrepareEnvironment(const std::string& path, CEnvironmentDoc& document);

// Compiles the text at path (an environment-language text that takes the place of
// RPB()) into input.text; the exit code on failure.
std::optional<int> CompileProgramFile(const std::string& path, ProgramInput& input);

// Makes the run `kelvor-cli run ENV --seed S` makes and takes a copy of its honor-roll
// entry of rank (from 1) into input.entry; the exit code on failure.
std::optional<int> TakeHonorRollEntry(uint32_t seed, int rank, ProgramInput& input);

}  // namespace kelvor::cli
