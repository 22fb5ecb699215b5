// The intro picture shown over the empty main window at start-up, until the first
// environment is created or opened.
#pragma once

#include <QFrame>

namespace kelvor::ui {

class CIntroDialog final : public QFrame {
  Q_OBJECT

 public:
  explicit CIntroDialog(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
};

}  // namespace kelvor::ui
