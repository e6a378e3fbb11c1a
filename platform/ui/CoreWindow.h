#pragma once

#include <QCursor>
#include <QPointer>
#include <QWidget>
#include <optional>

namespace mq::platform {

// The application window as the system code sees it: here, its pointer
// cursor. It stands over one widget, typically the page view's viewport, so
// the cursor it sets shows while the pointer is over that widget and the
// rest of the window keeps its own.
class CoreWindow {
public:
    explicit CoreWindow(QWidget* widget) : _widget(widget) {}

    QWidget* Widget() const { return _widget; }

    // The cursor shown over the widget; none while it is hidden (or the widget is gone).
    std::optional<QCursor> PointerCursor() const;
    // None hides the cursor; a cursor shows that one again.
    void SetPointerCursor(const std::optional<QCursor>& cursor);

private:
    QPointer<QWidget> _widget;
    // Whether the widget followed its parent's cursor before it was hidden, and
    // with which shape: showing that shape again lets it follow its parent again.
    bool _inheritedBeforeHiding = false;
    Qt::CursorShape _shapeBeforeHiding = Qt::ArrowCursor;
};

} // namespace mq::platform
