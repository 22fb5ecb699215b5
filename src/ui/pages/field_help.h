// The short descriptions of the environment pages' fields: a tooltip and a longer What's
// This text for each, kept in one table keyed by the fields' object names.
#pragma once

#include <QString>
#include <vector>

class QWidget;

namespace kelvor::ui {

struct FieldHelp {
  QString objectName;
  QString toolTip;
  QString whatsThis;
};

// The whole table, one entry per field.
const std::vector<FieldHelp>& FieldHelpTable();

// Gives every field below root that the table names its tooltip and What's This text.
void ApplyFieldHelp(QWidget* root);

}  // namespace kelvor::ui
