/*
 * A pump point inside the interval returns at once; otherwise the clock restarts, the picture is
 * flushed when its own interval has passed, the observer runs, and the events are processed.
 */
#include "ui/run/run_message_pump.h"

#include <QCoreApplication>

#include "ui/run/run_statistics_display.h"

namespace kelvor::ui {

bool CRunMessagePump::PumpOneMessage() {
  if (clock_.isValid() && clock_.elapsed() < intervalMs_) return false;
  clock_.start();
  if (!pictureClock_.isValid() || pictureClock_.elapsed() >= pictureIntervalMs_) {
    display_.Flush();
    pictureClock_.start();
  }
  if (observer_) observer_();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  return false;
}

}  // namespace kelvor::ui
