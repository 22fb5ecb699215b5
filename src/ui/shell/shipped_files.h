// Where the folders that come with Kelvor are found at run time: the examples and the
// manual. One place for the lookup, so that a package can add its own folder here.
#pragma once

#include <QString>
#include <QStringList>

namespace kelvor::ui {

enum class ShippedFolder { Examples, Help };

// The places looked at, in order: for the examples first ./examples; then, for both,
// the folder beside the program, share/kelvor/NAME above it (an installed program),
// the same under the prefix Kelvor was built for, and the source tree it was built
// from (a program run from its build folder).
QStringList ShippedFolderCandidates(ShippedFolder folder);

// The first candidate that holds the folder's marker file (quartic.kvx, index.md);
// empty when none does.
QString FindShippedFolder(ShippedFolder folder);

// The example environments (.kvx files) in folder, sorted by name, as full paths.
QStringList ExampleFiles(const QString& folder);

}  // namespace kelvor::ui
