// "About Kelvor": the name, the version and what the program is.
#pragma once

#include <QDialog>

namespace kelvor::ui {

class CAboutDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDialog(QWidget* parent = nullptr);
};

}  // namespace kelvor::ui
