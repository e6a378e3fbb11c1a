#pragma once

#include "platform/ui/CanvasDrawingSession.h"

#include <QGraphicsObject>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QSizeF>
#include <memory>
#include <vector>

namespace mq::platform {

// The dry-ink canvas: a page-sized item (page units) whose picture lives in
// tiles of TileSize x TileSize device pixels, rendered at the resolution they
// are shown at. Nothing draws into it unasked: an invalidation marks the tiles
// it touches stale and, on the next event loop turn, RegionsInvalidated asks
// the owner to redraw those a view shows, and a ring of tiles round them,
// through drawing sessions; other stale tiles are asked for when a paint
// exposes them. A stale tile keeps its old picture until it is redrawn, so
// the screen never flickers. A new control, like a new size or scale, asks
// for its whole picture, the part in view first. Shown in no view, the whole
// control counts as in view.
class CanvasVirtualControl : public QGraphicsObject {
    Q_OBJECT

public:
    static constexpr int TileSize = 256;

    explicit CanvasVirtualControl(QGraphicsItem* parent = nullptr);
    ~CanvasVirtualControl() override;

    // Page units. A new size drops every tile and invalidates the whole.
    void SetSize(QSizeF size);
    QSizeF Size() const { return _size; }

    // Pixels per page unit before the screen's own scaling: the view's zoom
    // (and the transforms of the items above it). The control follows the
    // view on its own; SetDpiScale fixes the scale instead, and from then on
    // a view's zoom no longer changes it.
    double DpiScale() const { return _dpiScale; }
    void SetDpiScale(double scale);
    // Device pixels per view pixel of the view the control was last painted
    // in (2 on a HiDPI screen); 1 until it is painted in one. Always followed,
    // fixed scale or not, so a window moved to another screen stays sharp.
    double DeviceRatio() const { return _deviceRatio; }
    // Device pixels per page unit: the resolution the tiles are rendered at,
    // DpiScale times DeviceRatio. A new one drops every tile and invalidates
    // the whole.
    double PixelScale() const { return _pixelScale; }

    void Invalidate();
    void Invalidate(QRectF rect);

    // Draws into the tiles under region (page units): the region is cleared
    // to transparent, the painter is clipped to it and draws in page units.
    // The tiles become fresh and are repainted when the session ends.
    std::unique_ptr<CanvasDrawingSession> CreateDrawingSession(QRectF region);
    // Draws on top of what the tiles under region hold now, for ink that only
    // adds to the picture: nothing beneath is drawn again. Tiles waiting to be
    // redrawn stay waiting.
    std::unique_ptr<CanvasDrawingSession> CreateDrawingSessionOver(QRectF region);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    int TilesRepaintedForTesting() const { return _tilesRepainted; }
    void ResetCountersForTesting() { _tilesRepainted = 0; }
    // The picture of the tile in that column and row; null when it holds none.
    QImage TileImageForTesting(QPoint tile) const;
    // How many tiles hold pixels.
    int AllocatedTilesForTesting() const;

signals:
    // Tile-aligned rectangles in page units, merged over every invalidation
    // since the last signal and lying in or next to the part of the control
    // the views show, and that part.
    void RegionsInvalidated(const QList<QRectF>& invalidatedRegions, QRectF visibleRegion);

private:
    friend class CanvasDrawingSession;

    void Rebuild();
    void ApplyScales(double dpiScale, double deviceRatio);
    void FollowView();
    // Pixels of the canvas at the current scale; a rectangle in page units
    // widened to whole pixels and cut to the canvas.
    QRect PixelBounds() const;
    QRect ToPixels(QRectF rect) const;
    QRectF ToPage(QRect pixels) const;
    // Columns and rows of tiles a pixel rectangle touches.
    QRect TilesCovering(QRect pixels) const;
    // A tile's pixels; null until something is drawn into it.
    // The tiles' pixels under a pixel rectangle, transparent where none are held.
    QImage PixelsUnder(QRect pixelRect) const;
    QImage& TileAt(int column, int row) { return _tiles[std::size_t(row) * _columns + column]; }
    const QImage& TileAt(int column, int row) const { return _tiles[std::size_t(row) * _columns + column]; }
    void RaiseRegionsInvalidated();
    void QueueRaise();
    QRectF VisibleRegion() const;
    void TakeSession(const QImage& pixels, QRect pixelRect, quint64 grid);

    QSizeF _size{1920, 1080};
    double _dpiScale = 1;
    bool _dpiScaleFixed = false;
    double _deviceRatio = 1;
    double _pixelScale = 1;
    // The zoom and ratio the view last painted the control at, applied on the next turn.
    double _viewScale = 1;
    double _viewRatio = 1;
    bool _viewQueued = false;
    int _columns = 0;
    int _rows = 0;
    std::vector<QImage> _tiles;
    // Counts the tile grids made; a session drawn for an older one is dropped.
    quint64 _grid = 0;
    // Stale tiles not yet announced, in tile columns and rows.
    QRegion _pendingTiles;
    bool _raiseQueued = false;
    int _tilesRepainted = 0;
};

} // namespace mq::platform
