// `kelvor --screenshots DIR`: pictures of the workbench's windows for review.
#pragma once

#include <QString>
#include <QTextStream>

namespace kelvor::ui {

// Writes, at 1280 by 800 pixels: the start-up window, a new environment window, every
// page of the quartic and the sextic examples (found in examplesDir, or when that is
// empty where FindShippedFolder finds them), a quartic run and its viewer; and the help
// window at its own size. Reports problems on err; false when a picture could not be
// made.
bool TakeScreenshots(const QString& dir, const QString& examplesDir, QTextStream& err);

}  // namespace kelvor::ui
