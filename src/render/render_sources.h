#pragma once
// Filling the renderers' plain inputs from the live objects: the function table of a
// prepared document, an individual's attribute store and the environment's user-function
// list. The results borrow the compiled bodies; they stay valid while the table does.

#include <string>
#include <vector>

#include "document/environment.h"
#include "language/attribute_store.h"
#include "language/function_table.h"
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

}  // namespace kelvor
