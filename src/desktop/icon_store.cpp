/*
 * Turns SVG symbols into coloured icons. Each size is rendered from the SVG, tinted, optionally
 * ringed and gathered into a QIcon, which is cached by symbol, colour and style. A failed build is
 * cached as a null icon too, so a file that appears later is not picked up for the same key. Menu
 * icons hand that null on, while tray icons replace it with a mark drawn by code.
 */
#include "desktop/icon_store.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include "platform/log/log.h"

// Outside any namespace, as Qt's macro wants.
static void registerBuiltInResources() {
  Q_INIT_RESOURCE(pg_resources);
}

namespace pg {
namespace {

constexpr int kSizes[] = {16, 22, 24, 32, 44, 48, 64};

QImage tinted(const QImage& shape, const QColor& color) {
  QImage out = shape;
  QPainter p(&out);
  // SourceIn keeps the alpha of the shape and replaces its colour, so antialiased edges stay soft.
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  p.fillRect(out.rect(), color);
  return out;
}

// `shape` in `color`, ringed one pixel wide in a translucent shade of the opposite
// lightness.
QImage ringed(const QImage& shape, const QColor& color) {
  const QColor ring = color.lightnessF() > 0.5 ? QColor(0, 0, 0, 200) : QColor(255, 255, 255, 200);
  const QImage halo = tinted(shape, ring);
  QImage out(shape.size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  // Eight shifted copies of the halo form the ring; the symbol is drawn last so that it covers
  // their middle.
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      if (dx || dy) p.drawImage(dx, dy, halo);
  p.drawImage(0, 0, tinted(shape, color));
  return out;
}

}  // namespace

QString IconStore::builtInFolder() {
  // The static initialiser runs once, before the first built-in path is handed out.
  static const bool registered = (registerBuiltInResources(), true);
  (void)registered;
  return QStringLiteral(":/pellory-garden/icons");
}

QString IconStore::path(const std::string& symbol) const {
  return folder_ + QLatin1Char('/') + QString::fromStdString(symbol) + QStringLiteral(".svg");
}

bool IconStore::has(const std::string& symbol) const {
  return !symbol.empty() && QFileInfo(path(symbol)).isFile();
}

QImage IconStore::render(const std::string& symbol, int px, const QColor& color, bool rim) {
  const QString file = path(symbol);
  QSvgRenderer svg(file);
  // An empty symbol is rejected by name, since its path would still be formed, as "<folder>/.svg".
  if (symbol.empty() || !svg.isValid()) {
    if (reported_.insert(symbol).second)
      log("icons: no usable icon for \"" + symbol + "\" at " + file.toStdString());
    return {};
  }
  QImage shape(px, px, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels, so it must be cleared before drawing.
  shape.fill(Qt::transparent);
  {
    // The block ends the painter before the image is read for tinting.
    QPainter p(&shape);
    p.setRenderHint(QPainter::Antialiasing);
    // Leave room for the rim inside the square.
    const double inset = rim ? 1.0 : 0.0;
    // At 24 px with a rim, the symbol fills 22 by 22 from (1, 1), so copies shifted by one pixel
    // still fit.
    svg.render(&p, QRectF(inset, inset, px - 2 * inset, px - 2 * inset));
  }
  return rim ? ringed(shape, color) : tinted(shape, color);
}

QImage IconStore::fallbackMark(int px, const QColor& color) {
  QImage out(px, px, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  // Inside the square, leaving room for the ring.
  p.translate(1, 1);
  // The mark is laid out on a 24-unit grid and scaled into the square less one pixel per side.
  p.scale((px - 2) / 24.0, (px - 2) / 24.0);
  p.setPen(QPen(color, 2.2));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(12, 12), 10, 10);
  QPainterPath leaf;
  leaf.moveTo(7, 17);
  leaf.cubicTo(7, 10, 11, 7, 17, 7);
  leaf.cubicTo(17, 13, 14, 17, 7, 17);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawPath(leaf);
  p.end();
  return ringed(out, color);
}

QIcon IconStore::build(const std::string& symbol, const QColor& color, bool rim) {
  QIcon icon;
  for (int px : kSizes) {
    QImage image = render(symbol, px, color, rim);
    // One failed size gives up the whole icon, so a missing file is tried once per build and not
    // for each size.
    if (image.isNull()) return {};
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

QIcon IconStore::icon(const std::string& symbol, const QColor& color) {
  // The colour name includes alpha, so colours that differ only in opacity get separate entries.
  const std::string key = symbol + "|" + color.name(QColor::HexArgb).toStdString();
  auto it = cache_.find(key);
  if (it == cache_.end()) it = cache_.emplace(key, build(symbol, color, false)).first;
  return it->second;
}

QIcon IconStore::trayIcon(const std::string& symbol, const QColor& color) {
  const std::string key = symbol + "|tray|" + color.name(QColor::HexArgb).toStdString();
  auto it = cache_.find(key);
  if (it == cache_.end()) it = cache_.emplace(key, build(symbol, color, true)).first;
  // The fallback is added to this copy, so the cached entry stays null and the mark is redrawn on
  // each call.
  QIcon icon = it->second;
  if (!icon.isNull()) return icon;
  for (int px : kSizes) icon.addPixmap(QPixmap::fromImage(fallbackMark(px, color)));
  return icon;
}

}  // namespace pg
