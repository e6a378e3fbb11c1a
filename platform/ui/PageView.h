#pragma once

#include "platform/core/CompositeTransform.h"
#include "platform/input/PointerInputConverter.h"
#include "platform/ui/PointerRouter.h"

#include <QElapsedTimer>
#include <QGraphicsView>
#include <QMarginsF>
#include <optional>
#include <vector>

namespace mq::platform {

class Canvas;
class UIElement;

// The window's view of the page scene. Tablet, touch and mouse events that
// reach the viewport become pointer inputs here, and nowhere else; each is
// shown to the input interceptors and then routed through the element tree.
// The page is 1920 x 1080 page units under the drawing grid, the scene's root
// element, whose render transform turns and scales the page; the view's zoom
// then maps it to the screen.
//
// The view is also the page's scroll viewer. The page sits in a box of view
// pixels that it fills uniformly (PageBoxSize), centred in the viewport less
// PageBoxMargin while it is smaller; the zoom factor scales the box. While the
// scroll viewer is enabled, contacts pressed on no element pan it and two
// fingers pinch-zoom it; those contacts never reach elements.
class PageView : public QGraphicsView, private PointerInputInterceptor {
    Q_OBJECT
public:
    static constexpr double PageWidth = 1920;
    static constexpr double PageHeight = 1080;

    explicit PageView(QWidget* parent = nullptr);
    ~PageView() override;

    Canvas* DrawingGrid() const { return _grid; }

    // The total scale from page units to viewport pixels: PageBoxScale() x ZoomFactor().
    double Zoom() const { return _zoom; }
    // Sets the total scale, unclamped. Ignores factors that are not finite and positive.
    void SetZoom(double zoom);

    // Ignores sizes that are not finite and positive. Keeps the zoom factor.
    void SetPageBoxSize(QSizeF size);
    // Empty until a box is set.
    QSizeF PageBoxSize() const { return _box; }
    // Room around the box, in view pixels at zoom factor 1 (a button row below it).
    void SetPageBoxMargin(const QMarginsF& margin);
    QMarginsF PageBoxMargin() const { return _boxMargin; }
    // Box width / 1920, or 1 while no box is set.
    double PageBoxScale() const { return _boxScale; }

    bool IsZoomEnabled() const { return _isZoomEnabled; }
    void SetIsZoomEnabled(bool value) { _isZoomEnabled = value; }
    bool IsHorizontalScrollEnabled() const { return _isHorizontalScrollEnabled; }
    void SetIsHorizontalScrollEnabled(bool value) { _isHorizontalScrollEnabled = value; }
    bool IsVerticalScrollEnabled() const { return _isVerticalScrollEnabled; }
    void SetIsVerticalScrollEnabled(bool value) { _isVerticalScrollEnabled = value; }
    bool IsDoubleTapEnabled() const { return _isDoubleTapEnabled; }
    void SetIsDoubleTapEnabled(bool value) { _isDoubleTapEnabled = value; }
    float MinZoomFactor() const { return _minZoomFactor; }
    float MaxZoomFactor() const { return _maxZoomFactor; }
    // Both ignore values that are not finite and positive; the maximum never drops below the minimum.
    void SetMinZoomFactor(float value);
    void SetMaxZoomFactor(float value);

    float ZoomFactor() const { return static_cast<float>(_zoomFactor); }
    // How far the zoomed box and its margin are scrolled, in viewport pixels;
    // 0 while they fit the viewport in that direction.
    double HorizontalOffset() const;
    double VerticalOffset() const;
    double ScrollableWidth() const;
    double ScrollableHeight() const;
    // Zooms first (clamped to the zoom factor range), then scrolls (clamped to
    // the scrollable extent); an absent value keeps the current one. Changes
    // take effect at once. False, changing nothing, for a value that is not finite.
    bool ChangeView(std::optional<double> horizontalOffset, std::optional<double> verticalOffset,
                    std::optional<float> zoomFactor, bool disableAnimation = false);
    // Turns the drawing grid by quarter turns about the page centre, keeping its scale.
    void SetRotationQuarterTurns(int quarterTurns);
    int RotationQuarterTurns() const;

    PointerRouter& Router() const { return *_router; }
    // Interceptors see each input, in the order added, before the element tree.
    void AddInputInterceptor(PointerInputInterceptor* interceptor);
    void RemoveInputInterceptor(PointerInputInterceptor* interceptor);

    // The viewport is the window's unrotated screen space: manipulation
    // deltas are in its units. Elements map through the scene.
    QPointF ViewportToScene(QPointF viewportPosition) const;
    QPointF SceneToViewport(QPointF scenePosition) const;
    // nullptr stands for the viewport itself.
    QPointF ViewportToElement(QPointF viewportPosition, const UIElement* element) const;
    QPointF ElementToViewport(QPointF position, const UIElement* element) const;
    // Page units: the drawing grid's coordinates.
    QPointF ViewportToPage(QPointF viewportPosition) const;
    QPointF PageToViewport(QPointF pagePosition) const;
    // The point with Position and ContactRect in element's coordinates.
    PointerPoint PointRelativeTo(const PointerPoint& viewportPoint, const UIElement* element) const;

    // The topmost element at a viewport position, over every root in the scene.
    UIElement* HitTest(QPointF viewportPosition, const PointerPoint* point = nullptr) const;

    // Routes one input in viewport coordinates, as the device events do.
    void RoutePointerInput(const PointerInput& input);

signals:
    // After any change of the zoom or the offsets, by the user or by a call.
    void ViewChanged();
    // A double tap that no element handled, or on no element at all; position in viewport coordinates.
    void DoubleTapped(QPointF position);

protected:
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ScrollContact {
        quint32 pointerId;
        PointerDeviceType device;
        QPointF start;
        QPointF position;
        qint64 pressTime;
    };
    // The contacts that pan and zoom the view. Each change of the set of
    // contacts fixes a new baseline: the page point under their centroid
    // follows the centroid, and the zoom follows their span.
    struct ScrollSession {
        std::vector<ScrollContact> contacts;
        bool started = false;
        QPointF baseCentroid;
        QPointF anchorScene;
        double baseSpan = 0;
        double baseFactor = 1;
    };
    struct LastTap {
        bool valid = false;
        quint32 pointerId = 0;
        PointerDeviceType device = PointerDeviceType::Mouse;
        QPointF position;
        qint64 time = 0;
    };
    struct ViewState {
        double zoom = 1;
        double zoomFactor = 1;
        double horizontalOffset = 0;
        double verticalOffset = 0;
        friend bool operator==(const ViewState&, const ViewState&) = default;
    };

    bool InterceptPointerInput(const PointerInput& input, UIElement* hit) override;
    bool IsScrollViewerEnabled() const;
    ScrollContact* ScrollContactOf(quint32 pointerId);
    void ScrollPressed(const PointerInput& input);
    void ScrollMoved(const PointerInput& input);
    void ScrollEnded(const PointerInput& input);
    void SetScrollBaseline();
    void ScrollTapped(const ScrollContact& contact, QPointF position);
    bool ScrollWheel(const PointerInput& input);
    // Sets the zoom factor, then scrolls so that scenePoint lands on viewportPoint.
    void ZoomAbout(double zoomFactor, QPointF scenePoint, QPointF viewportPoint);
    double ClampedZoomFactor(double zoomFactor) const;
    void ApplyScale(double boxScale, double zoomFactor);
    void NotifyViewChanged();
    ViewState CurrentViewState() const;
    void UpdateSceneRect();

    QGraphicsScene* _scene;
    Canvas* _grid;
    PointerRouter* _router;
    PointerInputConverter _converter;
    double _zoom = 1;

    QSizeF _box;
    QMarginsF _boxMargin;
    double _boxScale = 1;
    double _zoomFactor = 1;
    bool _isZoomEnabled = false;
    bool _isHorizontalScrollEnabled = false;
    bool _isVerticalScrollEnabled = false;
    bool _isDoubleTapEnabled = true;
    float _minZoomFactor = 0.5f;
    float _maxZoomFactor = 10;
    std::optional<ScrollSession> _scroll;
    LastTap _lastTap;
    QElapsedTimer _clock;
    // Changes made inside one operation are announced once, at its end.
    int _viewChangeDepth = 0;
    ViewState _announced;
};

} // namespace mq::platform
