/*
 * Hides and shows a widget's cursor, with Qt::BlankCursor itself as the hidden state; hiding
 * records what the next showing compares against.
 */
#include "platform/ui/CoreWindow.h"

namespace mq::platform {

std::optional<QCursor> CoreWindow::PointerCursor() const {
    if (!_widget || _widget->cursor().shape() == Qt::BlankCursor)
        return std::nullopt;
    return _widget->cursor();
}

void CoreWindow::SetPointerCursor(const std::optional<QCursor>& cursor) {
    if (!_widget)
        return;
    const bool hidden = _widget->cursor().shape() == Qt::BlankCursor;
    if (!cursor) {
        // Recording again here would overwrite the saved shape with BlankCursor.
        if (hidden)
            return;
        _inheritedBeforeHiding = !_widget->testAttribute(Qt::WA_SetCursor);
        _shapeBeforeHiding = _widget->cursor().shape();
        _widget->setCursor(Qt::BlankCursor);
        return;
    }
    // Bitmap cursors share one shape value, so equal shapes do not prove the same cursor.
    if (hidden && _inheritedBeforeHiding && cursor->shape() == _shapeBeforeHiding &&
        cursor->shape() != Qt::BitmapCursor) {
        _widget->unsetCursor();
        return;
    }
    _widget->setCursor(*cursor);
}

} // namespace mq::platform
