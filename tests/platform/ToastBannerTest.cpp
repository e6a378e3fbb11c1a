/*
 * Shows toast banners on a real page widget and checks their stacking, their limit and their
 * fading. Banners belong to the page and remove themselves, so the tests hold them through
 * QPointer, which turns null on deletion.
 */
#include "platform/ui/ToastBanner.h"

#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace mq::platform {
namespace {

class ToastBannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        page = std::make_unique<QWidget>();
        page->resize(800, 600);
        page->show();
    }
    // The timing is static and outlasts a test, so the override is taken back here.
    void TearDown() override { ToastBanner::SetTimingForTesting(std::nullopt, std::nullopt); }

    std::unique_ptr<QWidget> page;
};

TEST_F(ToastBannerTest, ToastsInARowStackUnderEachOtherAndTheOldestGoesFirst) {
    QList<QPointer<ToastBanner>> banners;
    // One toast more than may be shown: number 0 starts to fade, and the list of shown ones begins
    // with number 1.
    for (int i = 0; i < ToastBanner::MaxShown + 1; ++i)
        banners.append(ToastBanner::Show(page.get(), "Tavrel Marqueboard", QStringLiteral("Toast %1").arg(i)));
    const QList<ToastBanner*> shown = ToastBanner::ShownOn(page.get());
    ASSERT_EQ(shown.size(), ToastBanner::MaxShown);
    EXPECT_EQ(shown.front()->Message(), "Toast 1");
    EXPECT_TRUE(banners.front()->IsFading());
    for (qsizetype i = 1; i < shown.size(); ++i) {
        EXPECT_GE(shown.at(i)->y(), shown.at(i - 1)->geometry().bottom()) << i;
        EXPECT_EQ(shown.at(i)->geometry().center().x(), page->rect().center().x());
    }
    // A narrow page: the banners fit it and wrap their text.
    page->resize(200, 600);
    for (ToastBanner* banner : ToastBanner::ShownOn(page.get()))
        EXPECT_LE(banner->geometry().right(), page->width());
}

TEST_F(ToastBannerTest, PointerInputGoesThroughToThePageAndTheBannerFades) {
    ToastBanner::SetTimingForTesting(200, 50);
    auto* button = new QPushButton(QStringLiteral("Under"), page.get());
    // The button starts at the page's origin, so a point in page coordinates is the same point in
    // the button's, as the click below needs.
    button->setGeometry(0, 0, 800, 120);
    button->show();
    QSignalSpy clicked(button, &QPushButton::clicked);
    QPointer<ToastBanner> banner = ToastBanner::Show(page.get(), "Tavrel Marqueboard", "Page Saved as PNG");
    ASSERT_TRUE(banner);
    ASSERT_TRUE(button->geometry().intersects(banner->geometry()));
    const QPoint onBanner = banner->geometry().center();
    EXPECT_EQ(page->childAt(onBanner), button);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, onBanner);
    EXPECT_EQ(clicked.count(), 1);
    // The event loop runs while waiting, which lets the shortened display and fade times pass and
    // the banner be deleted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return banner.isNull(); }, 3000));
}

} // namespace
} // namespace mq::platform
