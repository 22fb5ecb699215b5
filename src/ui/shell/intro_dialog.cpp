/*
 * Paints the intro picture centred inside a raised two-pixel panel. The panel's size is fixed at
 * the picture's size plus a margin for the frame.
 */
#include "ui/shell/intro_dialog.h"

#include <QPainter>

#include "ui/common/artwork.h"

namespace kelvor::ui {

CIntroDialog::CIntroDialog(QWidget* parent) : QFrame(parent), picture_(PaintIntroPicture()) {
  setObjectName(QStringLiteral("introDialog"));
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(2);
  setFixedSize(sizeHint());
}

// The picture and a frame around it.
QSize CIntroDialog::sizeHint() const { return kIntroPictureSize + QSize(12, 10); }

// The contents area is filled with the window colour first, then the picture is drawn offset by
// half the spare width and height, so it sits centred on both axes.
void CIntroDialog::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  const QRect inside = contentsRect();
  painter.fillRect(inside, palette().window());
  painter.drawImage(QPoint(inside.left() + (inside.width() - picture_.width()) / 2,
                           inside.top() + (inside.height() - picture_.height()) / 2),
                    picture_);
}

}  // namespace kelvor::ui
