/*
 * Copies the live document objects into the renderers' plain inputs. CatalogFromTable walks the
 * function table by index, AttributesFromStore and UserFunctionNames copy entries and names, and
 * MakeRenderInput and MakePortableCInput assemble them with the branch and the base tree. The
 * document-taking GeneratePortableC, GenerateCSource and FillProgramTree only build these inputs
 * and pass them to the plain-data versions. Bodies and trees are held as pointers, so the inputs
 * stay usable only while the table and compiled base program live.
 */
#include "render/render_sources.h"

#include <algorithm>

#include "render/c_source.h"

namespace kelvor {

FunctionCatalog CatalogFromTable(const FunctionTable& table) {
  FunctionCatalog catalog;
  // Functions are taken in table order; since Add drops a repeated name, the first of a name is
  // kept.
  for (int i = 0; i < table.Count(); ++i) {
    const std::string& name = table.NameAt(i);
    FunctionSignature function;
    function.name = name;
    function.returnType = table.ReturnType(name);
    const int count = table.ParamCount(name);
    for (int p = 0; p < count; ++p)
      function.parameters.push_back({table.ParamName(name, p), table.ParamType(name, p)});
    // A function with no compiled body gets a null body, which FillProgramTree shows as a heading
    // with nothing below it.
    const CompiledProgram* body = table.GetBody(name);
    function.body = body ? body->Tree() : nullptr;
    catalog.Add(std::move(function));
  }
  return catalog;
}

std::vector<StoredAttribute> AttributesFromStore(const AttributeStore& store) {
  std::vector<StoredAttribute> attributes;
  attributes.reserve(store.Entries().size());
  for (const AttributeStore::Entry& entry : store.Entries())
    attributes.push_back({AttributeStore::Key(entry), entry.type});
  return attributes;
}

std::vector<std::string> UserFunctionNames(const Environment& environment) {
  std::vector<std::string> names;
  names.reserve(environment.userFunctions.size());
  for (const UserFunction& function : environment.userFunctions) names.push_back(function.name);
  return names;
}

RenderInput MakeRenderInput(const ProgramNode* branch, const AttributeStore& store,
                            const Environment& environment, const FunctionTable& table,
                            const ProgramNode* baseTree) {
  RenderInput input;
  input.branch = branch;
  input.attributes = AttributesFromStore(store);
  input.userFunctionNames = UserFunctionNames(environment);
  input.functions = CatalogFromTable(table);
  input.baseTree = baseTree;
  return input;
}

RenderInput MakeRenderInput(const Individual& individual, const CEnvironmentDoc& document) {
  // With no compiled base program the base tree is null, and the main tree heading is shown empty.
  const ProgramNode* base =
      document.baseProgramCode ? document.baseProgramCode->Tree() : nullptr;
  return MakeRenderInput(individual.tree.get(), individual.attributes, document.environment,
                         document.functionTable, base);
}

PortableCInput MakePortableCInput(const ProgramNode* branch, const CEnvironmentDoc& document) {
  const Environment& environment = document.environment;
  PortableCInput input;
  input.branch = branch;
  input.baseTree = document.baseProgramCode ? document.baseProgramCode->Tree() : nullptr;
  input.functions = CatalogFromTable(document.functionTable);
  // As fitness testing declares them: the count clamped, the types of the first row.
  input.argumentCount = std::clamp(environment.argumentCount, 1, kMaxArguments);
  // Without target rows every argument is a Number; otherwise each type comes from the first row,
  // whatever later rows hold.
  for (size_t k = 0; k < input.argumentTypes.size(); ++k)
    input.argumentTypes[k] =
        environment.targetRows.empty() ? DataType::Number : environment.targetRows.front().argTypes[k];
  for (const AttributeDecl& attribute : environment.attributes)
    input.attributes.push_back({attribute.name, DataTypeFromName(attribute.type), attribute.persistent});
  // Copied as it is; the Writer treats 0 as no limit.
  input.evaluationLimit = environment.maxEvaluations;
  return input;
}

PortableC GeneratePortableC(const Individual& individual, const CEnvironmentDoc& document) {
  return GeneratePortableC(MakePortableCInput(individual.tree.get(), document));
}

std::string GenerateCSource(const Individual& individual, const CEnvironmentDoc& document) {
  return GenerateCSource(MakeRenderInput(individual, document));
}

void FillProgramTree(ProgramTreeModel& model, const Individual& individual,
                     const CEnvironmentDoc& document) {
  FillProgramTree(model, MakeRenderInput(individual, document));
}

}  // namespace kelvor
