#pragma once
// Pieces the run charts and the batch charts share, so that both look alike.

#include <QString>

class QChartView;
class QValueAxis;

namespace kelvor::ui {

// A chart view with its title, the legend below and small margins.
QChartView* NewChartView(const QString& objectName, const QString& title, int minimumHeight);

// Generations are whole numbers from 1: ticks at whole steps of 1, 2 or 5 times a power
// of ten, about eight of them, up to last.
void SetGenerations(QValueAxis& axis, int last);

}  // namespace kelvor::ui
