/*
 * Keeps the statistics picture as a QImage and shows it scaled, with its proportions kept, centred
 * in the widget, and the margins filled with the window colour. Painters write into Picture().
 * UpdatePicture maps the changed picture rectangles to widget coordinates and asks to repaint just
 * those. Children given to PlaceOverPicture keep their picture rectangle, and each resize maps
 * them again through MapFromPicture, so they stay over the same part of the picture.
 */
#include "ui/run/statistics_area.h"

#include <QPainter>
#include <QRegion>

#include "ui/common/artwork.h"

namespace kelvor::ui {

CStatisticsArea::CStatisticsArea(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("statisticsArea"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // A third of the picture size in each direction is the smallest the widget may shrink to.
  setMinimumSize(kStatisticsPictureSize / 3);
  // Everything is painted here, so Qt need not paint what lies below first: a run
  // repaints parts of the picture many times a second.
  setAttribute(Qt::WA_OpaquePaintEvent);
  ResetPicture();
}

void CStatisticsArea::ResetPicture() {
  // The new image drops whatever a run painted.
  picture_ = PaintStatisticsBackground();
  update();
}

QSize CStatisticsArea::sizeHint() const { return kStatisticsPictureSize; }

int CStatisticsArea::heightForWidth(int width) const {
  // Keeps the picture's proportions: for a picture of 860 by 344, a width of 430 asks for 172.
  return width * kStatisticsPictureSize.height() / kStatisticsPictureSize.width();
}

QRect CStatisticsArea::PictureRectInWidget() const {
  // For example, an 860 by 344 picture in a 1000 by 344 widget stays 860 by 344 and sits 70 pixels
  // from the left.
  const QSize scaled = kStatisticsPictureSize.scaled(size(), Qt::KeepAspectRatio);
  return QRect(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
}

QRect CStatisticsArea::MapFromPicture(const QRect& pictureRect) const {
  const QRect shown = PictureRectInWidget();
  const double sx = static_cast<double>(shown.width()) / kStatisticsPictureSize.width();
  const double sy = static_cast<double>(shown.height()) / kStatisticsPictureSize.height();
  return QRect(shown.left() + qRound(pictureRect.left() * sx), shown.top() + qRound(pictureRect.top() * sy),
               qRound(pictureRect.width() * sx), qRound(pictureRect.height() * sy));
}

void CStatisticsArea::UpdatePicture(const QRegion& pictureRegion) {
  // Smooth scaling reads the neighbouring pixels too.
  QRegion widgetRegion;
  for (const QRect& part : pictureRegion) widgetRegion += MapFromPicture(part).adjusted(-2, -2, 2, 2);
  update(widgetRegion);
}

void CStatisticsArea::PlaceOverPicture(QWidget* child, const QRect& pictureRect) {
  placements_.push_back({child, pictureRect});
  child->setGeometry(MapFromPicture(pictureRect));
}

void CStatisticsArea::PlaceChildren() {
  for (const Placement& placement : placements_) {
    // A child deleted since it was placed leaves a null QPointer and is skipped.
    if (placement.child) placement.child->setGeometry(MapFromPicture(placement.pictureRect));
  }
}

void CStatisticsArea::resizeEvent(QResizeEvent*) { PlaceChildren(); }

void CStatisticsArea::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRect shown = PictureRectInWidget();
  // Because the widget is marked opaque, the margins around the picture must be filled here.
  for (const QRect& margin : QRegion(rect()).subtracted(shown)) painter.fillRect(margin, palette().window());
  painter.drawImage(shown, picture_);
  // A sunken edge, so that the picture reads as one area of the window.
  painter.setPen(palette().color(QPalette::Dark));
  // Dark lines on the top and left and light ones on the bottom and right, one pixel outside the
  // picture.
  painter.drawLine(shown.topLeft() - QPoint(1, 1), shown.topRight() + QPoint(1, -1));
  painter.drawLine(shown.topLeft() - QPoint(1, 1), shown.bottomLeft() + QPoint(-1, 1));
  painter.setPen(palette().color(QPalette::Light));
  painter.drawLine(shown.bottomLeft() + QPoint(-1, 1), shown.bottomRight() + QPoint(1, 1));
  painter.drawLine(shown.topRight() + QPoint(1, -1), shown.bottomRight() + QPoint(1, 1));
}

}  // namespace kelvor::ui
