// Fonts by family, each with fallbacks that Debian ships (Liberation and DejaVu), so
// that the windows look alike wherever the first choice is missing.
#pragma once

#include <QFont>

namespace kelvor::ui {

enum class FontFace {
  Sans,       // the dialogs' and the pages' sans-serif
  Arial,      // the painted help texts and the run's status line
  Courier,    // the run's best-fitness value and the code viewers
  Times,      // the run's marker labels
};

// A font of the face at a pixel height, for pictures drawn to fixed pixel sizes.
QFont PixelFont(FontFace face, int pixelHeight, int weight = QFont::Normal);
// A font of the face whose lines (ascent plus descent) are at most cellHeight pixels
// high, as fonts are sized by their cell in the run display's layout.
QFont CellFont(FontFace face, int cellHeight, int weight = QFont::Normal);
// A face at a point size, for the widgets.
QFont PointFont(FontFace face, qreal pointSize, int weight = QFont::Normal);

}  // namespace kelvor::ui
