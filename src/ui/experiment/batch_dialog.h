// Simulation -> "Batch Experiment...": the seeds (as `kelvor-cli batch --seeds` takes
// them), the runs at a time, a generation limit and an output folder, each optional
// but the seeds.
#pragma once

#include <QDialog>
#include <cstdint>
#include <filesystem>
#include <vector>

class QLineEdit;
class QSpinBox;

namespace kelvor::ui {

class UserDialogs;

class CBatchDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit CBatchDialog(UserDialogs& dialogs, QWidget* parent = nullptr);

  QLineEdit* SeedsEdit() const { return seeds_; }
  QSpinBox* JobsBox() const { return jobs_; }
  QSpinBox* GenerationLimitBox() const { return generations_; }
  QLineEdit* FolderEdit() const { return folder_; }

  // What the fields hold, once accepted.
  const std::vector<uint32_t>& Seeds() const { return seedList_; }
  int Jobs() const;
  int GenerationLimit() const;  // 0: none
  std::filesystem::path Folder() const;

  // OK: refused, with a message, while the seeds do not read.
  void accept() override;

 private:
  void ChooseFolder();

  UserDialogs& dialogs_;
  QLineEdit* seeds_;
  QSpinBox* jobs_;
  QSpinBox* generations_;
  QLineEdit* folder_;
  std::vector<uint32_t> seedList_;
};

}  // namespace kelvor::ui
