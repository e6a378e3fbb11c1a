/*
 * Checks one menu row by itself: its text and icon, the arrow of a row with a sub-menu, and the
 * background that follows the pointer. The fixture lays the row across the top of a window but
 * leaves showing it to the test, so that properties can be set first. Pointer tests then send
 * mouse, pen or touch input to the window, not to the row, and read the row's background.
 */
#include "shell/Controls/ImageMenuContent.h"

#include "tests/platform/PageViewTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace mq {
namespace {

using platform::testing::Device;
using platform::testing::SendContact;
using platform::testing::Step;

// One pixel that is not fully transparent is enough; a null or empty image has none and gives
// false.
bool HasInk(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > 0)
                return true;
    return false;
}

const platform::SolidColorBrush White{Qt::white, 1.0};
const platform::SolidColorBrush Transparent{Qt::transparent, 1.0};

// A row at the top of a shown window, with room below it to leave to.
class ImageMenuContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(400, 300);
        // The window is the row's parent and deletes it, so row dangles once TearDown has reset
        // the window.
        row = new ImageMenuContent(window.get());
        row->setGeometry(0, 0, 300, 40);
    }
    void TearDown() override {
        // Takes the pointer out of the window, so that the next test's row does not come up
        // beneath it.
        QTest::mouseMove(window.get(), QPoint(-50, -50));
        window.reset();
    }
    void Show() {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    std::unique_ptr<QWidget> window;
    ImageMenuContent* row = nullptr;
};

TEST_F(ImageMenuContentTest, ShowsItsTextAndIconAndStartsEmpty) {
    EXPECT_TRUE(row->MenuText().isEmpty());
    EXPECT_TRUE(row->IconGlyph().isEmpty());
    EXPECT_FALSE(row->HasSubMenu);
    EXPECT_EQ(row->Background(), Transparent);
    EXPECT_TRUE(row->IconElement->pixmap().isNull());

    row->SetMenuText(QStringLiteral("Save as PDF"));
    row->SetIconGlyph(QStringLiteral("/images/menu-pdf.svg"));
    // The row height comes first and the font size second, both in pixels, as the checks below
    // read them back.
    row->SetRowSize(40, 16);
    Show();
    EXPECT_EQ(row->TextBlock->text(), QStringLiteral("Save as PDF"));
    EXPECT_EQ(row->TextBlock->font().pixelSize(), 16);
    EXPECT_EQ(row->height(), 40);
    const QPixmap icon = row->IconElement->pixmap();
    ASSERT_FALSE(icon.isNull());
    // Drawn, not blank, and no higher than the row.
    EXPECT_TRUE(HasInk(icon.toImage()));
    EXPECT_LT(row->IconElement->height(), row->height());

    // A picture the package does not have shows no icon.
    row->SetIconGlyph(QStringLiteral("/images/no-such-picture.svg"));
    EXPECT_TRUE(row->IconElement->pixmap().isNull());
}

class ImageMenuContentArrow : public ImageMenuContentTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ImageMenuContentArrow, ShowsOnlyOnARowWithASubMenu) {
    row->HasSubMenu = GetParam();
    Show();
    EXPECT_EQ(row->ArrowIcon->isVisible(), GetParam());
    // The arrow's picture is there even on a row without a sub-menu; what changes is whether it is
    // shown.
    EXPECT_FALSE(row->ArrowIcon->pixmap().isNull());
}

INSTANTIATE_TEST_SUITE_P(ImageMenuContent, ImageMenuContentArrow, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "SubMenu" : "NoSubMenu"; });

class ImageMenuContentHover : public ImageMenuContentTest, public ::testing::WithParamInterface<Device> {};

TEST_P(ImageMenuContentHover, APointerOverTheRowLightsItWhiteUntilItLeaves) {
    Show();
    // The row covers 300 by 40 at the window's top: y 20 is inside it, while y 200 is below it but
    // still in the window.
    const QPoint on(150, 20);
    const QPoint off(150, 200);
    if (GetParam() == Device::Mouse) {
        // Starting outside makes the second move a real entry into the row, wherever the pointer
        // was before.
        QTest::mouseMove(window.get(), off);
        QTest::mouseMove(window.get(), on);
    } else {
        SendContact(window.get(), GetParam(), Step::Press, on);
    }
    // On a real display the pointer's moves arrive a while later.
    QTRY_COMPARE(row->Background(), White);
    if (GetParam() == Device::Mouse)
        QTest::mouseMove(window.get(), off);
    else
        SendContact(window.get(), GetParam(), Step::Move, off);
    // Pen and touch are still pressed here, so the light must go out on leaving and not wait for
    // the release.
    QTRY_COMPARE(row->Background(), Transparent);
    if (GetParam() != Device::Mouse)
        SendContact(window.get(), GetParam(), Step::Release, off);
}

INSTANTIATE_TEST_SUITE_P(ImageMenuContent, ImageMenuContentHover,
                         ::testing::Values(Device::Mouse, Device::Pen, Device::Touch),
                         [](const auto& info) { return platform::testing::DeviceName(info.param); });

} // namespace
} // namespace mq
