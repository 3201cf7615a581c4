#include "desktop/icon_store.h"

#include <QPainter>
#include <QSvgRenderer>
#include <system_error>

#include "platform/log/log.h"

namespace pg {
namespace {

QImage tinted(const QImage& shape, const QColor& color) {
  QImage out = shape;
  QPainter p(&out);
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  p.fillRect(out.rect(), color);
  return out;
}

}  // namespace

std::filesystem::path IconStore::path(const std::string& symbol) const {
  return folder_ / (symbol + ".svg");
}

bool IconStore::has(const std::string& symbol) const {
  std::error_code ec;
  return !symbol.empty() && std::filesystem::is_regular_file(path(symbol), ec);
}

QImage IconStore::render(const std::string& symbol, int px, const QColor& color, bool rim) {
  const std::filesystem::path file = path(symbol);
  QSvgRenderer svg(QString::fromStdString(file.string()));
  if (symbol.empty() || !svg.isValid()) {
    if (reported_.insert(symbol).second)
      log("icons: no usable icon for \"" + symbol + "\" at " + file.string());
    return {};
  }
  QImage shape(px, px, QImage::Format_ARGB32_Premultiplied);
  shape.fill(Qt::transparent);
  {
    QPainter p(&shape);
    p.setRenderHint(QPainter::Antialiasing);
    // Leave room for the rim inside the square.
    const double inset = rim ? 1.0 : 0.0;
    svg.render(&p, QRectF(inset, inset, px - 2 * inset, px - 2 * inset));
  }
  if (!rim) return tinted(shape, color);

  const QColor dark = color.lightnessF() > 0.5 ? QColor(0, 0, 0, 200) : QColor(255, 255, 255, 200);
  const QImage ring = tinted(shape, dark);
  QImage out(px, px, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      if (dx || dy) p.drawImage(dx, dy, ring);
  p.drawImage(0, 0, tinted(shape, color));
  return out;
}

QIcon IconStore::build(const std::string& symbol, const QColor& color, bool rim) {
  QIcon icon;
  for (int px : {16, 22, 24, 32, 44, 48, 64}) {
    QImage image = render(symbol, px, color, rim);
    if (image.isNull()) return {};
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

QIcon IconStore::icon(const std::string& symbol, const QColor& color) {
  const std::string key = symbol + "|" + color.name(QColor::HexArgb).toStdString();
  auto it = cache_.find(key);
  if (it == cache_.end()) it = cache_.emplace(key, build(symbol, color, false)).first;
  return it->second;
}

QIcon IconStore::trayIcon(const std::string& symbol) {
  const std::string key = symbol + "|tray";
  auto it = cache_.find(key);
  if (it == cache_.end())
    it = cache_.emplace(key, build(symbol, QColor(245, 245, 245), true)).first;
  return it->second;
}

}  // namespace pg
