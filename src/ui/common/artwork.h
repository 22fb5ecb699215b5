// The workbench's own pictures, painted in code: the intro picture, the statistics
// area's background, the honor-roll button face, the toolbar images and the icon.
#pragma once

#include <QIcon>
#include <QImage>

class QPainter;

namespace kelvor::ui {

inline constexpr QSize kIntroPictureSize{600, 400};
inline constexpr QSize kStatisticsPictureSize{860, 344};
inline constexpr QSize kHonorRollFaceSize{45, 46};

// A pale laboratory bench with glassware under a coloured double helix, the name as
// a title, a subtitle and a small version box in the lower right corner.
QImage PaintIntroPicture();
// A dark blue laboratory crossed by a glowing red, yellow and blue double helix, with
// the name in a cyan line across the middle.
QImage PaintStatisticsBackground();
// A gold trophy cup marked with a double helix.
QImage PaintHonorRollFace();

enum class ToolImage { New, Open, Save, Cut, Copy, Paste, Print, About, ContextHelp, Execute, Stop };
QIcon ToolbarIcon(ToolImage image);
QIcon ApplicationIcon();
// The icon on any paint device, as a square of size × size from the origin: the
// window's icon, and the desktop's PNG and SVG files made from it at build time.
void PaintApplicationIcon(QPainter& p, double size);

}  // namespace kelvor::ui
