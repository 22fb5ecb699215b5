/*
 * Builds the identification page: a line edit for the name and a CMultiLineEdit for the
 * description, in a grid whose second column and second row stretch. It follows the same Load,
 * NoteShown and Gather order as the other pages, except that the description is taken on every
 * Gather.
 */
#include "ui/pages/identification_page.h"

#include <QGridLayout>

#include "ui/pages/page_widgets.h"
#include "ui/common/page_text.h"

namespace kelvor::ui {

CIdentificationPage::CIdentificationPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("identificationPage"));
  nameEdit_ = NewLineEdit(this, QStringLiteral("environmentName"));
  descriptionEdit_ = new CMultiLineEdit(this);
  descriptionEdit_->setObjectName(QStringLiteral("environmentDescription"));

  auto* layout = new QGridLayout(this);
  QLabel* nameLabel = NewLabel(tr("Environment Name:"), this);
  QLabel* descriptionLabel = NewLabel(tr("Environment Description:"), this);
  layout->addWidget(nameLabel, 0, 0);
  layout->addWidget(nameEdit_, 0, 1);
  // Aligned to the top, the label stays beside the first line of a description that grows
  // downward.
  layout->addWidget(descriptionLabel, 1, 0, Qt::AlignTop);
  layout->addWidget(descriptionEdit_, 1, 1);
  layout->setColumnStretch(1, 1);
  // The description row takes all the spare height.
  layout->setRowStretch(1, 1);
}

void CIdentificationPage::Load(const Environment& env) {
  nameEdit_->setText(FromBytes(env.name));
  descriptionEdit_->SetBytes(env.description);
}

void CIdentificationPage::NoteShown() { shown_.Note(*this); }

void CIdentificationPage::Gather(Environment& env, PageGather& take) const {
  if (shown_.Changed(nameEdit_)) env.name = take.Take(nameEdit_->text(), tr("\"Environment Name:\""));
  // No shown_ check here: the description goes through the CMultiLineEdit overload of Take on
  // every Gather, whatever it held when noted.
  env.description = take.Take(descriptionEdit_, tr("\"Environment Description:\""));
}

}  // namespace kelvor::ui
