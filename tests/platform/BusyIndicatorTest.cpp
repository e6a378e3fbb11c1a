/*
 * Checks an overlay that covers its parent widget, turns an arc while busy and keeps input from
 * what lies beneath. The fixture stacks the indicator and a button in a shown window. Clicks and
 * touches go to the native window rather than to a widget, so Qt's own hit testing picks the
 * receiver, as it does for real input. The remaining checks read the geometry, the angle and the
 * pixels of a grabbed picture.
 */
#include "platform/ui/BusyIndicator.h"

#include "PageViewTestSupport.h"

#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

namespace mq::platform {
namespace {

// The covered widget, counting the presses that reach it.
class Covered : public QWidget {
public:
    int presses = 0;

protected:
    // Also runs for presses that a child ignored, since Qt passes those on to the parent.
    void mousePressEvent(QMouseEvent* event) override {
        ++presses;
        QWidget::mousePressEvent(event);
    }
};

class BusyIndicatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<Covered>();
        window->resize(400, 300);
        indicator = new BusyIndicator(window.get());
        // Made after the indicator, so it lies above it unless the indicator raises itself.
        button = new QPushButton("Next", window.get());
        // Spans x 20 to 139 and y 20 to 59, so the helpers' point (60, 40) hits the button while
        // (300, 200) hits the bare window.
        button->setGeometry(20, 20, 120, 40);
        window->show();
        // The helpers need the native window, which exists once the widget is shown. If this
        // fails, GoogleTest skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void ClickButton() { QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(60, 40)); }
    void TouchButton() {
        // Each statement sends one event, because the temporary sequence commits when it is
        // destroyed. Press and release therefore arrive separately.
        QTest::touchEvent(window->windowHandle(), testing::TestTouchScreen()).press(0, QPoint(60, 40));
        QTest::touchEvent(window->windowHandle(), testing::TestTouchScreen()).release(0, QPoint(60, 40));
    }

    std::unique_ptr<Covered> window;
    // Both pointers are children of the window, which deletes them.
    BusyIndicator* indicator = nullptr;
    QPushButton* button = nullptr;
};

TEST_F(BusyIndicatorTest, ShowsAndTurnsOnlyWhileBusy) {
    EXPECT_FALSE(indicator->isVisible());
    EXPECT_FALSE(indicator->IsAnimating());
    indicator->SetHeader("Saving...");
    indicator->SetIsBusy(true);
    EXPECT_TRUE(indicator->IsBusy());
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_EQ(indicator->geometry(), window->rect());
    const int start = indicator->Angle();
    // qWaitFor keeps events running, so the animation can advance; it returns as soon as the angle
    // differs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return indicator->Angle() != start; }, 1000));

    indicator->SetIsBusy(false);
    EXPECT_FALSE(indicator->isVisible());
    EXPECT_FALSE(indicator->IsAnimating());
    const int stopped = indicator->Angle();
    // Events still run during this wait, so an animation left going would move the angle.
    QTest::qWait(100);
    EXPECT_EQ(indicator->Angle(), stopped);
    EXPECT_EQ(indicator->Header(), "Saving...");
}

TEST_F(BusyIndicatorTest, FollowsTheSizeOfTheCoveredWidget) {
    // Resized first while the indicator is hidden, then while it shows: it has to follow in both
    // states.
    window->resize(640, 200);
    EXPECT_EQ(indicator->geometry(), QRect(0, 0, 640, 200));
    indicator->SetIsBusy(true);
    window->resize(300, 500);
    EXPECT_EQ(indicator->geometry(), QRect(0, 0, 300, 500));
}

TEST_F(BusyIndicatorTest, WhileBusyNoClickOrTouchReachesWhatItCovers) {
    QSignalSpy clicks(button, &QPushButton::clicked);
    // Proves that the point hits the button, without which the unchanged count below would mean
    // nothing.
    ClickButton();
    ASSERT_EQ(clicks.count(), 1);

    indicator->SetIsBusy(true);
    ClickButton();
    TouchButton();
    // A double click reaches a widget through a handler of its own, so it is tried apart from the
    // single click.
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(60, 40));
    // Nor does an ignored press go on to the covered widget itself.
    const int pressesBefore = window->presses;
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(300, 200));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(window->presses, pressesBefore);

    indicator->SetIsBusy(false);
    ClickButton();
    EXPECT_EQ(clicks.count(), 2);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(300, 200));
    // Exactly one more: the click on the button stays with the button, and the one beside it
    // counts.
    EXPECT_EQ(window->presses, pressesBefore + 1);
}

TEST_F(BusyIndicatorTest, PaintsTheArcAndTheHeaderUnderItInTheMiddle) {
    indicator->SetIsBusy(true);
    const auto changedRows = [&](const QImage& picture) {
        // Rows that hold anything but the translucent cover.
        const QRgb cover = picture.pixel(2, 2);
        QList<int> rows;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                if (picture.pixel(x, y) != cover) {
                    rows.append(y);
                    // One differing pixel is enough, so each row is listed once and in rising
                    // order; first() and last() are the top and bottom edges of the drawing.
                    break;
                }
            }
        }
        return rows;
    };
    const QList<int> arcOnly = changedRows(indicator->grab().toImage());
    ASSERT_FALSE(arcOnly.isEmpty());
    // The window is 300 high, so the middle is 150: rows 130 to 170, say, would average exactly
    // that.
    EXPECT_NEAR((arcOnly.first() + arcOnly.last()) / 2.0, 150, 4);

    indicator->SetHeader("Saving...");
    const QImage withHeader = indicator->grab().toImage();
    const QList<int> rows = changedRows(withHeader);
    ASSERT_FALSE(rows.isEmpty());
    // The text lies under the arc, and the two together are centred.
    EXPECT_LT(rows.first(), arcOnly.first());
    EXPECT_GT(rows.last(), arcOnly.last());
    EXPECT_NEAR((rows.first() + rows.last()) / 2.0, 150, 6);
    // The limits start crossed, at 400 and -1, so if no pixel differs the assertion after the
    // loops fails instead of passing on made-up edges.
    int left = withHeader.width(), right = -1;
    // The lowest five rows lie at the bottom of the text, so the arc's width should not enter the
    // measurement.
    for (int y = rows.last() - 4; y <= rows.last(); ++y) {
        for (int x = 0; x < withHeader.width(); ++x) {
            if (withHeader.pixel(x, y) != withHeader.pixel(2, 2)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    ASSERT_GE(right, left);
    // More than a speck must be drawn, and its middle must lie near 200, half of the 400 wide
    // window.
    EXPECT_GT(right - left, 20);
    EXPECT_NEAR((left + right) / 2.0, 200, 6);
}

} // namespace
} // namespace mq::platform
