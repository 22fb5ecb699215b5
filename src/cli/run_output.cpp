#include "cli/run_output.h"

#include "document/environment_doc.h"
#include "engine/simulation.h"
#include "language/compiled_program.h"
#include "language/function_table.h"
#include "render/c_source.h"
#include "render/functional_list.h"

namespace kelvor::cli {

namespace {

FunctionCatalog CatalogOf(const FunctionTable& table) {
  FunctionCatalog catalog;
  for (int i = 0; i < table.Count(); ++i) {
    const std::string& name = table.NameAt(i);
    FunctionSignature signature;
    signature.name = name;
    signature.returnType = table.ReturnType(name);
    for (int p = 0; p < table.ParamCount(name); ++p)
      signature.parameters.push_back({table.ParamName(name, p), table.ParamType(name, p)});
    const CompiledProgram* body = table.GetBody(name);
    signature.body = body ? body->Tree() : nullptr;
    catalog.Add(std::move(signature));
  }
  return catalog;
}

}  // namespace

std::vector<HonorRollReport> ReportHonorRoll(const CEnvironmentDoc& document, const Simulation& simulation) {
  RenderInput input;
  input.functions = CatalogOf(document.functionTable);
  for (const UserFunction& function : document.environment.userFunctions)
    input.userFunctionNames.push_back(function.name);
  input.baseTree = document.baseProgramCode ? document.baseProgramCode->Tree() : nullptr;

  std::vector<HonorRollReport> reports;
  int rank = 0;
  for (const Individual& entry : simulation.honorRoll) {
    ++rank;
    if (!entry.tree) continue;
    HonorRollReport report;
    report.rank = rank;
    report.identifier = entry.identifier;
    report.fitness = entry.fitness;
    report.depth = entry.tree->Depth();
    report.size = entry.tree->Size();
    report.functionalList = NodeToFunctionalList(entry.tree.get());
    input.branch = entry.tree.get();
    input.attributes.clear();
    for (const AttributeStore::Entry& attribute : entry.attributes.Entries())
      input.attributes.push_back({AttributeStore::Key(attribute), attribute.type});
    report.cSource = GenerateCSource(input);
    reports.push_back(std::move(report));
  }
  return reports;
}

}  // namespace kelvor::cli
