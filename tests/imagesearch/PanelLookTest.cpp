/*
 * Drives a panel at its real size and checks its geometry and what is visible at each step from
 * the search to the insert. The test servers are held and released so that in-between states, such
 * as a search under way or one of three pictures loaded, stand still long enough to be measured
 * and grabbed. The layout checks run whether or not the grabs are saved.
 */
#include "tests/imagesearch/PanelTestSupport.h"

#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <cmath>

namespace mq::BingImageSearch {
namespace {

// What a person sees of the panel. With MQ_SHOTS_DIR set, each step is also
// saved there as a PNG to look at.
class PanelLook : public PanelFixture {
protected:
    void Shoot(const char* name) {
        const QString folder = qEnvironmentVariable("MQ_SHOTS_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        // Layout and repaint requests wait in the event queue; without this the grab could show
        // the panel as it was before the last step.
        QCoreApplication::processEvents();
        EXPECT_TRUE(panel->grab().save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png")));
    }
};

TEST_F(PanelLook, TilesFillTheWidthEvenlyThroughSearchSelectionAndInsert) {
    const QByteArray searchPath = Services::BingImageSearchService::SearchPath.toUtf8();
    // Held before the click, so that no reply can re-enable the button before it is checked and
    // grabbed.
    service.Hold(searchPath);
    panel->tbSearchTerm->setText(QStringLiteral("cats"));
    QTest::mouseClick(panel->SearchButton, Qt::LeftButton);
    ASSERT_TRUE(service.WaitForRequests(1, searchPath));
    EXPECT_FALSE(panel->SearchButton->isEnabled());
    Shoot("searching");
    service.Release(searchPath);
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(WaitForThumbnails());
    QCoreApplication::processEvents();

    const int columns = panel->ImagesGrid->MaximumRowsOrColumns();
    const int side = panel->ImagesGrid->TileRect(0).width();
    const int width = panel->ImagesGrid->viewport()->width();
    // Whole division, with one column as the least: a viewport 800 pixels wide gives 5 columns,
    // one 790 wide gives 4.
    EXPECT_EQ(columns, std::max(1, width / 160));
    // The row fills the width to within a pixel per tile.
    EXPECT_LT(columns * side, width);
    // Sides are whole pixels, so a row may fall short by up to a pixel per column and one more.
    // For a width of 799 and 4 columns the row may span 794 to 798, and 4 * 199 = 796 fits.
    EXPECT_GE(columns * side, width - columns - 1);
    for (int i = 0; i < 2 * columns; ++i) {
        const QRect tile = panel->ImagesGrid->TileRect(i);
        EXPECT_EQ(tile.size(), QSize(side, side)) << i;
        // Tiles run row by row without gaps: with 4 columns, tile 6 stands in column 2 of row 1,
        // at 2 * side and 1 * side.
        EXPECT_EQ(tile.left(), (i % columns) * side) << i;
        EXPECT_EQ(tile.top(), (i / columns) * side) << i;
    }
    Shoot("results");

    // The third tile is in the second row, so the selection spans two rows. This needs at least
    // two columns: with one, columns + 1 would be tile 2 again and the click would deselect it.
    for (const int i : {1, 2, columns + 1})
        ClickTile(i);
    EXPECT_EQ(panel->InsertButton->text(), QStringLiteral("Insert (3)"));
    EXPECT_TRUE(panel->LimitNote->isVisible());
    Shoot("selected");

    QSignalSpy selected(panel.get(), &BingImageSearchControl::ImagesSelected);
    // With all three downloads held, letting one go gives exactly 1 / 3, which the panel shows as
    // 33.33%.
    pictures.Hold("/full");
    QTest::mouseClick(panel->InsertButton, Qt::LeftButton);
    ASSERT_TRUE(pictures.WaitForRequests(3, "/full"));
    pictures.ReleaseOne("/full");
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->ProgressText->text() == QLatin1String("33.33%"); }, 3000));
    EXPECT_TRUE(panel->ProgressPanel->isVisible());
    Shoot("progress");
    pictures.Release("/full");
    ASSERT_TRUE(QTest::qWaitFor([&] { return selected.count() == 1; }, 3000));
}

TEST_F(PanelLook, ANarrowPanelStillShowsOneColumn) {
    // The viewport lies inside the grid and so is no wider than 150; 150 / 160 is 0 in whole
    // numbers, which has to be raised to one column.
    panel->ImagesGrid->setFixedWidth(150);
    Search(QStringLiteral("cats"));
    QCoreApplication::processEvents();
    const int width = panel->ImagesGrid->viewport()->width();
    ASSERT_LT(width, 160);
    EXPECT_EQ(panel->ImagesGrid->MaximumRowsOrColumns(), 1);
    const QRect first = panel->ImagesGrid->TileRect(0);
    const QRect second = panel->ImagesGrid->TileRect(1);
    EXPECT_GE(first.width(), width - 1);
    EXPECT_EQ(second.left(), first.left());
    // QRect::bottom() is top + height - 1, so the next row starts at bottom() + 1 when the two
    // tiles touch.
    EXPECT_EQ(second.top(), first.bottom() + 1);
}

TEST_F(PanelLook, WithoutSettingsTheLineSaysWhereToSetThem) {
    qputenv("MQ_IMAGE_SEARCH_URL", "");
    // A control of its own, built after the variable has changed, is used in place of the
    // fixture's panel.
    BingImageSearchControl unset;
    unset.resize(800, 630);
    unset.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(unset.StatusText->isVisible());
    // heightForWidth is the height the wrapped text needs at the label's present width; a lower
    // label would cut off its last lines.
    EXPECT_GE(unset.StatusText->height(), unset.StatusText->heightForWidth(unset.StatusText->width()));
    const QString folder = qEnvironmentVariable("MQ_SHOTS_DIR");
    if (!folder.isEmpty())
        unset.grab().save(folder + QStringLiteral("/not-set-up.png"));
}

} // namespace
} // namespace mq::BingImageSearch
