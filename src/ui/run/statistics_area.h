// The environment window's statistics area. It owns its picture, an image of 860 by
// 344 pixels that a run paints into and that the widget shows scaled to its size
// (keeping the proportions); until a run paints, the picture is the background
// artwork. Widgets placed over the picture (the honor-roll buttons) keep their place
// on it when the window is resized.
#pragma once

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <vector>

namespace kelvor::ui {

class CStatisticsArea final : public QWidget {
  Q_OBJECT

 public:
  explicit CStatisticsArea(QWidget* parent = nullptr);

  // The picture to paint into; call update() or UpdatePicture() after painting.
  QImage& Picture() { return picture_; }
  const QImage& Picture() const { return picture_; }
  // Shows the background artwork again.
  void ResetPicture();

  // Repaints the part of the widget that shows the part of the picture.
  void UpdatePicture(const QRegion& pictureRegion);

  // Keeps child over the part of the picture given in picture pixels.
  void PlaceOverPicture(QWidget* child, const QRect& pictureRect);
  // Where the picture is drawn in the widget, and a picture rectangle in the widget.
  QRect PictureRectInWidget() const;
  QRect MapFromPicture(const QRect& pictureRect) const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PlaceChildren();

  QImage picture_;
  struct Placement {
    QPointer<QWidget> child;
    QRect pictureRect;
  };
  std::vector<Placement> placements_;
};

}  // namespace kelvor::ui
