#include "ui/pages/identification_page.h"

#include <QGridLayout>

#include "ui/pages/page_widgets.h"
#include "ui/common/page_text.h"

namespace kelvor::ui {

CIdentificationPage::CIdentificationPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("identificationPage"));
  nameEdit = NewLineEdit(this, QStringLiteral("environmentName"));
  descriptionEdit = new CMultiLineEdit(this);
  descriptionEdit->setObjectName(QStringLiteral("environmentDescription"));

  auto* layout = new QGridLayout(this);
  QLabel* nameLabel = NewLabel(tr("Environment Name:"), this);
  QLabel* descriptionLabel = NewLabel(tr("Environment Description:"), this);
  layout->addWidget(nameLabel, 0, 0);
  layout->addWidget(nameEdit, 0, 1);
  layout->addWidget(descriptionLabel, 1, 0, Qt::AlignTop);
  layout->addWidget(descriptionEdit, 1, 1);
  layout->setColumnStretch(1, 1);
  layout->setRowStretch(1, 1);
}

void CIdentificationPage::Load(const Environment& env) {
  nameEdit->setText(FromBytes(env.name));
  descriptionEdit->SetBytes(env.description);
}

void CIdentificationPage::NoteShown() { shown_.Note(*this); }

void CIdentificationPage::Gather(Environment& env, PageGather& take) const {
  if (shown_.Changed(nameEdit)) env.name = take.Take(nameEdit->text(), tr("\"Environment Name:\""));
  env.description = take.Take(descriptionEdit, tr("\"Environment Description:\""));
}

}  // namespace kelvor::ui
