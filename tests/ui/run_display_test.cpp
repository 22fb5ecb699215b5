// The run display's picture, pixel by pixel where it matters: the progress bar, the
// fitness dots and the plot's scrolling, the generation's best marker, the best-fitness
// value and its highlight.
#include "ui/run/run_statistics_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/run/statistics_area.h"

namespace kelvor::ui {
namespace {

using D = CRunStatisticsDisplay;
constexpr int kLeft = D::kLeft, kTop = D::kTop, kRight = D::kRight;

const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kDarkBlue = qRgb(10, 10, 160);
const QRgb kMarkerYellow = qRgb(245, 245, 0);

// Text is antialiased: its colour shows in the glyphs as a blend with the background,
// at least half of it somewhere.
bool ShowsColour(const QImage& image, const QRect& rect, QColor colour, QColor background = Qt::black) {
  const int ink[3] = {colour.red(), colour.green(), colour.blue()};
  const int back[3] = {background.red(), background.green(), background.blue()};
  int strongest = 0;
  for (int c = 1; c < 3; ++c) {
    if (std::abs(ink[c] - back[c]) > std::abs(ink[strongest] - back[strongest])) strongest = c;
  }
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    for (int x = rect.left(); x <= rect.right(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      const int seen[3] = {pixel.red(), pixel.green(), pixel.blue()};
      const double alpha = static_cast<double>(seen[strongest] - back[strongest]) / (ink[strongest] - back[strongest]);
      if (alpha < 0.5 || alpha > 1.05) continue;
      bool blend = true;
      for (int c = 0; c < 3; ++c) blend = blend && std::abs(seen[c] - (back[c] + alpha * (ink[c] - back[c]))) <= 12;
      if (blend) return true;
    }
  }
  return false;
}

// The rightmost column of rect that is not black; rect.left() - 1 when there is none.
int RightmostInk(const QImage& image, const QRect& rect) {
  for (int x = rect.right(); x >= rect.left(); --x) {
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
      if (image.pixel(x, y) != kBlack) return x;
    }
  }
  return rect.left() - 1;
}

struct Display {
  Display() {
    display.BeginRun();
    display.BeginGeneration();
    display.Flush();
  }
  const QImage& Picture() const { return area.Picture(); }
  CStatisticsArea area;
  CRunStatisticsDisplay display{area};
};

TEST(RunDisplay, TheProgressBarFillsItsShareAndShowsThePercentage) {
  const struct {
    int done;
    int total;
    int end;  // first column not in the bar
    int textX;
  } cases[] = {
      {0, 500, 0, -1},           // no percentage
      {1, 4, 215, 216},          // the text right of the bar
      {250, 500, 430, 431},
      {499, 500, 858, kRight - 38},   // no room right of the bar: the text goes over its end
      {500, 500, 860, kRight - 38},
      {0, 1, 0, -1},             // the reset after each step
      {3, 0, 0, 1},              // no total: nothing to share
  };
  Display d;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.done << " of " << c.total);
    d.display.ShowProgress(c.done, c.total);
    d.display.Flush();
    const QImage& picture = d.Picture();
    if (c.end > 0) {
      EXPECT_EQ(picture.pixel(kLeft, kTop + 16), kDarkBlue);
      EXPECT_EQ(picture.pixel(c.end - 1, kTop + 29), kDarkBlue);
    }
    if (c.end < kRight) {
      EXPECT_EQ(picture.pixel(c.end, kTop + 16), kBlack);
    }
    const QRect textArea(QPoint(0, kTop + 17), QPoint(kRight - 1, kTop + 29));
    if (c.textX < 0) {
      EXPECT_FALSE(ShowsColour(picture, textArea, QColor(100, 121, 255)));
    } else {
      EXPECT_FALSE(ShowsColour(picture, QRect(QPoint(0, kTop + 17), QPoint(c.textX - 1, kTop + 29)), QColor(100, 121, 255)));
      EXPECT_TRUE(ShowsColour(picture, QRect(QPoint(c.textX, kTop + 17), QPoint(c.textX + 36, kTop + 29)),
                              QColor(100, 121, 255)));
    }
  }
}

TEST(RunDisplay, DotsGoToTheirSlotAndStayInsideThePlot) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    int slot;
    double fitness;
    int y;  // -1: no dot
    int green;
  } cases[] = {
      {0, 0.5, kTop + 189, 147}, {1, 1.0, kTop + 139, 235},   {10, 0.004, kTop + 239, 60}, {614, 0.25, kTop + 214, 103},
      {20, 7.0, kTop + 139, 235}, {21, -3.0, kTop + 239, 60}, {22, inf, kTop + 139, 235},  {23, -inf, kTop + 239, 60},
      {24, std::nan(""), -1, 0},
  };
  Display d;
  for (const auto& c : cases) d.display.PlotFitness(c.slot, c.fitness);
  d.display.Flush();
  const QImage& picture = d.Picture();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    const int x = kLeft + 15 + c.slot;
    for (int y = kTop + 138; y <= kTop + 239; ++y) {
      EXPECT_EQ(picture.pixel(x, y), y == c.y ? qRgb(255, c.green, 20) : kBlack) << y;
    }
  }
  // The next generation starts on an empty plot, the first and last slots' columns too.
  d.display.BeginGeneration();
  d.display.Flush();
  for (const auto& c : cases) {
    if (c.y >= 0) {
      EXPECT_EQ(d.Picture().pixel(kLeft + 15 + c.slot, c.y), kBlack) << c.slot;
    }
  }
}

// The plot as drawing each dot in turn makes it: while the slot fits, the dot takes its
// own column; after that the plot moves one pixel left, the two columns at its right end
// are blanked, and the dot goes to kRight - 233.
void PlotOneByOne(QImage& image, int slot, double fitness) {
  int y = 0;
  const bool shown = D::PlotRow(fitness, y);
  const QRgb colour = qRgb(255, D::DotGreen(fitness), 20);
  if (slot <= D::kPlotWidth) {
    if (shown) image.setPixel(kLeft + 15 + slot, y, colour);
    return;
  }
  for (int row = kTop + 137; row <= kTop + 240; ++row) {
    auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(row));
    std::copy(pixels + kLeft + 17, pixels + kRight - 230, pixels + kLeft + 16);
    if (row < kTop + 240) pixels[kRight - 231] = pixels[kRight - 230] = kBlack;
  }
  if (shown) image.setPixel(kRight - 233, y, colour);
}

TEST(RunDisplay, APopulationWiderThanThePlotScrollsItAsDotByDotDrawingWould) {
  Display d;
  QImage expected = d.Picture().copy();
  // Flushes after a few steps and after a few more; the rest is more steps than the plot
  // is wide, and passes the point where pending dots are drawn without a Flush.
  const auto fitness = [](int slot) { return slot % 97 == 0 ? std::nan("") : std::fmod(slot * 0.618034, 1.1); };
  for (int slot = 0; slot < 3300; ++slot) {
    d.display.PlotFitness(slot, fitness(slot));
    PlotOneByOne(expected, slot, fitness(slot));
    if (slot == 620 || slot == 700) d.display.Flush();
  }
  d.display.Flush();
  EXPECT_TRUE(d.Picture() == expected);

  // A new generation clears what the last one left and scrolls again from the start.
  d.display.BeginGeneration();
  d.display.Flush();
  for (int y = kTop + 138; y < kTop + 240; ++y) {
    for (int x = kLeft + 15; x < kRight - 230; ++x) expected.setPixel(x, y, kBlack);
  }
  for (int slot = 0; slot < 900; ++slot) {
    d.display.PlotFitness(slot, fitness(slot + 5));
    PlotOneByOne(expected, slot, fitness(slot + 5));
  }
  d.display.Flush();
  EXPECT_TRUE(d.Picture() == expected);
}

TEST(RunDisplay, TheGenerationsBestIsMarkedBesideThePlot) {
  const struct {
    double fitness;
    int line;      // the marker's row
    int textTop;   // where its label starts: ten rows above, but not above the plot
  } cases[] = {{0.5, kTop + 189, kTop + 179}, {1.0, kTop + 139, kTop + 138}, {0.95, kTop + 144, kTop + 138}, {0.0, kTop + 239, kTop + 229}};
  Display d;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fitness);
    d.display.ShowGenerationBest(c.fitness);
    d.display.Flush();
    const QImage& picture = d.Picture();
    for (int y = kTop + 137; y < kTop + 240; ++y) {
      EXPECT_EQ(picture.pixel(kRight - 207, y), y == c.line ? kMarkerYellow : kBlack) << y;
    }
    for (int x = kRight - 209; x < kRight - 204; ++x) EXPECT_EQ(picture.pixel(x, c.line), kMarkerYellow) << x;
    EXPECT_TRUE(ShowsColour(picture, QRect(kRight - 204, c.textTop, 43, 11), QColor(255, 255, 0)));
    EXPECT_FALSE(ShowsColour(picture, QRect(kRight - 204, kTop + 137, 43, c.textTop - (kTop + 137)), QColor(255, 255, 0)));
    EXPECT_FALSE(ShowsColour(picture, QRect(kRight - 204, c.textTop + 11, 43, kTop + 240 - (c.textTop + 11)),
                             QColor(255, 255, 0)));
  }
}

TEST(RunDisplay, TheBestFitnessTurnsBrightWhenTheThresholdIsMet) {
  const QRect box(QPoint(kRight - 104, kTop + 92), QPoint(kRight - 5, kTop + 116));
  const QColor bright(150, 255, 40);
  const QColor plain(40, 195, 220);
  Display d;
  d.display.ShowBestFitness(0.8123, false);
  d.display.Flush();
  EXPECT_TRUE(ShowsColour(d.Picture(), box, plain));
  EXPECT_FALSE(ShowsColour(d.Picture(), box, bright));
  d.display.ShowBestFitness(0.995, true);
  d.display.Flush();
  EXPECT_TRUE(ShowsColour(d.Picture(), box, bright));
  EXPECT_FALSE(ShowsColour(d.Picture(), box, plain));
  // The frame around it stays.
  EXPECT_EQ(d.Picture().pixel(kRight - 105, kTop + 100), qRgb(70, 180, 70));
}

TEST(RunDisplay, StatusLineAndTextsReplaceWhatTheyShowed) {
  Display d;
  d.display.ShowStatus("**SIMULATION CANCELED**");
  d.display.Flush();
  EXPECT_EQ(d.Picture().pixel(kLeft + 1, kTop + 1), qRgb(0, 80, 0));
  EXPECT_TRUE(ShowsColour(d.Picture(), QRect(kLeft, kTop, kRight, 15), QColor(40, 220, 255), QColor(0, 80, 0)));
  EXPECT_EQ(d.display.Status(), "**SIMULATION CANCELED**");

  // A shorter text leaves nothing of a longer one.
  const QRect place(QPoint(D::kMid + 3, kTop + 48), QPoint(kRight - 5, kTop + 60));
  d.display.ShowText(TextPlace::CurrentGeneration, "Current Generation:1234567890123");
  d.display.Flush();
  const int longEnd = RightmostInk(d.Picture(), place);
  d.display.ShowText(TextPlace::CurrentGeneration, "Current Generation:2");
  d.display.Flush();
  const int shortEnd = RightmostInk(d.Picture(), place);
  EXPECT_GT(shortEnd, place.left() + 40);
  EXPECT_LT(shortEnd, longEnd - 40);
}

}  // namespace
}  // namespace kelvor::ui
