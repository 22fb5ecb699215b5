/*
 * Builds the chart view and the generation axis that the run charts share, so their charts look
 * alike.
 */
#include "ui/charts/chart_parts.h"

#include <QChart>
#include <QChartView>
#include <QPainter>
#include <QValueAxis>
#include <algorithm>

namespace kelvor::ui {

QChartView* NewChartView(const QString& objectName, const QString& title, int minimumHeight) {
  auto* chart = new QChart;
  chart->setTitle(title);
  chart->legend()->setAlignment(Qt::AlignBottom);
  chart->setMargins(QMargins(4, 4, 4, 4));
  auto* view = new QChartView(chart);
  view->setObjectName(objectName);
  view->setRenderHint(QPainter::Antialiasing);
  view->setMinimumSize(320, minimumHeight);
  return view;
}

void SetGenerations(QValueAxis& axis, int last) {
  // Fewer than two generations are widened to two so the axis has a span.
  last = std::max(last, 2);
  int step = 1;
  // Steps try 1, 2, 5, 10, 20, 50 and so on until eight steps reach last; for last = 100, 8 × 10 =
  // 80 falls short and 8 × 20 = 160 does not, so the step is 20.
  for (int power = 1; step * 8 < last; power *= 10) {
    for (int m : {1, 2, 5}) {
      step = m * power;
      if (step * 8 >= last) break;
    }
  }
  axis.setTickType(QValueAxis::TicksDynamic);
  // Anchoring at 0 puts ticks on multiples of the step, such as 20, 40, 60, though the range
  // starts at 1.
  axis.setTickAnchor(0);
  axis.setTickInterval(step);
  axis.setLabelFormat(QStringLiteral("%d"));
  axis.setRange(1, last);
}

}  // namespace kelvor::ui
