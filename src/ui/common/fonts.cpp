/*
 * Builds QFonts from a face's list of family names, tried in order, plus a style hint for when
 * none of them is installed. The pixel, cell and point variants all start from the same base font
 * and differ only in how the size is set.
 */
#include "ui/common/fonts.h"

#include <QFontMetrics>
#include <QStringList>

namespace kelvor::ui {

namespace {

QStringList Families(FontFace face) {
  switch (face) {
    case FontFace::Sans:
      return {"Microsoft Sans Serif", "Liberation Sans", "DejaVu Sans", "Sans Serif"};
    case FontFace::Arial:
      return {"Arial", "Liberation Sans", "DejaVu Sans", "Sans Serif"};
    case FontFace::Courier:
      return {"Courier New", "Liberation Mono", "DejaVu Sans Mono", "Monospace"};
    case FontFace::Times:
      return {"Times New Roman", "Liberation Serif", "DejaVu Serif", "Serif"};
  }
  // Reached only for a value outside the four listed faces.
  return {};
}

QFont::StyleHint Hint(FontFace face) {
  switch (face) {
    case FontFace::Courier:
      return QFont::TypeWriter;
    case FontFace::Times:
      return QFont::Serif;
    default:
      return QFont::SansSerif;
  }
}

QFont Base(FontFace face, int weight) {
  QFont font;
  font.setFamilies(Families(face));
  font.setStyleHint(Hint(face));
  font.setWeight(static_cast<QFont::Weight>(weight));
  return font;
}

}  // namespace

QFont PixelFont(FontFace face, int pixelHeight, int weight) {
  QFont font = Base(face, weight);
  font.setPixelSize(pixelHeight);
  return font;
}

QFont CellFont(FontFace face, int cellHeight, int weight) {
  QFont font = PixelFont(face, cellHeight, weight);
  // Shrinks one pixel at a time until the measured line height fits the cell, but never below 6
  // pixels. For example, a 7-pixel font that still overflows is set to 6, and then the loop stops
  // even if 6 still overflows.
  for (int pixels = cellHeight; pixels > 6 && QFontMetrics(font).height() > cellHeight;) {
    font.setPixelSize(--pixels);
  }
  return font;
}

QFont PointFont(FontFace face, qreal pointSize, int weight) {
  QFont font = Base(face, weight);
  font.setPointSizeF(pointSize);
  return font;
}

}  // namespace kelvor::ui
