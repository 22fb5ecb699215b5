// kelvor-icons: writes the desktop's icon files from the artwork the window paints, so
// that the menu shows the icon of the program's own windows. Run at build time:
//   kelvor-icons DIR SIZE...   writes DIR/hicolor/SIZExSIZE/apps/kelvor.png for each SIZE
//                              and DIR/hicolor/scalable/apps/kelvor.svg
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgGenerator>
#include <cstdio>

#include "ui/common/artwork.h"

namespace {

bool WritePng(const QDir& root, int size) {
  const QString folder = QStringLiteral("hicolor/%1x%1/apps").arg(size);
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    kelvor::ui::PaintApplicationIcon(painter, size);
  }
  return root.mkpath(folder) && image.save(root.filePath(folder + QStringLiteral("/kelvor.png")), "PNG");
}

bool WriteSvg(const QDir& root) {
  const QString folder = QStringLiteral("hicolor/scalable/apps");
  if (!root.mkpath(folder)) return false;
  // Painted on a 256-unit square: the SVG carries the same paths and gradients.
  constexpr int kUnits = 256;
  QSvgGenerator svg;
  svg.setFileName(root.filePath(folder + QStringLiteral("/kelvor.svg")));
  svg.setSize(QSize(kUnits, kUnits));
  svg.setViewBox(QRect(0, 0, kUnits, kUnits));
  svg.setTitle(QStringLiteral("Kelvor"));
  svg.setDescription(QStringLiteral("A double helix on a blue tile: the icon of Kelvor, a genetic-programming workbench"));
  QPainter painter;
  if (!painter.begin(&svg)) return false;
  kelvor::ui::PaintApplicationIcon(painter, kUnits);
  if (!painter.end()) return false;
  // The generator gives the picture's size in millimetres; an icon's is in pixels.
  QFile file(svg.fileName());
  if (!file.open(QIODevice::ReadOnly)) return false;
  QString text = QString::fromUtf8(file.readAll());
  file.close();
  text.replace(QRegularExpression(QStringLiteral("<svg width=\"[^\"]*\" height=\"[^\"]*\"")),
               QStringLiteral("<svg width=\"%1\" height=\"%1\"").arg(kUnits));
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) == text.toUtf8().size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: kelvor-icons DIR SIZE...\n", stderr);
    return 2;
  }
  const QDir root(QString::fromLocal8Bit(argv[1]));
  bool written = WriteSvg(root);
  for (int i = 2; i < argc; ++i) {
    bool number = false;
    const int size = QString::fromLatin1(argv[i]).toInt(&number);
    if (!number || size < 1 || size > 1024) {
      std::fprintf(stderr, "kelvor-icons: not a size: %s\n", argv[i]);
      return 2;
    }
    written = WritePng(root, size) && written;
  }
  if (!written) {
    std::fprintf(stderr, "kelvor-icons: cannot write the icons under %s\n", argv[1]);
    return 1;
  }
  return 0;
}
