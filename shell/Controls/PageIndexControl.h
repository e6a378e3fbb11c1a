#pragma once

#include <QObject>

namespace mq {

// The strip of page thumbnails. Not built yet: the main page already tells it
// when the book's pages change, and it shows nothing.
class PageIndexControl : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void UpdateDataContext() {}
};

} // namespace mq
