/*
 * Draws a program tree as boxes in layered rows on a QGraphicsScene. SetTree gathers nodes
 * breadth-first up to kMaxNodes and measures each label's box. It then computes subtree widths
 * from the leaves up and centres each row of children under its parent from the root down, before
 * adding lines, boxes and texts with one row per depth. Zooming and fitting change only the view
 * transform; SaveSvg and SavePng render the whole scene rectangle to a file.
 */
#include "ui/viewer/tree_picture_view.h"

#include <QFile>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <QWheelEvent>
#include <algorithm>
#include <vector>

#include "core/program_node.h"
#include "engine/case_trace.h"
#include "ui/common/page_text.h"

namespace kelvor::ui {

namespace {

// The horizontal gap between neighbouring sibling subtrees.
constexpr double kGapX = 12;
// The vertical distance between the tops of consecutive depth rows.
constexpr double kRowHeight = 56;
constexpr double kPadX = 6;
constexpr double kPadY = 3;

// One entry per drawn node; parent and children are indices into the same vector.
struct PlacedNode {
  const ProgramNode* node;
  int parent;  // index, -1 for the root
  int depth;
  std::vector<int> children;
  QString text;
  double width = 0;     // of the box
  double span = 0;      // of the subtree
  double x = 0;         // the box's centre
};

}  // namespace

CTreePictureView::CTreePictureView(QWidget* parent) : QGraphicsView(parent) {
  setObjectName(QStringLiteral("treePicture"));
  setScene(new QGraphicsScene(this));
  setDragMode(QGraphicsView::ScrollHandDrag);
  setRenderHint(QPainter::Antialiasing);
  setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
  setBackgroundBrush(Qt::white);
}

CTreePictureView::~CTreePictureView() = default;

void CTreePictureView::SetTree(const ProgramNode* tree) {
  scene()->clear();
  nodes_ = 0;
  if (tree == nullptr) return;
  const QFont font = this->font();
  const QFontMetricsF metrics(font);
  // Nodes in breadth-first order, so that every parent comes before its children; no
  // recursion, since trees from files can be deep.
  std::vector<PlacedNode> placed;
  // The root is always at index 0 with depth 0.
  placed.push_back({tree, -1, 0, {}, {}});
  int skipped = 0;
  for (size_t i = 0; i < placed.size(); ++i) {
    const ProgramNode* node = placed[i].node;
    for (int slot = 0, end = node->SlotEnd(); slot < end; ++slot) {
      const ProgramNode* child = node->GetChild(slot);
      if (child == nullptr) continue;
      // Once kMaxNodes entries exist, further children are counted with their whole subtrees and
      // never queued. Because the walk is breadth-first, the deepest levels are the ones dropped.
      if (placed.size() >= static_cast<size_t>(kMaxNodes)) {
        skipped += child->Size();
        continue;
      }
      placed[i].children.push_back(static_cast<int>(placed.size()));
      placed.push_back({child, static_cast<int>(i), placed[i].depth + 1, {}, {}});
    }
  }
  for (PlacedNode& p : placed) {
    p.text = FromBytes(TraceNodeLabel(*p.node));
    // Labels longer than 40 characters are cut to 39 characters plus an ellipsis.
    if (p.text.size() > 40) p.text = p.text.left(39) + QChar(0x2026);
    p.width = metrics.horizontalAdvance(p.text) + 2 * kPadX;
    p.span = p.width;
  }
  // Spans from the leaves up: a subtree is as wide as its box or its children's row.
  for (size_t i = placed.size(); i-- > 0;) {
    PlacedNode& p = placed[i];
    if (p.children.empty()) continue;
    double row = 0;
    for (int c : p.children) row += placed[static_cast<size_t>(c)].span;
    // Child spans of 30 and 50 give a row of 30 + 50 + 12 = 92; with a 40-wide parent box, the
    // span becomes 92.
    row += kGapX * static_cast<double>(p.children.size() - 1);
    p.span = std::max(p.span, row);
  }
  // Positions from the root down: children's row centred under the parent.
  placed[0].x = placed[0].span / 2;
  for (PlacedNode& p : placed) {
    if (p.children.empty()) continue;
    double row = kGapX * static_cast<double>(p.children.size() - 1);
    for (int c : p.children) row += placed[static_cast<size_t>(c)].span;
    // With a parent at x = 46 and a row of 92, left is 0: the first child (span 30) sits at 15,
    // left moves to 42, and the second child (span 50) sits at 67.
    double left = p.x - row / 2;
    for (int c : p.children) {
      PlacedNode& child = placed[static_cast<size_t>(c)];
      child.x = left + child.span / 2;
      left += child.span + kGapX;
    }
  }
  const double boxHeight = metrics.height() + 2 * kPadY;
  const QPen edge(QColor(110, 110, 110), 1.2);
  const QPen frame(QColor(40, 70, 120), 1.2);
  for (const PlacedNode& p : placed) {
    const double top = p.depth * kRowHeight;
    if (p.parent >= 0) {
      const PlacedNode& parent = placed[static_cast<size_t>(p.parent)];
      // Each edge runs from the bottom centre of the parent's box to the top centre of the child's
      // box.
      scene()->addLine(parent.x, parent.depth * kRowHeight + boxHeight, p.x, top, edge);
    }
    const bool leaf = p.children.empty();
    scene()->addRect(p.x - p.width / 2, top, p.width, boxHeight, frame,
                     leaf ? QColor(230, 244, 230) : QColor(225, 235, 250));
    auto* text = scene()->addSimpleText(p.text, font);
    text->setPos(p.x - p.width / 2 + kPadX, top + kPadY);
  }
  nodes_ = static_cast<int>(placed.size());
  if (skipped > 0) {
    auto* note = scene()->addSimpleText(tr("%1 more nodes not drawn").arg(skipped), font);
    // The note is placed above the root row, at negative y, so it never overlaps the tree.
    note->setPos(0, -2 * metrics.height());
  }
  // The 10-unit margin around all items becomes the rectangle that FitAll, SaveSvg and SavePng
  // use.
  scene()->setSceneRect(scene()->itemsBoundingRect().adjusted(-10, -10, 10, 10));
  FitAll();
}

void CTreePictureView::ZoomBy(double factor) {
  const double zoom = Zoom() * factor;
  // A step that would leave 0.02 to 8 is ignored entirely, with no partial zoom.
  if (zoom < 0.02 || zoom > 8) return;
  scale(factor, factor);
}

void CTreePictureView::FitAll() {
  resetTransform();
  const QRectF all = sceneRect();
  // Before the view is shown the viewport can be 0 wide; the scale then stays at 1.
  if (all.isEmpty() || viewport()->width() <= 0) return;
  // Small trees stay at their own size; big ones shrink to fit, down to a readable limit.
  const double fit = std::min(viewport()->width() / all.width(), viewport()->height() / all.height());
  // A fit of 0.1 is raised to 0.25, and a fit of 3 is lowered to 1, so small trees are never
  // enlarged.
  const double zoom = std::clamp(fit, 0.25, 1.0);
  scale(zoom, zoom);
  // Centring on the top edge keeps the root in view when the tree is taller than the window.
  centerOn(all.center().x(), all.top());
}

void CTreePictureView::wheelEvent(QWheelEvent* event) {
  // A notch is 120 units. Smaller deltas go to the base class, and several notches at once still
  // zoom by a single step.
  const int steps = event->angleDelta().y() / 120;
  if (steps == 0) {
    QGraphicsView::wheelEvent(event);
    return;
  }
  ZoomBy(steps > 0 ? 1.25 : 0.8);
  event->accept();
}

bool CTreePictureView::SaveSvg(const QString& path) {
  const QRectF all = sceneRect();
  QSvgGenerator svg;
  svg.setFileName(path);
  svg.setSize(all.size().toSize());
  svg.setViewBox(QRectF(QPointF(0, 0), all.size()));
  svg.setTitle(tr("Program tree"));
  QPainter painter;
  if (!painter.begin(&svg)) return false;
  scene()->render(&painter, QRectF(QPointF(0, 0), all.size()), all);
  painter.end();
  // Success is judged by the file existing once the painter has ended.
  return QFile::exists(path);
}

bool CTreePictureView::SavePng(const QString& path) {
  const QRectF all = sceneRect();
  // Very wide trees are drawn smaller rather than as a picture too big to open.
  const double shrink = std::min(1.0, 16000.0 / std::max(all.width(), all.height()));
  // The image size is raised to at least 1x1 so that it is never empty.
  QImage image((all.size() * shrink).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  scene()->render(&painter, QRectF(image.rect()), all);
  painter.end();
  return image.save(path, "PNG");
}

}  // namespace kelvor::ui
