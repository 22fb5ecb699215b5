// The square button that stands for one honor-roll individual: the trophy picture
// with the individual's fitness written across its foot.
#pragma once

#include <QAbstractButton>
#include <QImage>

namespace kelvor::ui {

class CHonorRollButton final : public QAbstractButton {
  Q_OBJECT

 public:
  explicit CHonorRollButton(QWidget* parent = nullptr);

  void SetLabel(const QString& label);
  const QString& Label() const { return label_; }
  // The picture as the button draws it, released or pressed, at its natural size.
  QImage Face() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString label_;
};

}  // namespace kelvor::ui
