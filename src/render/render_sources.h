#pragma once
// Filling the renderers' plain inputs from the live objects: the function table of a
// prepared document, an individual's attribute store and the environment's user-function
// list. The results borrow the compiled bodies; they stay valid while the table does.

#include <string>
#include <vector>

#include "document/environment.h"
#include "document/environment_doc.h"
#include "engine/simulation.h"
#include "language/attribute_store.h"
#include "language/function_table.h"
#include "render/portable_c.h"
#include "render/program_tree_model.h"
#include "render/render_inputs.h"

namespace kelvor {

// Every function of the table in the order added, with its compiled body tree.
FunctionCatalog CatalogFromTable(const FunctionTable& table);

// Every entry of the store, oldest first, named by its key (name with scope suffix).
std::vector<StoredAttribute> AttributesFromStore(const AttributeStore& store);

// The environment's user-function names in stored order.
std::vector<std::string> UserFunctionNames(const Environment& environment);

// Everything for one individual: its branch and store, the environment's function list,
// and the prepared state's table and base tree (null base: no prepared state).
RenderInput MakeRenderInput(const ProgramNode* branch, const AttributeStore& store,
                            const Environment& environment, const FunctionTable& table,
                            const ProgramNode* baseTree);

// The same for an honor-roll individual and its document: the document's Environment
// and prepared state (an empty prepared state gives a null base tree).
RenderInput MakeRenderInput(const Individual& individual, const CEnvironmentDoc& document);

// What portable C reads of a branch inside a prepared document: the base tree, the
// function table, the arguments and attributes of the environment.
PortableCInput MakePortableCInput(const ProgramNode* branch, const CEnvironmentDoc& document);
PortableC GeneratePortableC(const Individual& individual, const CEnvironmentDoc& document);

// The viewer's three renderings of an individual inside its document.
std::string GenerateCSource(const Individual& individual, const CEnvironmentDoc& document);
void FillProgramTree(ProgramTreeModel& model, const Individual& individual,
                     const CEnvironmentDoc& document);

}  // namespace kelvor
