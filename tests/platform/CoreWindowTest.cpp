/*
 * Checks how a CoreWindow hides, shows and reports the pointer cursor of the widget it wraps. An
 * empty optional stands for a hidden cursor in both directions, reading and setting. The tests
 * save the cursor, hide it and set it again, then look at the widget itself to see whether it
 * inherits from its parent or has a cursor of its own, as it did before.
 */
#include "platform/ui/CoreWindow.h"

#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace mq::platform {
namespace {

// A window with a child that shows the cursor, as the page view's viewport does.
class CoreWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        child = new QWidget(window.get());
        core = std::make_unique<CoreWindow>(child);
    }

    // Declared before core, so it is destroyed after it. The window owns the child and deletes it.
    std::unique_ptr<QWidget> window;
    QWidget* child = nullptr;
    std::unique_ptr<CoreWindow> core;
};

TEST_F(CoreWindowTest, HidingAndRestoringGivesTheChildItsParentsCursorBack) {
    window->setCursor(Qt::CrossCursor);
    const std::optional<QCursor> saved = core->PointerCursor();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->shape(), Qt::CrossCursor);

    core->SetPointerCursor(std::nullopt);
    // Hiding touches the child alone; the window keeps its cross.
    EXPECT_FALSE(core->PointerCursor().has_value());
    EXPECT_EQ(child->cursor().shape(), Qt::BlankCursor);
    EXPECT_EQ(window->cursor().shape(), Qt::CrossCursor);

    core->SetPointerCursor(saved);
    EXPECT_EQ(child->cursor().shape(), Qt::CrossCursor);
    // It follows its parent again, as before it was hidden.
    EXPECT_FALSE(child->testAttribute(Qt::WA_SetCursor));
    // Changing the parent afterwards shows that the child really inherits, and was not just given
    // a copy of the cross.
    window->setCursor(Qt::PointingHandCursor);
    EXPECT_EQ(core->PointerCursor()->shape(), Qt::PointingHandCursor);
}

TEST_F(CoreWindowTest, AnOwnCursorComesBackAsItWas) {
    child->setCursor(Qt::IBeamCursor);
    const auto saved = core->PointerCursor();
    core->SetPointerCursor(std::nullopt);
    // Hiding twice keeps what was there before the first time.
    core->SetPointerCursor(std::nullopt);
    core->SetPointerCursor(saved);
    EXPECT_EQ(child->cursor().shape(), Qt::IBeamCursor);
    // WA_SetCursor is Qt's mark for a widget with its own cursor, so here it must be set again.
    EXPECT_TRUE(child->testAttribute(Qt::WA_SetCursor));
}

TEST_F(CoreWindowTest, ABitmapCursorIsShownItself) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    core->SetPointerCursor(std::nullopt);
    // This cursor was never saved from the widget, so it has to be shown as given, hot spot
    // included.
    core->SetPointerCursor(QCursor(pixmap, 3, 4));
    ASSERT_TRUE(core->PointerCursor().has_value());
    EXPECT_EQ(core->PointerCursor()->shape(), Qt::BitmapCursor);
    EXPECT_EQ(core->PointerCursor()->hotSpot(), QPoint(3, 4));
}

TEST_F(CoreWindowTest, AGoneWidgetIsIgnored) {
    // Deleting the child also takes it out of its parent, so the window does not delete it again.
    delete child;
    core->SetPointerCursor(std::nullopt);
    core->SetPointerCursor(QCursor(Qt::ArrowCursor));
    EXPECT_FALSE(core->PointerCursor().has_value());
    EXPECT_EQ(core->Widget(), nullptr);
}

} // namespace
} // namespace mq::platform
