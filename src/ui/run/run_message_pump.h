// The message pump of a run in the window. The run stays on the user-interface thread;
// at the engine's pump points (every Individual, and every few thousand evaluations
// inside a long one) this dispatches the pending events, so that the window repaints,
// menus work and Stop reaches the run. Dispatching is throttled to once per interval,
// which makes the points that fall in between cost one clock reading; the picture is
// brought up to date less often, as drawing its texts costs more than a run's
// Individual and twenty pictures a second are plenty to watch.
#pragma once

#include <QElapsedTimer>
#include <functional>

#include "engine/simulation.h"

namespace kelvor::ui {

class CRunStatisticsDisplay;

class CRunMessagePump final : public MessagePump {
 public:
  static constexpr int kDefaultIntervalMs = 15;
  static constexpr int kPictureIntervalMs = 50;

  // intervalMs 0 dispatches, and brings the picture up to date, at every pump point
  // (tests, pictures).
  explicit CRunMessagePump(CRunStatisticsDisplay& display, int intervalMs = kDefaultIntervalMs)
      : display_(display), intervalMs_(intervalMs), pictureIntervalMs_(intervalMs == 0 ? 0 : kPictureIntervalMs) {}

  // Called at every dispatch, after the picture is brought up to date and before the
  // events are dispatched.
  void SetObserver(std::function<void()> observer) { observer_ = std::move(observer); }

  // Never asks to stop: Stop reaches the run through stopRequested.
  bool PumpOneMessage() override;

 private:
  CRunStatisticsDisplay& display_;
  int intervalMs_;
  int pictureIntervalMs_;
  std::function<void()> observer_;
  QElapsedTimer clock_;
  QElapsedTimer pictureClock_;
};

}  // namespace kelvor::ui
