/*
 * Builds the batch form of seeds, runs at a time, generation limit and output folder, and reads
 * the values back once the dialog is accepted. The constructor lays out the widgets and connects
 * Browse to ChooseFolder and the button box to accept and reject. accept parses the seed text with
 * experiment::ParseSeeds and closes the dialog only when the text reads; it stores the list that
 * Seeds returns. Jobs, GenerationLimit and Folder read their widgets on each call, so they give
 * the entered values only while the dialog still exists.
 */
#include "ui/experiment/batch_dialog.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <string>
#include <thread>

#include "experiment/batch_text.h"
#include "ui/common/user_dialogs.h"

namespace kelvor::ui {

CBatchDialog::CBatchDialog(UserDialogs& dialogs, QWidget* parent) : QDialog(parent), dialogs_(dialogs) {
  setObjectName(QStringLiteral("batchDialog"));
  setWindowTitle(tr("Batch Experiment"));

  seeds_ = new QLineEdit(QStringLiteral("1-10"), this);
  seeds_->setObjectName(QStringLiteral("batchSeeds"));
  seeds_->setToolTip(tr("One run per seed: A-B, A,B,C or a mix such as 1-10,20"));
  jobs_ = new QSpinBox(this);
  jobs_->setObjectName(QStringLiteral("batchJobs"));
  jobs_->setRange(1, 256);
  // hardware_concurrency may return 0 when it cannot tell. The clamp turns that into 1 and caps a
  // large count at the box's 256, so 8 cores give 8 jobs.
  jobs_->setValue(static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 256u)));
  jobs_->setToolTip(tr("Runs at a time, each on a thread of its own"));
  generations_ = new QSpinBox(this);
  generations_->setObjectName(QStringLiteral("batchGenerationLimit"));
  // 0 is the box's lowest value and shows as the special text, so a limit of 0 reads as No limit,
  // as GenerationLimit's 0 means.
  generations_->setRange(0, INT_MAX);
  generations_->setSpecialValueText(tr("No limit"));
  generations_->setToolTip(tr("Each run stops once this many generations have been tested"));
  folder_ = new QLineEdit(this);
  folder_->setObjectName(QStringLiteral("batchFolder"));
  folder_->setPlaceholderText(tr("None"));
  folder_->setToolTip(tr("Keeps each run's output here, as kelvor-cli batch --out does; a batch started "
                         "again with it makes only the runs it lacks"));
  auto* browse = new QPushButton(tr("Browse..."), this);
  browse->setObjectName(QStringLiteral("batchBrowse"));
  connect(browse, &QPushButton::clicked, this, &CBatchDialog::ChooseFolder);
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(folder_, 1);
  folderRow->addWidget(browse);

  auto* form = new QFormLayout;
  form->addRow(tr("&Seeds:"), seeds_);
  form->addRow(tr("&Jobs:"), jobs_);
  form->addRow(tr("&Generation limit:"), generations_);
  // A row of two widgets takes no buddy by itself: the label names the field.
  auto* folderLabel = new QLabel(tr("&Output folder:"), this);
  // The buddy makes the label's &O shortcut move focus into the folder field.
  folderLabel->setBuddy(folder_);
  form->addRow(folderLabel, folderRow);

  auto* note = new QLabel(tr("Each run is the run of kelvor-cli run with its seed: a batch here and "
                             "kelvor-cli batch of the same seeds give the same results."),
                          this);
  note->setWordWrap(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(tr("Start"));
  connect(buttons, &QDialogButtonBox::accepted, this, &CBatchDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CBatchDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(note);
  layout->addWidget(buttons);
  setMinimumWidth(460);
}

int CBatchDialog::Jobs() const { return jobs_->value(); }
int CBatchDialog::GenerationLimit() const { return generations_->value(); }
std::filesystem::path CBatchDialog::Folder() const {
  // The text is trimmed, then encoded in the file system's encoding before it becomes a
  // std::string. A blank field gives an empty path.
  return std::filesystem::path(QFile::encodeName(folder_->text().trimmed()).toStdString());
}

void CBatchDialog::ChooseFolder() {
  // The folder dialog opens at whatever the field holds now.
  const QString folder = QFileDialog::getExistingDirectory(this, tr("Output Folder"), folder_->text());
  // A cancelled folder dialog returns an empty string, and the field keeps its text.
  if (!folder.isEmpty()) folder_->setText(folder);
}

void CBatchDialog::accept() {
  std::string why;
  // ParseSeeds yields no value and fills why when the text does not read.
  const auto seeds = experiment::ParseSeeds(seeds_->text().trimmed().toStdString(), why);
  if (!seeds) {
    // The reason is the command line's, which speaks of --seeds.
    dialogs_.ShowMessage(this, tr("The seeds are not taken: the field %1.").arg(QString::fromStdString(why)));
    // Focus and selection go to the field so it can be retyped. The dialog stays open because
    // QDialog::accept is not reached.
    seeds_->setFocus();
    seeds_->selectAll();
    return;
  }
  // The list is stored before QDialog::accept, so Seeds is ready when exec returns.
  seedList_ = *seeds;
  QDialog::accept();
}

}  // namespace kelvor::ui
