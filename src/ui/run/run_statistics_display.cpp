/*
 * Paints the run's statistics into the area's picture in two stages. Each report method only
 * stores its value and sets a pending flag. Flush later calls the matching Draw method, which
 * compares the value with the copy already shown and repaints the place only when the text or
 * position differs. BeginRun resets all pending and shown state and repaints the whole layout, so
 * the first report at every place draws. Fitness dots go straight into the picture's pixels; past
 * the plot width, each dot becomes a scroll step queued in pendingDots_ and applied in one move by
 * FlushPlot, and every drawn rectangle collects in touched_, which Flush hands to the area to
 * repaint.
 */
#include "ui/run/run_statistics_display.h"

#include <QCoreApplication>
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
  // Subtracting one turns the outside edges into QRect's inclusive corners, so Edges(0, 0, 860,
  // 15) is 860 wide and 15 high.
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

// A place's rectangle and pen colour; kTextPlaces is read by the TextPlace value cast to an index,
// so its order must follow that enumeration.
struct TextPlaceLayout {
  QRect rect;
  QColor colour;
};

// Indexed by TextPlace.
const std::array<TextPlaceLayout, 9> kTextPlaces = {{
    {Edges(D::kRight - 155, D::kTop + 139, D::kRight - 2, D::kTop + 153), kStartTimeText},     // StartTime
    {Edges(D::kMid + 3, D::kTop + 48, D::kRight - 4, D::kTop + 62), kValueText},          // CurrentGeneration
    {Edges(D::kRight - 155, D::kTop + 155, D::kRight - 2, D::kTop + 169), kTotalTimeText},     // TotalTime
    {Edges(D::kRight - 155, D::kTop + 171, D::kRight - 2, D::kTop + 185), kValueText},         // GenerationTime
    {Edges(D::kMid + 3, D::kTop + 62, D::kRight - 4, D::kTop + 77), kValueText},          // UnproductiveCount
    {Edges(D::kMid + 3, D::kTop + 76, D::kRight - 4, D::kTop + 91), kValueText},          // ShrinkageCount
    {Edges(D::kLeft + 3, D::kTop + 48, D::kMid - 3, D::kTop + 62), kValueText},          // AverageFitness
    {Edges(D::kLeft + 3, D::kTop + 62, D::kMid - 3, D::kTop + 77), kValueText},          // AverageDepth
    {Edges(D::kLeft + 3, D::kTop + 76, D::kMid - 3, D::kTop + 91), kValueText},          // AverageSize
}};

const QRect kStatusRect = Edges(D::kLeft, D::kTop, D::kRight, D::kTop + 15);
const QRect kProgressRect = Edges(D::kLeft, D::kTop + 15, D::kRight, D::kTop + 30);
// Every column a dot can take (slots 0 and 1 lie left of the scrolling part, the last
// slot right of the part the layout clears), every row of a fitness in [0, 1].
const QRect kPlotClear = Edges(D::kLeft + 15, D::kTop + 138, D::kRight - 230, D::kTop + 240);
// The part that scrolls, and the columns a scroll step blanks.
const QRect kPlotScroll = Edges(D::kLeft + 16, D::kTop + 137, D::kRight - 230, D::kTop + 241);
constexpr int kScrollBlankTop = D::kTop + 137;
constexpr int kScrollBlankBottom = D::kTop + 240;  // outside
// FlushPlot puts the newest queued dot in this column, and each older one a column further left
// for every later step.
constexpr int kScrolledDotX = D::kRight - 233;
// DrawGenerationBest clears and redraws this strip whole, and both the yellow tick and the value
// text stay inside it.
const QRect kMarkerStrip = Edges(D::kRight - 209, D::kTop + 137, D::kRight - 161, D::kTop + 240);
const QRect kBestBox = Edges(D::kRight - 104, D::kTop + 92, D::kRight - 4, D::kTop + 117);
// DrawLayout writes the corner lines here, one every text height plus two pixels.
const QRect kCornerRect = Edges(664, D::kTop + 264, D::kRight - 6, D::kBottom - 6);

// Text on an opaque background that covers only the text, clipped to box.
void DrawBoxedText(QPainter& p, const QRect& box, int flags, const QString& text, const QColor& pen,
                   const QColor& back) {
  // save and restore keep the clip and pen set here from reaching the caller's later drawing.
  p.save();
  p.setClipRect(box);
  // Only the text's own bounding box, cut to box, gets the background, so the rest of box keeps
  // what lies below it.
  p.fillRect(p.boundingRect(box, flags, text) & box, back);
  p.setPen(pen);
  p.drawText(box, flags, text);
  p.restore();
}

// A one-pixel outline on the rectangle's inner edges: the bottom and right lines lie on
// rect.bottom() and rect.right(), inside it.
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
  // A black outline sets the bar apart from the green frame it touches.
  if (outlinedBar) Frame(p, bar, kBlack);
  p.setFont(font);
  DrawBoxedText(p, titleRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title, kTitleText, kTitleBack);
}

// Each byte of text becomes one character, read as Latin-1, with the length taken from size().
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
  const int needed = QFontMetrics(textFont_).horizontalAdvance(QCoreApplication::translate("kelvor", "Generation Exec Time: 00:00:00"));
  // The GenerationTime place is 153 wide (kRight - 155 to kRight - 2), so room is 150.
  const int room = kTextPlaces[static_cast<size_t>(TextPlace::GenerationTime)].rect.width() - 3;
  // Stretch is a width in percent: a text needing 180 pixels gives 100 * 150 / 180 = 83, but it
  // never goes below 70, so a very wide face is still cut by the place's clip.
  if (needed > room) textFont_.setStretch(std::max(70, 100 * room / needed));
  // The status font is a wide one: 12 pixels a character on average.
  const int average = QFontMetrics(statusFont_).averageCharWidth();
  // An average of 8 pixels gives 150, any average of 12 or more stays at 100, and below 6 the
  // stretch is capped at 200; a zero average leaves the font alone and avoids dividing by zero.
  if (average > 0) statusFont_.setStretch(std::clamp(100 * 12 / average, 100, 200));
}

bool CRunStatisticsDisplay::PlotRow(double fitness, int& y) {
  if (std::isnan(fitness)) return false;
  y = kPlotZeroY - static_cast<int>(std::trunc(100 * std::clamp(fitness, 0.0, 1.0)));
  return true;
}

int CRunStatisticsDisplay::DotGreen(double fitness) {
  // Green runs from 60 at fitness 0 to 235 at fitness 1; 0.5 gives 60 + trunc(87.5) = 147.
  return (60 + static_cast<int>(std::trunc(175 * std::clamp(fitness, 0.0, 1.0)))) % 256;
}

// ---- Layout ---------------------------------------------------------------------------

void CRunStatisticsDisplay::BeginRun() {
  // Clearing the pending flags drops reports made before the run. Clearing the shown flags, with
  // shownProgressEnd_ at -1, which no real bar end reaches, makes the next report at every place
  // draw even if it matches the old value, since the layout wipes it.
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
    // The painter must end before the area repaints, so it lives in this block.
    QPainter painter(&area_.Picture());
    DrawLayout(painter);
  }
  // Nothing partial is left to report: update() repaints the whole area.
  touched_ = QRegion();
  area_.update();
}

void CRunStatisticsDisplay::DrawLayout(QPainter& p) {
  // The whole picture goes black first, so nothing of the background artwork or an earlier run
  // remains.
  p.fillRect(Edges(kLeft, kTop, kRight, kBottom), kBlack);
  Panel(p, Edges(kLeft, kTop + 30, kMid, kTop + 120), Edges(kLeft, kTop + 30, kMid, kTop + 45), Edges(kLeft, kTop + 31, kMid, kTop + 46),
        QCoreApplication::translate("kelvor", "Previous Generation Statistics"), titleFont_, true);
  Panel(p, Edges(kMid, kTop + 30, kRight - 1, kTop + 120), Edges(kMid, kTop + 30, kRight - 1, kTop + 45),
        Edges(kMid, kTop + 31, kRight - 1, kTop + 46), QCoreApplication::translate("kelvor", "Execution Statistics"), titleFont_, true);

  // This frame lies one pixel outside kBestBox on each side, so clearing the box in
  // DrawBestFitness never touches it.
  Frame(p, Edges(kRight - 105, kTop + 91, kRight - 3, kTop + 118), kFrameGreen);
  p.setFont(textFont_);
  DrawBoxedText(p, QRect(kMid + 100, kTop + 105, 200, QFontMetrics(textFont_).height()), Qt::AlignLeft | Qt::AlignTop,
                QCoreApplication::translate("kelvor", "Current Best Fitness:"), kValueText, kBlack);

  Panel(p, Edges(kLeft + 1, kTop + 121, kRight - 160, kTop + 241), Edges(kLeft + 1, kTop + 121, kRight - 160, kTop + 137),
        Edges(kLeft + 1, kTop + 122, kRight - 160, kTop + 137), QCoreApplication::translate("kelvor", "Population Per-Individual Fitness"), titleFont_,
        false);
  // The axes, with ticks at 1, 0.5 and 0.
  p.fillRect(Edges(kLeft + 2, kTop + 140, kLeft + 3, kTop + 240), kAxisBlue);
  p.fillRect(Edges(kRight - 211, kTop + 140, kRight - 210, kTop + 240), kAxisBlue);
  for (int y : {kTop + 140, kTop + 189, kTop + 239}) {
    p.fillRect(Edges(kLeft + 2, y, kLeft + 15, y + 1), kAxisBlue);
    // The right-hand ticks span columns 631 to 649, from just right of the plot up to the axis.
    p.fillRect(Edges(kRight - 229, y, kRight - 210, y + 1), kAxisBlue);
  }

  Panel(p, Edges(kRight - 160, kTop + 121, kRight - 1, kTop + 241), Edges(kRight - 160, kTop + 121, kRight - 1, kTop + 137),
        Edges(kRight - 160, kTop + 121, kRight - 1, kTop + 137), QCoreApplication::translate("kelvor", "Exec Times"), titleFont_, false);
  Panel(p, Edges(kLeft + 1, kTop + 242, kRight - 1, kBottom - 1), Edges(kLeft + 1, kTop + 243, kRight - 1, kTop + 258),
        Edges(kLeft + 1, kTop + 243, kRight - 1, kTop + 258), QCoreApplication::translate("kelvor", "Honor Roll"), titleFont_, false);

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
  // A report only stores its value and marks it pending; many reports between two Flushes cost one
  // drawing of the last.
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
  // A place beyond the nine is ignored.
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
    // Pixels are written as QRgb words straight into the scan lines, which needs a picture of 32
    // bits a pixel; columns 15 to 629 of rows 138 to 239 go black.
    auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
    std::fill(row + kPlotClear.left(), row + kPlotClear.right() + 1, qRgb(0, 0, 0));
  }
  // No rectangle is touched here: Flush adds the plot's rectangle when it sees plotTouched_.
  plotTouched_ = true;
}

void CRunStatisticsDisplay::SetDot(int x, int y, QRgb colour) {
  // No bounds check is made: callers keep x and y inside the picture.
  reinterpret_cast<QRgb*>(area_.Picture().scanLine(y))[x] = colour;
}

void CRunStatisticsDisplay::PlotFitness(int slot, double fitness) {
  int y = 0;
  // For a NaN, shown is false and no dot is drawn, but a slot past the width still counts as a
  // scroll step.
  const bool shown = PlotRow(fitness, y);
  const QRgb colour = qRgb(255, DotGreen(fitness), 20);
  plotTouched_ = true;
  // Slots 0 to kPlotWidth (614) go straight to columns 15 to 629, and a negative slot draws
  // nothing.
  if (slot <= kPlotWidth) {
    if (shown && slot >= 0) SetDot(kLeft + 15 + slot, y, colour);
    return;
  }
  // Each later slot is one scroll step, so the plot moves one column per slot; the dot keeps the
  // step count including its own step.
  ++pendingShift_;
  if (shown) pendingDots_.push_back({pendingShift_, y, colour});
  // Only the newest plot width of dots can still be on the plot.
  if (pendingDots_.size() > 4 * static_cast<size_t>(kPlotWidth)) FlushPlot();
}

void CRunStatisticsDisplay::FlushPlot() {
  if (pendingShift_ == 0) return;
  QImage& picture = area_.Picture();
  const int width = kPlotScroll.width();
  // A long queue blanks the whole part, so the shift is capped at the width: after 700 steps the
  // shift is 614, nothing is moved and every blanked row goes black.
  const int shift = std::min(pendingShift_, width);
  // The scroll steps at once: the part moves left, the columns it leaves are blanked.
  for (int y = kPlotScroll.top(); y <= kPlotScroll.bottom(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y)) + kPlotScroll.left();
    // memmove, because source and destination overlap within the row.
    std::memmove(row, row + shift, static_cast<size_t>(width - shift) * sizeof(QRgb));
    // Only rows 137 to 239 get the blank columns.
    if (y >= kScrollBlankTop && y < kScrollBlankBottom) {
      std::fill(row + (width - shift), row + width + 1, qRgb(0, 0, 0));  // up to and with kRight - 230
    }
  }
  // Each dot was set at kScrolledDotX after its own step and moved with every later one.
  for (const PendingDot& dot : pendingDots_) {
    // The newest dot, whose shiftBefore equals pendingShift_, lands at 627. With three steps
    // queued and a dot after each, they land at 625, 626 and 627. A dot that would fall left of
    // column 16 has scrolled off and is dropped.
    const int x = kScrolledDotX - (pendingShift_ - dot.shiftBefore);
    if (x >= kPlotScroll.left()) SetDot(x, dot.y, dot.colour);
  }
  pendingShift_ = 0;
  pendingDots_.clear();
}

void CRunStatisticsDisplay::EndRun() { Flush(); }

// ---- Drawing what is pending ----------------------------------------------------------

void CRunStatisticsDisplay::Flush() {
  // The plot goes first. The touched rectangle covers columns 15 to 630 and rows 137 to 240, which
  // holds the cleared part, the scrolled part and its last blanked column.
  if (plotTouched_) {
    FlushPlot();
    Touch(Edges(kLeft + 15, kTop + 137, kRight - 229, kTop + 241));
    plotTouched_ = false;
  }
  const bool anyText = std::find(textPending_.begin(), textPending_.end(), true) != textPending_.end();
  // A painter is opened only when some place is pending, so a Flush with only plot work draws
  // nothing else.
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
  // Only the changed region is repainted, and touched_ is emptied for the next round.
  if (!touched_.isEmpty()) area_.UpdatePicture(touched_);
  touched_ = QRegion();
}

void CRunStatisticsDisplay::DrawStatus(QPainter& p) {
  // The flag is cleared before the comparison, so an unchanged status is dropped and not tried
  // again at the next Flush.
  statusPending_ = false;
  if (statusShown_ && shownStatus_ == status_) return;
  statusShown_ = true;
  shownStatus_ = status_;
  // Filling the band first keeps a shorter status from leaving parts of a longer one.
  p.fillRect(kStatusRect, kStatusBand);
  p.setFont(statusFont_);
  DrawBoxedText(p, kStatusRect, Qt::AlignCenter | Qt::TextSingleLine, Latin1(status_), kStatusText, kStatusBand);
  Touch(kStatusRect);
}

void CRunStatisticsDisplay::DrawProgress(QPainter& p) {
  progressPending_ = false;
  // A total of zero or less shows an empty bar, and done beyond total fills it. For example, 3 of
  // 8 gives q = 0.375, end = 322 and the text 38%.
  const double q = total_ > 0 ? std::clamp(static_cast<double>(done_) / total_, 0.0, 1.0) : 0.0;
  const int end = static_cast<int>(kRight * q);
  // No percentage is shown while done is zero.
  const QString text = done_ != 0 ? QString::asprintf("%2.0f%%", 100 * q) : QString();
  if (end == shownProgressEnd_ && text == shownProgressText_) return;
  shownProgressEnd_ = end;
  shownProgressText_ = text;
  // The bar is blue up to end and black from end to the right edge.
  p.fillRect(Edges(kLeft, kTop + 15, end, kTop + 30), kDarkBlue);
  p.fillRect(Edges(end, kTop + 15, kRight, kTop + 30), kBlack);
  if (!text.isEmpty()) {
    p.setFont(progressFont_);
    // The text follows the bar's end but never starts right of kRight - 38, so 100% stays inside
    // the picture.
    const int x = end + 1 < kRight - 37 ? end + 1 : kRight - 38;
    DrawBoxedText(p, Edges(x, kTop + 17, kRight, kTop + 30), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text,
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
  // The clip keeps a long text from drawing over a neighbouring place.
  p.setClipRect(layout.rect);
  p.setPen(layout.colour);
  p.drawText(layout.rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Latin1(texts_[place]));
  p.restore();
  Touch(layout.rect);
}

void CRunStatisticsDisplay::DrawGenerationBest(QPainter& p) {
  generationBestPending_ = false;
  const QString text = QString::asprintf("%1.4f", generationBest_);
  // A NaN best keeps y at kPlotZeroY, so its marker sits at the bottom.
  int y = kPlotZeroY;
  PlotRow(generationBest_, y);
  // Both are compared because the text comes from the unclamped fitness while the row is clamped.
  if (generationBestShown_ && text == shownGenerationBest_ && y == shownGenerationBestRow_) return;
  generationBestShown_ = true;
  shownGenerationBest_ = text;
  shownGenerationBestRow_ = y;
  p.fillRect(kMarkerStrip, kBlack);
  // k is the height above zero in rows, 0 to 100. The yellow tick is the single row y, in columns
  // 651 to 655.
  const int k = kPlotZeroY - y;
  p.fillRect(Edges(kRight - 209, kTop + 239 - k, kRight - 204, kTop + 240 - k), kMarkerYellow);
  // The value's 11-row box starts ten rows above the tick, but never above row 138: k = 100 would
  // give 129, so it moves down to 138.
  const int top = std::max(kTop + 229 - k, kTop + 138);
  p.setFont(markerFont_);
  // Kept inside the strip, which the next marker clears.
  DrawBoxedText(p, Edges(kRight - 204, top, kRight - 161, top + 11), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text,
                kMarkerText, kBlack);
  Touch(kMarkerStrip);
}

void CRunStatisticsDisplay::DrawBestFitness(QPainter& p) {
  bestPending_ = false;
  const QString text = QString::asprintf("%1.4f", best_);
  // A change in either the text or the highlight redraws the box.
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
