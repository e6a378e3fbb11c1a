#include "platform/ui/CanvasVirtualControl.h"

#include "platform/imaging/Bitmap.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace mq::platform {

namespace {

// Beyond these a tile grid is a mistake, not a zoom: at 8 a page is already
// sixty tiles wide.
constexpr double MinDpiScale = 1.0 / 16;
constexpr double MaxDpiScale = 8;
// Page sides past this are refused for the same reason.
constexpr double MaxSide = 32768;
// Scales closer than this are the same scale; rounding in a view's transform
// must not throw every tile away.
constexpr double ScaleTolerance = 1e-3;
// Edges this close to a whole pixel are on it, so tile-aligned page
// rectangles map to exactly their tiles.
constexpr double PixelSnap = 1e-6;

bool SameScale(double a, double b) {
    return std::abs(a - b) <= ScaleTolerance * std::max(a, b);
}

bool AllTransparent(const QImage& image, QRect rect) {
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y)) + rect.left();
        if (std::any_of(line, line + rect.width(), [](quint32 pixel) { return pixel != 0; }))
            return false;
    }
    return true;
}

// Copies a rectangle of pixels between two bitmaps of the same format, as is.
void CopyPixels(QImage& dest, QPoint destTopLeft, const QImage& source, QRect sourceRect) {
    const std::size_t bytes = std::size_t(sourceRect.width()) * sizeof(quint32);
    for (int y = 0; y < sourceRect.height(); ++y) {
        const uchar* from = source.constScanLine(sourceRect.top() + y) + sourceRect.left() * sizeof(quint32);
        uchar* to = dest.scanLine(destTopLeft.y() + y) + destTopLeft.x() * sizeof(quint32);
        std::memcpy(to, from, bytes);
    }
}

} // namespace

CanvasVirtualControl::CanvasVirtualControl(QGraphicsItem* parent) : QGraphicsObject(parent) {
    // paint() needs the exposed rectangle to skip the tiles it does not touch.
    setFlag(ItemUsesExtendedStyleOption);
    Rebuild();
}

CanvasVirtualControl::~CanvasVirtualControl() = default;

void CanvasVirtualControl::SetSize(QSizeF size) {
    const QSizeF bounded(std::clamp(size.width(), 0.0, MaxSide), std::clamp(size.height(), 0.0, MaxSide));
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()) || bounded == _size)
        return;
    prepareGeometryChange();
    _size = bounded;
    Rebuild();
}

void CanvasVirtualControl::SetDpiScale(double scale) {
    _dpiScaleFixed = true;
    ApplyScales(scale, _deviceRatio);
}

void CanvasVirtualControl::ApplyScales(double dpiScale, double deviceRatio) {
    if (!std::isfinite(dpiScale) || dpiScale <= 0 || !std::isfinite(deviceRatio) || deviceRatio <= 0)
        return;
    _dpiScale = std::clamp(dpiScale, MinDpiScale, MaxDpiScale);
    _deviceRatio = deviceRatio;
    // The pixel budget holds for the product: a HiDPI screen does not lift it.
    const double pixelScale = std::clamp(_dpiScale * _deviceRatio, MinDpiScale, MaxDpiScale);
    if (pixelScale == _pixelScale)
        return;
    _pixelScale = pixelScale;
    Rebuild();
}

void CanvasVirtualControl::FollowView() {
    _viewQueued = false;
    ApplyScales(_dpiScaleFixed ? _dpiScale : _viewScale, _viewRatio);
}

void CanvasVirtualControl::Rebuild() {
    // The old tiles belong to another grid: drawing them again would put
    // pictures at the wrong place or resolution.
    const QRect pixels = PixelBounds();
    _columns = (pixels.width() + TileSize - 1) / TileSize;
    _rows = (pixels.height() + TileSize - 1) / TileSize;
    _tiles.assign(std::size_t(_columns) * _rows, QImage());
    ++_grid;
    _pendingTiles = QRegion();
    update();
    Invalidate();
}

QRect CanvasVirtualControl::PixelBounds() const {
    const int width = int(std::ceil(_size.width() * _pixelScale - PixelSnap));
    const int height = int(std::ceil(_size.height() * _pixelScale - PixelSnap));
    return QRect(0, 0, std::max(0, width), std::max(0, height));
}

QRect CanvasVirtualControl::ToPixels(QRectF rect) const {
    rect = rect.normalized() & boundingRect();
    if (rect.isEmpty())
        return {};
    const int left = int(std::floor(rect.left() * _pixelScale + PixelSnap));
    const int top = int(std::floor(rect.top() * _pixelScale + PixelSnap));
    const int right = int(std::ceil(rect.right() * _pixelScale - PixelSnap));
    const int bottom = int(std::ceil(rect.bottom() * _pixelScale - PixelSnap));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) & PixelBounds();
}

QRectF CanvasVirtualControl::ToPage(QRect pixels) const {
    const QRectF page(pixels.x() / _pixelScale, pixels.y() / _pixelScale, pixels.width() / _pixelScale,
                      pixels.height() / _pixelScale);
    return page & boundingRect();
}

QRect CanvasVirtualControl::TilesCovering(QRect pixels) const {
    if (pixels.isEmpty())
        return {};
    return QRect(QPoint(pixels.left() / TileSize, pixels.top() / TileSize),
                 QPoint(pixels.right() / TileSize, pixels.bottom() / TileSize));
}

void CanvasVirtualControl::Invalidate() {
    Invalidate(boundingRect());
}

void CanvasVirtualControl::Invalidate(QRectF rect) {
    const QRect tiles = TilesCovering(ToPixels(rect));
    if (tiles.isEmpty())
        return;
    _pendingTiles += tiles;
    const QRect tilePixels(tiles.left() * TileSize, tiles.top() * TileSize, tiles.width() * TileSize,
                           tiles.height() * TileSize);
    update(ToPage(tilePixels & PixelBounds()));
    QueueRaise();
}

void CanvasVirtualControl::RaiseRegionsInvalidated() {
    _raiseQueued = false;
    if (_pendingTiles.isEmpty())
        return;
    // Only what a view shows, and a ring of tiles round it for the first
    // steps of a scroll, is asked for: at a high zoom the whole page is
    // hundreds of tiles. The rest stays stale until a paint exposes it.
    const QRectF visible = VisibleRegion();
    const QRect shownTiles = TilesCovering(ToPixels(visible)).adjusted(-1, -1, 1, 1);
    const QRegion asked = _pendingTiles & shownTiles;
    if (asked.isEmpty())
        return;
    _pendingTiles -= asked;
    QList<QRectF> regions;
    const QRect pixelBounds = PixelBounds();
    for (const QRect& tiles : asked) {
        const QRect pixels(tiles.left() * TileSize, tiles.top() * TileSize, tiles.width() * TileSize,
                           tiles.height() * TileSize);
        regions.append(ToPage(pixels & pixelBounds));
    }
    emit RegionsInvalidated(regions, visible);
}

void CanvasVirtualControl::QueueRaise() {
    // One signal per event loop turn, however many changes came before it.
    if (!_raiseQueued) {
        _raiseQueued = true;
        QMetaObject::invokeMethod(this, &CanvasVirtualControl::RaiseRegionsInvalidated, Qt::QueuedConnection);
    }
}

QRectF CanvasVirtualControl::VisibleRegion() const {
    const QList<QGraphicsView*> views = scene() ? scene()->views() : QList<QGraphicsView*>();
    // Shown nowhere, the whole control counts: offscreen owners draw it all.
    if (views.isEmpty())
        return boundingRect();
    QRectF visible;
    for (const QGraphicsView* view : views) {
        const QPolygonF inScene = view->mapToScene(view->viewport()->rect());
        visible |= mapFromScene(inScene).boundingRect() & boundingRect();
    }
    return visible;
}

std::unique_ptr<CanvasDrawingSession> CanvasVirtualControl::CreateDrawingSession(QRectF region) {
    return std::unique_ptr<CanvasDrawingSession>(new CanvasDrawingSession(this, ToPixels(region), _pixelScale, _grid));
}

std::unique_ptr<CanvasDrawingSession> CanvasVirtualControl::CreateDrawingSessionOver(QRectF region) {
    auto session = CreateDrawingSession(region);
    if (!session->_pixelRect.isEmpty())
        session->SetStartPixels(PixelsUnder(session->_pixelRect));
    return session;
}

QImage CanvasVirtualControl::PixelsUnder(QRect pixelRect) const {
    QImage pixels = CreateBitmap(pixelRect.width(), pixelRect.height(), Qt::transparent);
    const QRect tiles = TilesCovering(pixelRect & PixelBounds());
    for (int row = tiles.top(); row <= tiles.bottom(); ++row) {
        for (int column = tiles.left(); column <= tiles.right(); ++column) {
            const QImage& tile = TileAt(column, row);
            if (tile.isNull())
                continue;
            const QRect tileRect(column * TileSize, row * TileSize, TileSize, TileSize);
            const QRect part = tileRect & pixelRect;
            CopyPixels(pixels, part.topLeft() - pixelRect.topLeft(), tile, part.translated(-tileRect.topLeft()));
        }
    }
    return pixels;
}

void CanvasVirtualControl::TakeSession(const QImage& pixels, QRect pixelRect, quint64 grid) {
    // Drawn for another grid: the rebuild that made this one has asked for it again.
    if (grid != _grid)
        return;
    const QRect tiles = TilesCovering(pixelRect);
    for (int row = tiles.top(); row <= tiles.bottom(); ++row) {
        for (int column = tiles.left(); column <= tiles.right(); ++column) {
            QImage& tile = TileAt(column, row);
            const QRect tileRect(column * TileSize, row * TileSize, TileSize, TileSize);
            const QRect part = tileRect & pixelRect;
            const QRect source = part.translated(-pixelRect.topLeft());
            // Empty tiles cost nothing: a transparent tile keeps no pixels.
            if (AllTransparent(pixels, source) && (tile.isNull() || part == tileRect)) {
                tile = QImage();
            } else {
                if (tile.isNull())
                    tile = CreateBitmap(TileSize, TileSize, Qt::transparent);
                CopyPixels(tile, part.topLeft() - tileRect.topLeft(), pixels, source);
            }
            ++_tilesRepainted;
        }
    }
    update(ToPage(pixelRect));
}

QRectF CanvasVirtualControl::boundingRect() const {
    return QRectF(QPointF(), _size);
}

void CanvasVirtualControl::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) {
    // Painted in a view, the tiles follow the resolution they are shown at:
    // the view's zoom unless the scale is fixed, and always the ratio of the
    // screen the view is on. The new grid is made after this paint, never in
    // the middle of it.
    if (widget) {
        const double ratio = painter->device()->devicePixelRatio();
        const double zoom = _dpiScaleFixed
                                ? _dpiScale
                                : QStyleOptionGraphicsItem::levelOfDetailFromTransform(painter->worldTransform());
        if (std::isfinite(zoom) && zoom > 0 && std::isfinite(ratio) && ratio > 0) {
            const double wanted = std::clamp(zoom, MinDpiScale, MaxDpiScale);
            _viewScale = SameScale(wanted, _dpiScale) ? _dpiScale : wanted;
            _viewRatio = SameScale(ratio, _deviceRatio) ? _deviceRatio : ratio;
            if ((_viewScale != _dpiScale || _viewRatio != _deviceRatio) && !_viewQueued) {
                _viewQueued = true;
                QMetaObject::invokeMethod(this, &CanvasVirtualControl::FollowView, Qt::QueuedConnection);
            }
        }
    }

    const QRect exposed = TilesCovering(ToPixels(option->exposedRect));
    if (exposed.isEmpty())
        return;
    // Stale tiles scrolled into view are asked for now; until then they show
    // what they showed before.
    if (_pendingTiles.intersects(exposed))
        QueueRaise();
    const qreal deviceRatio = painter->device()->devicePixelRatio();
    // The world transform, not the device transform: the latter also holds
    // where the widget lies in its window's backing store when only part of
    // the window is repainted, and that offset is applied again below.
    const QTransform world = painter->worldTransform();
    // When the device shows the tiles at their own resolution, they are copied
    // pixel for pixel at whole-pixel places: sharp, and no seams between them.
    const bool pixelForPixel = world.type() <= QTransform::TxScale &&
                               SameScale(world.m11() * deviceRatio, _pixelScale) &&
                               SameScale(world.m22() * deviceRatio, _pixelScale);
    const QPoint offset(qRound(world.dx() * deviceRatio), qRound(world.dy() * deviceRatio));

    painter->save();
    if (pixelForPixel)
        painter->setWorldTransform(QTransform::fromScale(1 / deviceRatio, 1 / deviceRatio));
    else
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
    for (int row = exposed.top(); row <= exposed.bottom(); ++row) {
        for (int column = exposed.left(); column <= exposed.right(); ++column) {
            const QImage& tile = TileAt(column, row);
            if (tile.isNull())
                continue;
            const QPoint topLeft(column * TileSize, row * TileSize);
            if (pixelForPixel)
                painter->drawImage(topLeft + offset, tile);
            else
                painter->drawImage(QRectF(topLeft.x() / _pixelScale, topLeft.y() / _pixelScale, TileSize / _pixelScale,
                                          TileSize / _pixelScale),
                                   tile);
        }
    }
    painter->restore();
}

QImage CanvasVirtualControl::TileImageForTesting(QPoint tile) const {
    if (tile.x() < 0 || tile.y() < 0 || tile.x() >= _columns || tile.y() >= _rows)
        return {};
    return TileAt(tile.x(), tile.y());
}

int CanvasVirtualControl::AllocatedTilesForTesting() const {
    return int(std::count_if(_tiles.begin(), _tiles.end(), [](const QImage& tile) { return !tile.isNull(); }));
}

} // namespace mq::platform
