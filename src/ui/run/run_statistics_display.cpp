#include "ui/run/run_statistics_display.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/common/fonts.h"
#include "ui/run/statistics_area.h"

namespace kelvor::ui {

namespace {

using D = CRunStatisticsDisplay;

// The layout gives rectangles by their edges, right and bottom outside.
constexpr QRect Edges(int left, int top, int right, int bottom) {
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

const QColor kBlack(0, 0, 0);
const QColor kDarkBlue(10, 10, 160);
const QColor kFrameGreen(70, 180, 70);
const QColor kAxisBlue(0, 0, 150);
const QColor kMarkerYellow(245, 245, 0);
const QColor kTitleText(0, 40, 0);
const QColor kTitleBack(30, 180, 30);
const QColor kStatusBand(0, 80, 0);
const QColor kStatusText(40, 220, 255);
const QColor kValueText(40, 220, 220);
const QColor kTotalTimeText(40, 195, 220);
const QColor kStartTimeText(100, 121, 255);
const QColor kProgressText(100, 121, 255);
const QColor kMarkerText(255, 255, 0);
const QColor kBestHighlighted(150, 255, 40);
const QColor kBestPlain(40, 195, 220);

struct TextPlaceLayout {
  QRect rect;
  QColor colour;
};

// Indexed by TextPlace.
const std::array<TextPlaceLayout, 9> kTextPlaces = {{
    {Edges(D::R - 155, D::T + 139, D::R - 2, D::T + 153), kStartTimeText},     // StartTime
    {Edges(D::kMid + 3, D::T + 48, D::R - 4, D::T + 62), kValueText},          // CurrentGeneration
    {Edges(D::R - 155, D::T + 155, D::R - 2, D::T + 169), kTotalTimeText},     // TotalTime
    {Edges(D::R - 155, D::T + 171, D::R - 2, D::T + 185), kValueText},         // GenerationTime
    {Edges(D::kMid + 3, D::T + 62, D::R - 4, D::T + 77), kValueText},          // UnproductiveCount
    {Edges(D::kMid + 3, D::T + 76, D::R - 4, D::T + 91), kValueText},          // ShrinkageCount
    {Edges(D::L + 3, D::T + 48, D::kMid - 3, D::T + 62), kValueText},          // AverageFitness
    {Edges(D::L + 3, D::T + 62, D::kMid - 3, D::T + 77), kValueText},          // AverageDepth
    {Edges(D::L + 3, D::T + 76, D::kMid - 3, D::T + 91), kValueText},          // AverageSize
}};

const QRect kStatusRect = Edges(D::L, D::T, D::R, D::T + 15);
const QRect kProgressRect = Edges(D::L, D::T + 15, D::R, D::T + 30);
// Every column a dot can take (slots 0 and 1 lie left of the scrolling part, the last
// slot right of the part the layout clears), every row of a fitness in [0, 1].
const QRect kPlotClear = Edges(D::L + 15, D::T + 138, D::R - 230, D::T + 240);
// The part that scrolls, and the columns a scroll step blanks.
const QRect kPlotScroll = Edges(D::L + 16, D::T + 137, D::R - 230, D::T + 241);
constexpr int kScrollBlankTop = D::T + 137;
constexpr int kScrollBlankBottom = D::T + 240;  // outside
constexpr int kScrolledDotX = D::R - 233;
const QRect kMarkerStrip = Edges(D::R - 209, D::T + 137, D::R - 161, D::T + 240);
const QRect kBestBox = Edges(D::R - 104, D::T + 92, D::R - 4, D::T + 117);
const QRect kCornerRect = Edges(664, D::T + 264, D::R - 6, D::B - 6);

// Text on an opaque background that covers only the text, clipped to box.
void DrawBoxedText(QPainter& p, const QRect& box, int flags, const QString& text, const QColor& pen,
                   const QColor& back) {
  p.save();
  p.setClipRect(box);
  p.fillRect(p.boundingRect(box, flags, text) & box, back);
  p.setPen(pen);
  p.drawText(box, flags, text);
  p.restore();
}

void Frame(QPainter& p, const QRect& rect, const QColor& colour) {
  p.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), colour);
  p.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), colour);
  p.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), colour);
  p.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), colour);
}

// A framed panel with its title on a green bar.
void Panel(QPainter& p, const QRect& frame, const QRect& bar, const QRect& titleRect, const QString& title,
           const QFont& font, bool outlinedBar) {
  Frame(p, frame, kFrameGreen);
  p.fillRect(bar, kFrameGreen);
  if (outlinedBar) Frame(p, bar, kBlack);
  p.setFont(font);
  DrawBoxedText(p, titleRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title, kTitleText, kTitleBack);
}

QString Latin1(const std::string& text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

CRunStatisticsDisplay::CRunStatisticsDisplay(CStatisticsArea& area)
    : area_(area),
      textFont_(CellFont(FontFace::Sans, 13)),
      titleFont_(CellFont(FontFace::Sans, 14, QFont::Bold)),
      valueFont_(CellFont(FontFace::Courier, 28, QFont::Bold)),
      markerFont_(CellFont(FontFace::Times, 14)),
      statusFont_(CellFont(FontFace::Arial, 14, QFont::Bold)),
      progressFont_(CellFont(FontFace::Sans, 14, QFont::Bold)) {
  // The narrowest place must hold its longest text, whatever face stands in for the
  // layout's own.
  const int needed = QFontMetrics(textFont_).horizontalAdvance(QStringLiteral("Generation Exec Time: 00:00:00"));
  const int room = kTextPlaces[static_cast<size_t>(TextPlace::GenerationTime)].rect.width() - 3;
  if (needed > room) textFont_.setStretch(std::max(70, 100 * room / needed));
  // The status font is a wide one: 12 pixels a character on average.
  const int average = QFontMetrics(statusFont_).averageCharWidth();
  if (average > 0) statusFont_.setStretch(std::clamp(100 * 12 / average, 100, 200));
}

bool CRunStatisticsDisplay::PlotRow(double fitness, int& y) {
  if (std::isnan(fitness)) return false;
  y = kPlotZeroY - static_cast<int>(std::trunc(100 * std::clamp(fitness, 0.0, 1.0)));
  return true;
}

int CRunStatisticsDisplay::DotGreen(double fitness) {
  return (60 + static_cast<int>(std::trunc(175 * std::clamp(fitness, 0.0, 1.0)))) % 256;
}

// ---- Layout ---------------------------------------------------------------------------

void CRunStatisticsDisplay::BeginRun() {
  statusPending_ = progressPending_ = generationBestPending_ = bestPending_ = plotTouched_ = false;
  textPending_.fill(false);
  status_.clear();
  pendingShift_ = 0;
  pendingDots_.clear();
  statusShown_ = generationBestShown_ = bestShown_ = false;
  textShown_.fill(false);
  shownProgressEnd_ = -1;
  shownProgressText_.clear();
  {
    QPainter painter(&area_.Picture());
    DrawLayout(painter);
  }
  touched_ = QRegion();
  area_.update();
}

void CRunStatisticsDisplay::DrawLayout(QPainter& p) {
  p.fillRect(Edges(L, T, R, B), kBlack);
  Panel(p, Edges(L, T + 30, kMid, T + 120), Edges(L, T + 30, kMid, T + 45), Edges(L, T + 31, kMid, T + 46),
        QStringLiteral("Previous Generation Statistics"), titleFont_, true);
  Panel(p, Edges(kMid, T + 30, R - 1, T + 120), Edges(kMid, T + 30, R - 1, T + 45),
        Edges(kMid, T + 31, R - 1, T + 46), QStringLiteral("Execution Statistics"), titleFont_, true);

  Frame(p, Edges(R - 105, T + 91, R - 3, T + 118), kFrameGreen);
  p.setFont(textFont_);
  DrawBoxedText(p, QRect(kMid + 100, T + 105, 200, QFontMetrics(textFont_).height()), Qt::AlignLeft | Qt::AlignTop,
                QStringLiteral("Current Best Fitness:"), kValueText, kBlack);

  Panel(p, Edges(L + 1, T + 121, R - 160, T + 241), Edges(L + 1, T + 121, R - 160, T + 137),
        Edges(L + 1, T + 122, R - 160, T + 137), QStringLiteral("Population Per-Individual Fitness"), titleFont_,
        false);
  // The axes, with ticks at 1, 0.5 and 0.
  p.fillRect(Edges(L + 2, T + 140, L + 3, T + 240), kAxisBlue);
  p.fillRect(Edges(R - 211, T + 140, R - 210, T + 240), kAxisBlue);
  for (int y : {T + 140, T + 189, T + 239}) {
    p.fillRect(Edges(L + 2, y, L + 15, y + 1), kAxisBlue);
    p.fillRect(Edges(R - 229, y, R - 210, y + 1), kAxisBlue);
  }

  Panel(p, Edges(R - 160, T + 121, R - 1, T + 241), Edges(R - 160, T + 121, R - 1, T + 137),
        Edges(R - 160, T + 121, R - 1, T + 137), QStringLiteral("Exec Times"), titleFont_, false);
  Panel(p, Edges(L + 1, T + 242, R - 1, B - 1), Edges(L + 1, T + 243, R - 1, T + 258),
        Edges(L + 1, T + 243, R - 1, T + 258), QStringLiteral("Honor Roll"), titleFont_, false);

  p.setFont(textFont_);
  p.setPen(kTotalTimeText);
  const int line = QFontMetrics(textFont_).height() + 2;
  for (qsizetype i = 0; i < cornerLines_.size(); ++i) {
    p.drawText(QRect(kCornerRect.left(), kCornerRect.top() + static_cast<int>(i) * line, kCornerRect.width(), line),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, cornerLines_[i]);
  }
}

// ---- Reports --------------------------------------------------------------------------

void CRunStatisticsDisplay::ShowStatus(const std::string& text) {
  status_ = text;
  statusPending_ = true;
}

void CRunStatisticsDisplay::ShowProgress(int done, int total) {
  done_ = done;
  total_ = total;
  progressPending_ = true;
}

void CRunStatisticsDisplay::ShowText(TextPlace place, const std::string& text) {
  const auto index = static_cast<size_t>(place);
  if (index >= kPlaces) return;
  texts_[index] = text;
  textPending_[index] = true;
}

void CRunStatisticsDisplay::ShowGenerationBest(double fitness) {
  generationBest_ = fitness;
  generationBestPending_ = true;
}

void CRunStatisticsDisplay::ShowBestFitness(double fitness, bool highlighted) {
  best_ = fitness;
  bestHighlighted_ = highlighted;
  bestPending_ = true;
}

void CRunStatisticsDisplay::BeginGeneration() {
  // Clearing covers everything a pending scroll would have moved.
  pendingShift_ = 0;
  pendingDots_.clear();
  QImage& picture = area_.Picture();
  for (int y = kPlotClear.top(); y <= kPlotClear.bottom(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
    std::fill(row + kPlotClear.left(), row + kPlotClear.right() + 1, qRgb(0, 0, 0));
  }
  plotTouched_ = true;
}

void CRunStatisticsDisplay::SetDot(int x, int y, QRgb colour) {
  reinterpret_cast<QRgb*>(area_.Picture().scanLine(y))[x] = colour;
}

void CRunStatisticsDisplay::PlotFitness(int slot, double fitness) {
  int y = 0;
  const bool shown = PlotRow(fitness, y);
  const QRgb colour = qRgb(255, DotGreen(fitness), 20);
  plotTouched_ = true;
  if (slot <= kPlotWidth) {
    if (shown && slot >= 0) SetDot(L + 15 + slot, y, colour);
    return;
  }
  ++pendingShift_;
  if (shown) pendingDots_.push_back({pendingShift_, y, colour});
  // Only the newest plot width of dots can still be on the plot.
  if (pendingDots_.size() > 4 * static_cast<size_t>(kPlotWidth)) FlushPlot();
}

void CRunStatisticsDisplay::FlushPlot() {
  if (pendingShift_ == 0) return;
  QImage& picture = area_.Picture();
  const int width = kPlotScroll.width();
  const int shift = std::min(pendingShift_, width);
  // The scroll steps at once: the part moves left, the columns it leaves are blanked.
  for (int y = kPlotScroll.top(); y <= kPlotScroll.bottom(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y)) + kPlotScroll.left();
    std::memmove(row, row + shift, static_cast<size_t>(width - shift) * sizeof(QRgb));
    if (y >= kScrollBlankTop && y < kScrollBlankBottom) {
      std::fill(row + (width - shift), row + width + 1, qRgb(0, 0, 0));  // up to and with R - 230
    }
  }
  // Each dot was set at kScrolledDotX after its own step and moved with every later one.
  for (const PendingDot& dot : pendingDots_) {
    const int x = kScrolledDotX - (pendingShift_ - dot.shiftBefore);
    if (x >= kPlotScroll.left()) SetDot(x, dot.y, dot.colour);
  }
  pendingShift_ = 0;
  pendingDots_.clear();
}

void CRunStatisticsDisplay::EndRun() { Flush(); }

// ---- Drawing what is pending ----------------------------------------------------------

void CRunStatisticsDisplay::Flush() {
  if (plotTouched_) {
    FlushPlot();
    Touch(Edges(L + 15, T + 137, R - 229, T + 241));
    plotTouched_ = false;
  }
  const bool anyText = std::find(textPending_.begin(), textPending_.end(), true) != textPending_.end();
  if (statusPending_ || progressPending_ || anyText || generationBestPending_ || bestPending_) {
    QPainter painter(&area_.Picture());
    if (statusPending_) DrawStatus(painter);
    if (progressPending_) DrawProgress(painter);
    for (size_t place = 0; place < kPlaces; ++place) {
      if (textPending_[place]) DrawText(painter, place);
    }
    if (generationBestPending_) DrawGenerationBest(painter);
    if (bestPending_) DrawBestFitness(painter);
  }
  if (!touched_.isEmpty()) area_.UpdatePicture(touched_);
  touched_ = QRegion();
}

void CRunStatisticsDisplay::DrawStatus(QPainter& p) {
  statusPending_ = false;
  if (statusShown_ && shownStatus_ == status_) return;
  statusShown_ = true;
  shownStatus_ = status_;
  p.fillRect(kStatusRect, kStatusBand);
  p.setFont(statusFont_);
  DrawBoxedText(p, kStatusRect, Qt::AlignCenter | Qt::TextSingleLine, Latin1(status_), kStatusText, kStatusBand);
  Touch(kStatusRect);
}

void CRunStatisticsDisplay::DrawProgress(QPainter& p) {
  progressPending_ = false;
  const double q = total_ > 0 ? std::clamp(static_cast<double>(done_) / total_, 0.0, 1.0) : 0.0;
  const int end = static_cast<int>(R * q);
  const QString text = done_ != 0 ? QString::asprintf("%2.0f%%", 100 * q) : QString();
  if (end == shownProgressEnd_ && text == shownProgressText_) return;
  shownProgressEnd_ = end;
  shownProgressText_ = text;
  p.fillRect(Edges(L, T + 15, end, T + 30), kDarkBlue);
  p.fillRect(Edges(end, T + 15, R, T + 30), kBlack);
  if (!text.isEmpty()) {
    p.setFont(progressFont_);
    const int x = end + 1 < R - 37 ? end + 1 : R - 38;
    DrawBoxedText(p, Edges(x, T + 17, R, T + 30), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text,
                  kProgressText, kBlack);
  }
  Touch(kProgressRect);
}

void CRunStatisticsDisplay::DrawText(QPainter& p, size_t place) {
  textPending_[place] = false;
  if (textShown_[place] && shownTexts_[place] == texts_[place]) return;
  textShown_[place] = true;
  shownTexts_[place] = texts_[place];
  const TextPlaceLayout& layout = kTextPlaces[place];
  p.setFont(textFont_);
  // The band of one line is cleared first, so that a shorter text leaves nothing of a
  // longer one behind; the places' rectangles overlap by a row below that band.
  const int band = std::min(layout.rect.height(), QFontMetrics(textFont_).height());
  const QRect line(layout.rect.left(), layout.rect.top(), layout.rect.width(), band);
  p.fillRect(line, kBlack);
  p.save();
  p.setClipRect(layout.rect);
  p.setPen(layout.colour);
  p.drawText(layout.rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Latin1(texts_[place]));
  p.restore();
  Touch(layout.rect);
}

void CRunStatisticsDisplay::DrawGenerationBest(QPainter& p) {
  generationBestPending_ = false;
  const QString text = QString::asprintf("%1.4f", generationBest_);
  int y = kPlotZeroY;
  PlotRow(generationBest_, y);
  if (generationBestShown_ && text == shownGenerationBest_ && y == shownGenerationBestRow_) return;
  generationBestShown_ = true;
  shownGenerationBest_ = text;
  shownGenerationBestRow_ = y;
  p.fillRect(kMarkerStrip, kBlack);
  const int k = kPlotZeroY - y;
  p.fillRect(Edges(R - 209, T + 239 - k, R - 204, T + 240 - k), kMarkerYellow);
  const int top = std::max(T + 229 - k, T + 138);
  p.setFont(markerFont_);
  // Kept inside the strip, which the next marker clears.
  DrawBoxedText(p, Edges(R - 204, top, R - 161, top + 11), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text,
                kMarkerText, kBlack);
  Touch(kMarkerStrip);
}

void CRunStatisticsDisplay::DrawBestFitness(QPainter& p) {
  bestPending_ = false;
  const QString text = QString::asprintf("%1.4f", best_);
  if (bestShown_ && text == shownBest_ && bestHighlighted_ == shownBestHighlighted_) return;
  bestShown_ = true;
  shownBest_ = text;
  shownBestHighlighted_ = bestHighlighted_;
  p.fillRect(kBestBox, kBlack);
  p.setFont(valueFont_);
  DrawBoxedText(p, kBestBox, Qt::AlignCenter | Qt::TextSingleLine, text,
                bestHighlighted_ ? kBestHighlighted : kBestPlain, kBlack);
  Touch(kBestBox);
}

}  // namespace kelvor::ui
