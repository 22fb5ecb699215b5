// The individual viewer's Tree Picture: the individual's branch drawn as boxes with the
// node texts, each node's children in a row below it. The wheel zooms (about the
// pointer), dragging pans; the picture saves as SVG or PNG.
#pragma once

#include <QGraphicsView>
#include <QString>

namespace kelvor {
class ProgramNode;
}

namespace kelvor::ui {

class CTreePictureView final : public QGraphicsView {
  Q_OBJECT

 public:
  // Trees with more nodes are drawn only this far; the rest is counted in a note.
  static constexpr int kMaxNodes = 20000;

  explicit CTreePictureView(QWidget* parent = nullptr);
  ~CTreePictureView() override;

  // Draws tree (not kept).
  void SetTree(const ProgramNode* tree);
  int NodeCount() const { return nodes_; }

  void ZoomBy(double factor);
  // The whole tree in the view.
  void FitAll();
  double Zoom() const { return transform().m11(); }

  // The whole picture, at its own size; false when the file cannot be written.
  bool SaveSvg(const QString& path);
  bool SavePng(const QString& path);

 protected:
  void wheelEvent(QWheelEvent* event) override;

 private:
  int nodes_ = 0;
};

}  // namespace kelvor::ui
