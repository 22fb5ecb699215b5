/*
 * Paints every picture the program shows with QPainter instead of loading image files: the intro
 * picture, the statistics background, the honor roll face, the toolbar images and the application
 * icon. PaintHelix draws the double helix that all of them share, in any size, from a Helix that
 * sets its extent, wave, colours, width and glow. The intro picture also draws glassware with the
 * flask and test-tube helpers. Toolbar images are designed in a 16-unit square and the application
 * icon in a 32-unit square, and both are scaled to the pixmap size, so one drawing serves every
 * size.
 */
#include "ui/common/artwork.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>
#include <cmath>
#include <functional>
#include <numbers>

#include "ui/common/fonts.h"

namespace kelvor::ui {

namespace {

constexpr double kPi = std::numbers::pi;

// Two strands winding around a horizontal axis from x0 to x1, with rungs between them.
// Each strand is drawn first wide and faint (its glow), then narrow and bright.
struct Helix {
  // The strands span x0 to x1 around the axis at centreY. Wavelength is the length of one full
  // turn in x, and phase is in radians.
  double x0, x1, centreY, amplitude, wavelength, phase;
  QColor strandA, strandB, rung;
  double width;
  double glow;  // extra width of the glow; 0 for none
};

// The strand's height at x. A shift of 0 gives one strand and a shift of pi gives its mirror
// across the axis; with phase 0, the strand is at centreY at x0 and at centreY plus amplitude a
// quarter wavelength later.
double StrandY(const Helix& h, double x, double shift) {
  return h.centreY + h.amplitude * std::sin(2 * kPi * (x - h.x0) / h.wavelength + h.phase + shift);
}

void PaintHelix(QPainter& p, const Helix& h) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::NoBrush);
  // Rungs first, so that the strands pass over their ends.
  const double rungStep = h.wavelength / 10;
  for (double x = h.x0 + rungStep / 2; x < h.x1; x += rungStep) {
    QColor colour = h.rung;
    // The alpha runs from 0.35 to 0.75 and is highest where the strands meet at the axis.
    colour.setAlphaF(0.35 + 0.4 * std::fabs(std::cos(2 * kPi * (x - h.x0) / h.wavelength + h.phase)));
    // Rungs are 2.5 times thinner than the strands but never thinner than 1.
    p.setPen(QPen(colour, std::max(1.0, h.width / 2.5), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(x, StrandY(h, x, 0)), QPointF(x, StrandY(h, x, kPi)));
  }
  for (int strand = 0; strand < 2; ++strand) {
    QPainterPath path;
    const double shift = strand == 0 ? 0 : kPi;
    // Short steps on short waves, so that the icon's helix stays round at 256 px.
    const double step = std::min(1.0, h.wavelength / 64);
    path.moveTo(h.x0, StrandY(h, h.x0, shift));
    for (double x = h.x0 + step; x <= h.x1; x += step) path.lineTo(x, StrandY(h, x, shift));
    const QColor colour = strand == 0 ? h.strandA : h.strandB;
    if (h.glow > 0) {
      // Three faint passes of widths width + 3·glow, + 2·glow and + glow, widest first, so that
      // the overlaps brighten toward the core. For a width of 4 and a glow of 5 they are 19, 14
      // and 9.
      for (int layer = 3; layer >= 1; --layer) {
        QColor halo = colour;
        halo.setAlpha(28);
        p.setPen(QPen(halo, h.width + h.glow * layer, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
      }
    }
    p.setPen(QPen(colour, h.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
  }
  // Restores the caller's painter state, including the antialiasing hint and brush changed above.
  p.restore();
}

// A round-bottomed flask: neck from (cx, top) down into a bulb of radius r.
void PaintFlask(QPainter& p, double cx, double top, double neck, double r, const QColor& liquid) {
  QPainterPath glass;
  const double neckHalf = neck / 2;
  // The bulb's centre lies 2.6 radii below the top. For r = 38 and top = 190, that is 288.8.
  const double bulbCentre = top + r * 1.6 + r;
  glass.moveTo(cx - neckHalf, top);
  glass.lineTo(cx - neckHalf, bulbCentre - r * 0.9);
  // Qt angles start at three o'clock and go counterclockwise, so the arc starts at the upper left
  // at 120° and sweeps 300° down, around and up to the upper right, leaving the gap where the neck
  // joins.
  glass.arcTo(QRectF(cx - r, bulbCentre - r, 2 * r, 2 * r), 90 + 30, 300);
  glass.lineTo(cx + neckHalf, top);
  QPainterPath fill;
  // The liquid is the bulb inset by 3 and cut to the part below a level 0.15 r above the centre.
  fill.addEllipse(QRectF(cx - r + 3, bulbCentre - r + 3, 2 * r - 6, 2 * r - 6));
  QPainterPath level;
  level.addRect(QRectF(cx - r, bulbCentre - r * 0.15, 2 * r, 2 * r));
  p.setBrush(liquid);
  p.setPen(Qt::NoPen);
  p.drawPath(fill.intersected(level));
  p.setBrush(QColor(255, 255, 255, 70));
  p.setPen(QPen(QColor(90, 110, 130), 2));
  p.drawPath(glass);
  // The lip reaches 3 units past each side of the neck.
  p.drawLine(QPointF(cx - neckHalf - 3, top), QPointF(cx + neckHalf + 3, top));
}

// A conical flask with a narrow neck.
void PaintConicalFlask(QPainter& p, double cx, double top, double height, double base, const QColor& liquid) {
  const double neckHalf = base / 7;
  QPolygonF glass;
  glass << QPointF(cx - neckHalf, top) << QPointF(cx - neckHalf, top + height * 0.3)
        << QPointF(cx - base / 2, top + height) << QPointF(cx + base / 2, top + height)
        << QPointF(cx + neckHalf, top + height * 0.3) << QPointF(cx + neckHalf, top);
  const double levelY = top + height * 0.62;
  // t is how far down the slanted wall the liquid level sits: (0.62 − 0.3) / 0.7 ≈ 0.457. For a
  // base of 78, the half width grows from about 11.1 at the shoulder to about 23.9 at the level.
  const double t = (levelY - (top + height * 0.3)) / (height * 0.7);
  const double halfAtLevel = neckHalf + t * (base / 2 - neckHalf);
  QPolygonF liquidShape;
  liquidShape << QPointF(cx - halfAtLevel + 2, levelY) << QPointF(cx - base / 2 + 3, top + height - 2)
              << QPointF(cx + base / 2 - 3, top + height - 2) << QPointF(cx + halfAtLevel - 2, levelY);
  p.setPen(Qt::NoPen);
  p.setBrush(liquid);
  p.drawPolygon(liquidShape);
  p.setBrush(QColor(255, 255, 255, 70));
  p.setPen(QPen(QColor(90, 110, 130), 2));
  p.drawPolygon(glass);
}

void PaintTestTubes(QPainter& p, double left, double bottom, const std::vector<QColor>& liquids) {
  // The rack.
  p.setPen(QPen(QColor(120, 90, 60), 2));
  p.setBrush(QColor(170, 130, 90));
  // Each tube takes 22 units, plus 10 for the rack's ends. Four tubes give a rack 98 wide.
  const double width = 22.0 * static_cast<double>(liquids.size()) + 10;
  p.drawRect(QRectF(left, bottom - 38, width, 7));
  p.drawRect(QRectF(left, bottom - 6, width, 6));
  for (size_t i = 0; i < liquids.size(); ++i) {
    const double x = left + 8 + 22.0 * static_cast<double>(i);
    QPainterPath tube;
    tube.moveTo(x, bottom - 70);
    tube.lineTo(x, bottom - 16);
    // Closes the 12-wide tube with a half ellipse at the bottom; the top is left open.
    tube.arcTo(QRectF(x, bottom - 23, 12, 14), 180, 180);
    tube.lineTo(x + 12, bottom - 70);
    QPainterPath level;
    // The liquid level steps down by 6 for each tube, in a cycle of three.
    level.addRect(QRectF(x, bottom - 45 + 6.0 * static_cast<double>(i % 3), 12, 60));
    p.setPen(Qt::NoPen);
    p.setBrush(liquids[i]);
    p.drawPath(tube.intersected(level));
    p.setBrush(QColor(255, 255, 255, 60));
    p.setPen(QPen(QColor(90, 110, 130), 1.5));
    p.drawPath(tube);
  }
}

}  // namespace

QImage PaintIntroPicture() {
  // Layers are painted back to front: the wall and bench, the glassware, the helix, the title,
  // then the version box, so that each one covers the last.
  QImage image(kIntroPictureSize, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = image.width();
  const double h = image.height();

  // Pale wall and a bench.
  QLinearGradient wall(0, 0, 0, h);
  wall.setColorAt(0, QColor(238, 244, 250));
  wall.setColorAt(1, QColor(214, 226, 238));
  p.fillRect(image.rect(), wall);
  p.setPen(QPen(QColor(226, 234, 243), 1));
  // Faint wall stripes every 40 px, stopping at the bench edge at y = 300.
  for (int x = 0; x < image.width(); x += 40) p.drawLine(x, 0, x, 300);
  QLinearGradient bench(0, 300, 0, h);
  bench.setColorAt(0, QColor(196, 206, 216));
  bench.setColorAt(1, QColor(170, 182, 194));
  p.fillRect(QRectF(0, 300, w, h - 300), bench);
  p.setPen(QPen(QColor(150, 162, 176), 2));
  p.drawLine(QPointF(0, 300), QPointF(w, 300));

  PaintFlask(p, 90, 190, 16, 38, QColor(90, 170, 230, 170));
  PaintConicalFlask(p, 185, 215, 86, 78, QColor(120, 210, 130, 170));
  PaintTestTubes(p, 405, 300, {QColor(230, 90, 90, 190), QColor(240, 200, 60, 190), QColor(90, 140, 230, 190),
                               QColor(160, 100, 210, 190)});
  PaintFlask(p, 540, 205, 12, 28, QColor(240, 160, 70, 170));

  // The helix above the glassware.
  PaintHelix(p, {30, w - 30, 62, 26, 190, 0.4, QColor(214, 60, 70), QColor(50, 100, 210), QColor(235, 175, 40),
                 5, 0});

  // Title and subtitle.
  p.setPen(QColor(30, 50, 90));
  p.setFont(PixelFont(FontFace::Sans, 56, QFont::Bold));
  p.drawText(QRectF(0, 100, w, 70), Qt::AlignCenter, QStringLiteral("Kelvor"));
  p.setPen(QColor(60, 80, 110));
  p.setFont(PixelFont(FontFace::Sans, 17));
  // The strings are translated in the "kelvor" context, since this function belongs to no QObject.
  p.drawText(QRectF(0, 164, w, 26), Qt::AlignCenter, QCoreApplication::translate("kelvor", "A workbench for genetic programming"));

  // Version box.
  const QRectF box(w - 150, h - 46, 136, 32);
  p.setPen(QPen(QColor(90, 110, 140), 1));
  p.setBrush(QColor(250, 252, 255));
  p.drawRoundedRect(box, 4, 4);
  p.setPen(QColor(40, 60, 90));
  p.setFont(PixelFont(FontFace::Sans, 13));
  p.drawText(box, Qt::AlignCenter, QCoreApplication::translate("kelvor", "Version %1").arg(QStringLiteral(KELVOR_VERSION)));
  return image;
}

QImage PaintStatisticsBackground() {
  QImage image(kStatisticsPictureSize, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = image.width();
  const double h = image.height();

  QLinearGradient room(0, 0, 0, h);
  room.setColorAt(0, QColor(6, 12, 46));
  room.setColorAt(0.7, QColor(10, 22, 78));
  room.setColorAt(1, QColor(4, 10, 40));
  p.fillRect(image.rect(), room);
  // A faint grid on the walls and the silhouettes of glassware on a shelf.
  p.setPen(QPen(QColor(30, 50, 120, 90), 1));
  // The grid is spaced every 43 px in both directions.
  for (int x = 0; x < image.width(); x += 43) p.drawLine(x, 0, x, image.height());
  for (int y = 0; y < image.height(); y += 43) p.drawLine(0, y, image.width(), y);
  p.setPen(QPen(QColor(60, 90, 170, 110), 2));
  p.setBrush(QColor(20, 40, 110, 110));
  p.drawRect(QRectF(30, 290, w - 60, 6));
  // Nine shelf silhouettes, 90 apart, with bulb radii cycling through 14, 19 and 24 and a neck
  // above each.
  for (int i = 0; i < 9; ++i) {
    const double x = 70 + i * 90.0;
    const double r = 14 + (i % 3) * 5;
    p.drawEllipse(QPointF(x, 290 - r), r, r);
    p.drawRect(QRectF(x - 4, 290 - 2 * r - 22, 8, 24));
  }

  // The glowing helix, crossing the picture corner to corner.
  p.save();
  // Rotates by −12° about the picture's centre: move the centre to the origin, rotate, then move
  // it back.
  p.translate(w / 2, h / 2);
  p.rotate(-12);
  p.translate(-w / 2, -h / 2);
  // The helix starts 40 before the left edge and ends 40 past the right, so its ends stay outside
  // the picture after the tilt.
  PaintHelix(p, {-40, w + 40, h / 2, 62, 300, 0.0, QColor(255, 70, 60), QColor(70, 140, 255), QColor(255, 220, 60),
                 4, 5});
  p.restore();

  // The name across the middle.
  p.fillRect(QRectF(0, h / 2 - 17, w, 34), QColor(0, 0, 20, 150));
  QFont font = PixelFont(FontFace::Sans, 22, QFont::Bold);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 6);
  p.setFont(font);
  p.setPen(QColor(60, 230, 240));
  p.drawText(QRectF(0, h / 2 - 17, w, 34), Qt::AlignCenter, QCoreApplication::translate("kelvor", "KELVOR  GENETIC PROGRAMMING WORKBENCH"));
  return image;
}

QImage PaintHonorRollFace() {
  QImage image(kHonorRollFaceSize, QImage::Format_RGB32);
  image.fill(QColor(212, 208, 200));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient gold(8, 0, 37, 0);
  gold.setColorAt(0, QColor(170, 120, 20));
  gold.setColorAt(0.45, QColor(255, 222, 100));
  gold.setColorAt(1, QColor(160, 110, 15));
  p.setPen(QPen(QColor(120, 85, 10), 1));
  p.setBrush(gold);
  // Handles, cup, stem and foot.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(190, 140, 30), 2.2));
  // Qt arc angles are in sixteenths of a degree; this arc covers the left half of its circle, and
  // the next one covers the right half.
  p.drawArc(QRectF(5, 5, 12, 12), 90 * 16, 180 * 16);
  p.drawArc(QRectF(28, 5, 12, 12), -90 * 16, 180 * 16);
  p.setPen(QPen(QColor(120, 85, 10), 1));
  p.setBrush(gold);
  QPainterPath cup;
  cup.moveTo(10, 3);
  cup.lineTo(35, 3);
  cup.cubicTo(35, 16, 30, 22, 22.5, 23);
  cup.cubicTo(15, 22, 10, 16, 10, 3);
  p.drawPath(cup);
  p.drawRect(QRectF(20.5, 23, 4, 4));
  p.drawRect(QRectF(15, 27, 15, 3));
  // The helix on the cup.
  PaintHelix(p, {13, 32, 10, 3.2, 9.5, 0, QColor(200, 40, 40), QColor(40, 70, 190), QColor(90, 60, 10), 1.2, 0});
  return image;
}

namespace {

// Draws one toolbar image into a 16 by 16 square scaled to the pixmap.
QPixmap ToolPixmap(ToolImage image, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 16.0, size / 16.0);
  const QPen outline(QColor(40, 40, 40), 1);
  // A white sheet with its top-right corner cut off by 3 units.
  auto page = [&](double x, double y, double pw, double ph) {
    QPolygonF sheet;
    sheet << QPointF(x, y) << QPointF(x + pw - 3, y) << QPointF(x + pw, y + 3) << QPointF(x + pw, y + ph)
          << QPointF(x, y + ph);
    p.setPen(outline);
    p.setBrush(Qt::white);
    p.drawPolygon(sheet);
  };
  switch (image) {
    case ToolImage::New:
      page(3.5, 1.5, 9, 13);
      p.setPen(QPen(QColor(235, 175, 30), 1.5));
      p.drawLine(QPointF(11, 1), QPointF(15, 5));
      p.drawLine(QPointF(15, 1), QPointF(11, 5));
      break;
    case ToolImage::Open: {
      p.setPen(outline);
      p.setBrush(QColor(230, 190, 80));
      p.drawRect(QRectF(1.5, 4.5, 12, 9));
      p.setBrush(QColor(250, 215, 110));
      QPolygonF flap;
      flap << QPointF(3.5, 7.5) << QPointF(15.5, 7.5) << QPointF(13.5, 13.5) << QPointF(1.5, 13.5);
      p.drawPolygon(flap);
      p.setPen(QPen(QColor(30, 110, 30), 1.5));
      p.drawArc(QRectF(8, 0.5, 6, 6), 0, 180 * 16);
      break;
    }
    case ToolImage::Save:
      p.setPen(outline);
      p.setBrush(QColor(60, 90, 170));
      p.drawRect(QRectF(1.5, 1.5, 13, 13));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(4.5, 1.5, 7, 5));
      p.setBrush(QColor(200, 200, 200));
      p.drawRect(QRectF(4.5, 9.5, 7, 5));
      break;
    case ToolImage::Cut:
      p.setPen(QPen(QColor(40, 40, 40), 1.2));
      p.drawLine(QPointF(5, 1), QPointF(10, 10));
      p.drawLine(QPointF(11, 1), QPointF(6, 10));
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(QColor(180, 30, 30), 1.4));
      p.drawEllipse(QPointF(4.5, 12.5), 2.5, 2.5);
      p.drawEllipse(QPointF(11.5, 12.5), 2.5, 2.5);
      break;
    case ToolImage::Copy:
      page(1.5, 1.5, 8, 10);
      page(6.5, 4.5, 8, 10);
      break;
    case ToolImage::Paste:
      p.setPen(outline);
      p.setBrush(QColor(180, 130, 70));
      p.drawRect(QRectF(1.5, 2.5, 10, 12));
      p.setBrush(QColor(120, 120, 120));
      p.drawRect(QRectF(4.5, 1.5, 4, 3));
      page(7.5, 6.5, 7, 8);
      break;
    case ToolImage::Print:
      p.setPen(outline);
      p.setBrush(Qt::white);
      p.drawRect(QRectF(4.5, 1.5, 7, 5));
      p.setBrush(QColor(170, 170, 170));
      p.drawRect(QRectF(1.5, 6.5, 13, 6));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(4.5, 10.5, 7, 4));
      break;
    case ToolImage::About:
    // Both images share one drawing. ContextHelp uses a smaller circle moved right with a question
    // mark and adds a pointer arrow on the left; About uses a larger centred circle with an i.
    case ToolImage::ContextHelp: {
      const bool arrow = image == ToolImage::ContextHelp;
      const double cx = arrow ? 11 : 8;
      p.setPen(QPen(QColor(20, 60, 150), 1));
      p.setBrush(QColor(70, 120, 220));
      p.drawEllipse(QPointF(cx, 8), arrow ? 4.5 : 6.5, arrow ? 4.5 : 6.5);
      p.setPen(Qt::white);
      QFont font = PixelFont(FontFace::Sans, arrow ? 8 : 11, QFont::Bold);
      p.setFont(font);
      p.drawText(QRectF(cx - 6, 2, 12, 12), Qt::AlignCenter, arrow ? QStringLiteral("?") : QStringLiteral("i"));
      if (arrow) {
        QPolygonF pointer;
        pointer << QPointF(1, 1) << QPointF(1, 11) << QPointF(3.5, 8.5) << QPointF(5.5, 12.5) << QPointF(7, 11.8)
                << QPointF(5, 7.8) << QPointF(8, 7.8);
        p.setPen(QPen(Qt::black, 0.8));
        p.setBrush(Qt::white);
        p.drawPolygon(pointer);
      }
      break;
    }
    case ToolImage::Execute: {
      QPolygonF play;
      play << QPointF(4, 2) << QPointF(14, 8) << QPointF(4, 14);
      p.setPen(QPen(QColor(20, 100, 30), 1));
      p.setBrush(QColor(60, 180, 70));
      p.drawPolygon(play);
      break;
    }
    case ToolImage::Stop:
      p.setPen(QPen(QColor(130, 20, 20), 1));
      p.setBrush(QColor(210, 50, 50));
      p.drawRoundedRect(QRectF(3, 3, 10, 10), 1.5, 1.5);
      break;
  }
  return pixmap;
}

// A transparent square, so the icon's rounded corners show whatever lies behind them.
QPixmap ApplicationPixmap(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  PaintApplicationIcon(p, size);
  return pixmap;
}

}  // namespace

// Gives QIcon a 16 px and a 32 px drawing, so it can pick the nearer one for each requested size.
QIcon ToolbarIcon(ToolImage image) {
  QIcon icon;
  for (const int size : {16, 32}) icon.addPixmap(ToolPixmap(image, size));
  return icon;
}

// Draws on a 32-unit design scaled to size, with the helix rotated −45° about the centre so that
// it runs corner to corner. The save and restore leave the caller's painter unchanged.
void PaintApplicationIcon(QPainter& p, double size) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 32.0, size / 32.0);
  QRadialGradient glow(16, 16, 16);
  glow.setColorAt(0, QColor(30, 60, 150));
  glow.setColorAt(1, QColor(8, 16, 60));
  p.setPen(QPen(QColor(5, 10, 40), 1));
  p.setBrush(glow);
  p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
  p.translate(16, 16);
  p.rotate(-45);
  p.translate(-16, -16);
  PaintHelix(p, {3, 29, 16, 6, 16, 0, QColor(255, 80, 70), QColor(90, 160, 255), QColor(255, 220, 60), 2.2, 0});
  p.restore();
}

QIcon ApplicationIcon() {
  QIcon icon;
  // Four drawn sizes, so the icon stays sharp at 16, 32, 64 and 128 px.
  for (const int size : {16, 32, 64, 128}) icon.addPixmap(ApplicationPixmap(size));
  return icon;
}

}  // namespace kelvor::ui
