#pragma once

#include "platform/ui/Canvas.h"
#include "platform/ui/PageView.h"

#include <QString>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace mq::platform::testing {

// A shown page view, unzoomed and unturned, with nothing on the grid.
class PageViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view = std::make_unique<PageView>();
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->resize(800, 600);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->centerOn(400, 300);
    }

public:
    Canvas& Grid() const { return *view->DrawingGrid(); }
    QWidget* Viewport() const { return view->viewport(); }
    // Where a page point is on the viewport, in whole pixels as the devices report them.
    QPoint At(QPointF pagePoint) const { return view->PageToViewport(pagePoint).toPoint(); }

    template <typename T> T* Add(const QString& name, QRectF rect, UIElement* parent = nullptr) {
        auto* element = new T;
        element->setObjectName(name);
        element->SetCanvasLeft(rect.x());
        element->SetCanvasTop(rect.y());
        element->SetWidth(rect.width());
        element->SetHeight(rect.height());
        if (auto* canvas = qobject_cast<Canvas*>(parent ? parent : view->DrawingGrid()))
            canvas->Append(element);
        else
            element->setParentItem(parent);
        return element;
    }
    static SolidColorBrush Transparent() { return {Qt::transparent, 1}; }

    std::unique_ptr<PageView> view;
};

} // namespace mq::platform::testing

// Readable failures for the event logs the tests compare.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
