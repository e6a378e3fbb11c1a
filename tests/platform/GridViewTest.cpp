/*
 * Exercises a horizontal strip of pictures, a GridView with its ScrollViewer, over an item model:
 * layout, drawing, selection, taps, reordering and scrolling. The fixture fixes the geometry, and
 * its helpers turn item indexes into viewport points, send mouse, pen or touch contacts there and
 * then run the event loop, so results can be read from the model, the signals or the pixels.
 * Containers lie 208 pixels apart in a viewport of 800, and most expected offsets follow from
 * those two numbers. Points depend on the current scroll offset, so they must be worked out after
 * a scroll, not before it.
 */
#include "platform/ui/GridView.h"

#include "platform/ui/ScrollViewer.h"
#include "tests/platform/PageViewTestSupport.h"

#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace mq::platform {
namespace {

using testing::Device;
using testing::DeviceName;
using testing::SendContact;
using testing::Step;

// Rows of pictures and numbers; a row moves as a removal and an insertion,
// as the book's page list moves a page.
class PictureModel : public QStandardItemModel {
public:
    // The destination is the row to insert before, counted while the moved row is still in place.
    // Moving row 1 to end up at row 3 passes 4, and taking the row out first makes that 3; moving
    // row 3 up to row 1 passes 1, which needs no correction.
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count, const QModelIndex& destinationParent,
                  int destinationChild) override {
        // Handles a single top-level row and refuses anything else before touching the model.
        if (sourceParent.isValid() || destinationParent.isValid() || count != 1)
            return false;
        const int to = destinationChild > sourceRow ? destinationChild - 1 : destinationChild;
        // takeRow hands the items over to the caller, and insertRow gives them back to the model,
        // so the same items survive the move.
        QList<QStandardItem*> row = takeRow(sourceRow);
        insertRow(to, row);
        return true;
    }
};

// Neighbouring rows are 37 degrees of hue apart, far more than Near tolerates, so a picture drawn
// in the wrong container shows. The hue wraps at 360: row 9 has 333 and row 10 has 10.
QColor RowColor(int row) {
    return QColor::fromHsv((row * 37) % 360, 200, 220);
}

QImage Picture(QColor color) {
    // Three times the drawn size of 192 x 108 in each direction, so every picture has to be scaled
    // down.
    QImage image(576, 324, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// Allows each channel to be off by up to 11 for scaling and rounding; alpha is not compared.
bool Near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 &&
           std::abs(a.blue() - b.blue()) < 12;
}

// A shown grid 800 pixels wide of 192 x 108 pictures: containers of 208 x
// 138, so the first four are (partly) in view.
class GridViewTest : public ::testing::Test {
protected:
    static constexpr int Width = 800;

    void SetUp() override {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        grid = new GridView(window.get());
        grid->setObjectName(QStringLiteral("Strip"));
        grid->SetPictureSize(QSize(192, 108));
        grid->setFixedHeight(138);
        layout->addWidget(grid);
        window->resize(Width, 138);
        Fill(12);
        grid->SetItemsSource(&model);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        Settle();
    }

    // SetUp calls this before the grid has its source, but tests call it again afterwards, so
    // there the grid has to follow the model's reset and insertions by itself.
    void Fill(int rows) {
        model.clear();
        for (int row = 0; row < rows; ++row) {
            auto* item = new QStandardItem(QString::number(row + 1));
            item->setData(Picture(RowColor(row)), Qt::DecorationRole);
            model.appendRow(item);
        }
    }

    // Several turns, because handling one event may post another that a single pass could leave
    // waiting.
    static void Settle() {
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
    }

    QWidget* Viewport() const { return grid->viewport(); }
    double CellWidth() const { return grid->ContainerSize().width(); }
    // The middle of an item's picture on the viewport, as the view is scrolled now.
    QPoint PictureCentre(int index) const {
        // With the strip unscrolled, item 2 gives 2 x 208 + 104 = 520. The 54 added below is half
        // the picture's height, so the point is in the picture and not in the label.
        const double offset = grid->ScrollViewer()->HorizontalOffset();
        return QPoint(static_cast<int>(index * CellWidth() + CellWidth() / 2 - offset),
                      GridView::VerticalItemMargin + 54);
    }
    QStringList Labels() const {
        QStringList labels;
        for (int row = 0; row < model.rowCount(); ++row)
            labels << model.item(row)->text();
        return labels;
    }
    // What the window shows of the viewport.
    QImage Shot() const {
        return window->grab(QRect(Viewport()->mapTo(window.get(), QPoint(0, 0)), Viewport()->size())).toImage();
    }

    void Drag(Device device, QPoint from, QPoint to, int steps = 10) {
        SendContact(Viewport(), device, Step::Press, from);
        // Intermediate moves give the grid a path to judge the direction by, not one jump.
        // Multiplying by k before dividing makes the last move land exactly on the end point.
        for (int k = 1; k <= steps; ++k)
            SendContact(Viewport(), device, Step::Move, from + (to - from) * k / steps);
        SendContact(Viewport(), device, Step::Release, to);
        Settle();
    }

    // Declared before the window, hence destroyed after it: the grid, a child of the window, is
    // gone before the model it reads from.
    PictureModel model;
    std::unique_ptr<QWidget> window;
    GridView* grid = nullptr;
};

TEST_F(GridViewTest, ShowsEachRowsPictureAndNumberInContainersSideBySide) {
    ASSERT_EQ(grid->Count(), 12);
    EXPECT_EQ(grid->ContainerSize(), QSizeF(208, 138));
    for (int i = 0; i < grid->Count(); ++i) {
        EXPECT_EQ(grid->ContainerFromIndex(i)->pos(), QPointF(i * 208, 0)) << i;
        EXPECT_EQ(grid->ContainerFromIndex(i)->ActualWidth(), 208);
    }
    // An index outside the rows, past the end or negative, yields null.
    EXPECT_EQ(grid->ContainerFromIndex(12), nullptr);
    EXPECT_EQ(grid->ContainerFromIndex(-1), nullptr);
    EXPECT_EQ(grid->ContainerFromIndex(2)->objectName(), QStringLiteral("StripItem2"));

    const QImage shot = Shot();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Near(shot.pixelColor(PictureCentre(i)), RowColor(i))) << i;
    // The number under the picture is drawn in the label colour.
    const QRect band(8, 4 + 108, 192, GridView::LabelHeight);
    // Counts dark pixels in the strip below the first picture. More than ten are asked for, so
    // that a stray dark pixel does not pass for a number.
    int labelPixels = 0;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            labelPixels += qGray(shot.pixel(x, y)) < 60;
    EXPECT_GT(labelPixels, 10);
}

TEST_F(GridViewTest, ReadsAndScalesOnlyThePicturesOfItemsInView) {
    Fill(200);
    Viewport()->repaint();
    Settle();
    // 800 / 208 is about 3.85, rounded up to 4: containers 0 to 3 must have a drawn picture, the
    // last of them cut off by the edge, and the other 196 still report key 0.
    const int inView = static_cast<int>(std::ceil(Width / CellWidth()));
    for (int i = 0; i < grid->Count(); ++i)
        EXPECT_EQ(grid->ContainerFromIndex(i)->DrawnPictureKey() != 0, i < inView) << i;

    grid->ScrollIntoView(199);
    Viewport()->repaint();
    Settle();
    EXPECT_NE(grid->ContainerFromIndex(199)->DrawnPictureKey(), 0);
    // Item 100 was jumped over on the way to the end and never came into view, so its picture must
    // not have been read.
    EXPECT_EQ(grid->ContainerFromIndex(100)->DrawnPictureKey(), 0);
}

TEST_F(GridViewTest, ContainersAboutToDrawANewPictureAreAnnouncedTogetherFirst) {
    Fill(200);
    QList<QList<int>> announced;
    QList<qint64> drawnBefore;
    // Reading the keys inside the handler records what was drawn at the moment of the signal,
    // which is the only way to tell that it comes before the drawing.
    QObject::connect(grid, &GridView::ContainerContentChanging, [&](const QList<int>& rows) {
        announced.append(rows);
        for (int row : rows)
            drawnBefore.append(grid->ContainerFromIndex(row)->DrawnPictureKey());
    });
    // repaint draws before it returns, so the signal can be counted on the next line without
    // running the event loop.
    Viewport()->repaint();
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced[0], QList<int>({0, 1, 2, 3}));
    EXPECT_EQ(drawnBefore, QList<qint64>({0, 0, 0, 0})) << "announced before any of them drew";
    Viewport()->repaint();
    EXPECT_EQ(announced.size(), 1) << "nothing changed since";
    const QImage red = Picture(Qt::red);
    // Three changes, of which one counts: row 2 is in view with a new picture, row 150 has one but
    // is out of view, and row 3 is in view with only its text changed.
    model.item(2)->setData(red, Qt::DecorationRole);
    model.item(150)->setData(red, Qt::DecorationRole);
    model.item(3)->setText(QStringLiteral("four"));
    Viewport()->repaint();
    ASSERT_EQ(announced.size(), 2);
    EXPECT_EQ(announced[1], QList<int>({2})) << "only a new picture in view";
    // Row 2 still had its former picture when it was announced; the model's copy shares its data
    // with red, so the cache keys can be compared afterwards.
    EXPECT_NE(drawnBefore.last(), red.cacheKey());
    EXPECT_EQ(grid->ContainerFromIndex(2)->DrawnPictureKey(), red.cacheKey());
}

TEST_F(GridViewTest, APictureThatChangesIsDrawnAnew) {
    const QImage red = Picture(Qt::red);
    model.item(1)->setData(red, Qt::DecorationRole);
    Viewport()->repaint();
    Settle();
    EXPECT_EQ(grid->ContainerFromIndex(1)->DrawnPictureKey(), red.cacheKey());
    EXPECT_TRUE(Near(Shot().pixelColor(PictureCentre(1)), Qt::red));
}

TEST_F(GridViewTest, PicturesAreAveragedDownNotSampled) {
    // A one-pixel line every third column: scaled to a third, averaging
    // gives an even light grey, where sampling gives white or black.
    QImage lines(576, 324, QImage::Format_ARGB32_Premultiplied);
    // One black column and two white ones average to 2 x 255 / 3 = 170, which the limits of 140
    // and 200 enclose with room for the scaling filter. The points read below all lie within the
    // first picture.
    for (int x = 0; x < lines.width(); ++x)
        for (int y = 0; y < lines.height(); ++y)
            lines.setPixelColor(x, y, x % 3 == 0 ? Qt::black : Qt::white);
    model.item(0)->setData(lines, Qt::DecorationRole);
    Viewport()->repaint();
    const QImage shot = Shot();
    for (int x = 20; x < 190; x += 7) {
        const int grey = qGray(shot.pixel(x, 40));
        EXPECT_GT(grey, 140) << x;
        EXPECT_LT(grey, 200) << x;
    }
}

TEST_F(GridViewTest, SelectionMarksOneItemAndScrollIntoViewShowsItWhole) {
    QSignalSpy selection(grid, &GridView::SelectionChanged);
    grid->SetSelectedIndex(9);
    EXPECT_EQ(grid->SelectedIndex(), 9);
    EXPECT_TRUE(grid->ContainerFromIndex(9)->IsSelected());
    grid->SetSelectedIndex(3);
    EXPECT_FALSE(grid->ContainerFromIndex(9)->IsSelected());
    EXPECT_TRUE(grid->ContainerFromIndex(3)->IsSelected());
    // One past the last row: an index out of range clears the selection and still counts as a
    // change, the third after 9 and 3.
    grid->SetSelectedIndex(12);
    EXPECT_EQ(grid->SelectedIndex(), -1);
    EXPECT_EQ(selection.count(), 3);

    ScrollViewer* viewer = grid->ScrollViewer();
    // Item 9 spans 1872 to 2080, so the least scroll that shows it whole is 2080 - 800 = 1280.
    grid->ScrollIntoView(9);
    // As little as needed: the item's right edge at the viewport's.
    EXPECT_EQ(viewer->HorizontalOffset(), 10 * 208 - Width);
    grid->ScrollIntoView(8);
    EXPECT_EQ(viewer->HorizontalOffset(), 10 * 208 - Width) << "already whole in view";
    grid->ScrollIntoView(1);
    // Item 1 starts left of the view, so this time its left edge is aligned, at 208.
    EXPECT_EQ(viewer->HorizontalOffset(), 208);
    grid->ScrollIntoView(11);
    EXPECT_EQ(viewer->HorizontalOffset(), viewer->ScrollableWidth());
    EXPECT_EQ(viewer->ScrollableWidth(), 12 * 208 - Width);
}

class GridViewDevices : public GridViewTest, public ::testing::WithParamInterface<Device> {};

TEST_P(GridViewDevices, ATapClicksTheItemWithoutSelectingIt) {
    QSignalSpy clicks(grid, &GridView::ItemClick);
    SendContact(Viewport(), GetParam(), Step::Press, PictureCentre(2));
    // A contact that shifts by a few pixels within its item still counts as a tap.
    SendContact(Viewport(), GetParam(), Step::Release, PictureCentre(2) + QPoint(2, 1));
    Settle();
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.first().at(0).toInt(), 2);
    EXPECT_EQ(grid->SelectedIndex(), -1);

    // A press that ends on another item clicks nothing.
    SendContact(Viewport(), GetParam(), Step::Press, PictureCentre(1));
    SendContact(Viewport(), GetParam(), Step::Release, PictureCentre(2));
    grid->SetIsItemClickEnabled(false);
    SendContact(Viewport(), GetParam(), Step::Press, PictureCentre(0));
    SendContact(Viewport(), GetParam(), Step::Release, PictureCentre(0));
    Settle();
    EXPECT_EQ(clicks.count(), 1) << "neither a press that moved to another item nor one while clicks are off";
}

TEST_P(GridViewDevices, DraggingAnItemAcrossMovesItsRowAsARemovalAndAnAddition) {
    grid->SetSelectedIndex(1);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy completed(grid, &GridView::DragItemsCompleted);
    QSignalSpy clicks(grid, &GridView::ItemClick);
    // A finger takes the item when it moves across the strip first.
    const QPoint from = PictureCentre(1);
    // The first stretch goes 30 pixels straight down, across the strip. A finger moving along it
    // would pan instead, so starting this way lets one test serve all three devices.
    const QPoint lifted = from + QPoint(0, 30);
    SendContact(Viewport(), GetParam(), Step::Press, from);
    for (int k = 1; k <= 4; ++k)
        SendContact(Viewport(), GetParam(), Step::Move, from + (lifted - from) * k / 4);
    EXPECT_TRUE(grid->IsReordering());
    const QPoint to = PictureCentre(3) + QPoint(0, 30);
    for (int k = 1; k <= 10; ++k)
        SendContact(Viewport(), GetParam(), Step::Move, lifted + (to - lifted) * k / 10);
    // The others make room while it is held.
    EXPECT_EQ(grid->ContainerFromIndex(3)->pos(), QPointF(2 * 208, 0));
    EXPECT_EQ(grid->ContainerFromIndex(0)->pos(), QPointF(0, 0));
    SendContact(Viewport(), GetParam(), Step::Release, to);
    Settle();

    EXPECT_EQ(Labels(), QStringList({"1", "3", "4", "2", "5", "6", "7", "8", "9", "10", "11", "12"}));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(inserted.count(), 1);
    ASSERT_EQ(completed.count(), 1);
    EXPECT_EQ(completed.first().at(0).toInt(), 1);
    // The second argument is the row where the item ends up, 3, not the insertion position of 4
    // that moveRows takes for the same move.
    EXPECT_EQ(completed.first().at(1).toInt(), 3);
    EXPECT_EQ(clicks.count(), 0);
    // The move reaches the view as a removal and an insertion, so the selection would be lost with
    // the removed row if it were not carried over.
    EXPECT_EQ(grid->SelectedIndex(), 3) << "the selection goes with the item";
    EXPECT_FALSE(grid->IsReordering());
    for (int i = 0; i < grid->Count(); ++i)
        EXPECT_EQ(grid->ContainerFromIndex(i)->pos(), QPointF(i * 208, 0)) << i;
    EXPECT_TRUE(Near(Shot().pixelColor(PictureCentre(3)), RowColor(1)));
}

TEST_P(GridViewDevices, AnItemDroppedWhereItWasMovesNothing) {
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // The contact leaves the picture downwards but stays in its own column, so the drop slot
    // equals the starting row and the model must not be touched.
    Drag(GetParam(), PictureCentre(2), PictureCentre(2) + QPoint(0, 40));
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(Labels().first(), QStringLiteral("1"));
    grid->SetCanReorderItems(false);
    Drag(GetParam(), PictureCentre(0) + QPoint(0, -20), PictureCentre(2) + QPoint(0, 20));
    EXPECT_EQ(removed.count(), 0) << "reordering is off";
}

INSTANTIATE_TEST_SUITE_P(GridView, GridViewDevices, ::testing::Values(Device::Mouse, Device::Pen, Device::Touch),
                         [](const auto& info) { return DeviceName(info.param); });

TEST_F(GridViewTest, ADragAtTheEndOfTheStripLeavesTheViewWhereItWas) {
    grid->ScrollIntoView(11);
    const double end = grid->ScrollViewer()->HorizontalOffset();
    ASSERT_GT(end, 0);
    // Both points are worked out before the first contact, at offset 1696: 280 for item 9 and 488
    // for item 10.
    Drag(Device::Mouse, PictureCentre(9), PictureCentre(10));
    EXPECT_EQ(Labels().mid(8), QStringList({"9", "11", "10", "12"}));
    // Between the removal and the insertion the model has 11 rows, which allow an offset of only
    // 11 x 208 - 800 = 1488. Clamping to that would shift the view, so the offset of 1696 has to
    // survive the step in between.
    EXPECT_EQ(grid->ScrollViewer()->HorizontalOffset(), end);
}

TEST_F(GridViewTest, AFingerAlongTheStripPansItAndMovesNothing) {
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(grid->ScrollViewer(), &ScrollViewer::ViewChanged);
    Drag(Device::Touch, PictureCentre(3), PictureCentre(3) - QPoint(300, 0));
    // The view follows the finger pixel for pixel, 300 to the left giving an offset of 300, and no
    // glide is added after the release.
    EXPECT_EQ(grid->ScrollViewer()->HorizontalOffset(), 300);
    EXPECT_EQ(removed.count(), 0);
    ASSERT_GE(changed.count(), 2);
    EXPECT_TRUE(changed.first().at(0).toBool()) << "intermediate while the finger is down";
    EXPECT_FALSE(changed.last().at(0).toBool()) << "final once it lifts";
}

TEST_F(GridViewTest, AFingerThatHoldsStillTakesTheItemAndMayThenDragItAlong) {
    const QPoint from = PictureCentre(0);
    SendContact(Viewport(), Device::Touch, Step::Press, from);
    // Waits beyond the hold time by a margin, with the event loop running so that a timer can
    // fire. The finger has not moved yet, so it is the hold alone that takes the item.
    QTest::qWait(GridView::HoldToDragMs + 150);
    EXPECT_TRUE(grid->IsReordering());
    const QPoint to = PictureCentre(2);
    for (int k = 1; k <= 10; ++k)
        SendContact(Viewport(), Device::Touch, Step::Move, from + (to - from) * k / 10);
    SendContact(Viewport(), Device::Touch, Step::Release, to);
    Settle();
    EXPECT_EQ(Labels().mid(0, 4), QStringList({"2", "3", "1", "4"}));
    // The same movement without the hold would have panned the strip; once the item is taken, the
    // view stays still.
    EXPECT_EQ(grid->ScrollViewer()->HorizontalOffset(), 0);
}

TEST_F(GridViewTest, ARowAddedOrRemovedElsewhereEndsADragAndKeepsTheSelectionOnItsItem) {
    grid->SetSelectedIndex(4);
    SendContact(Viewport(), Device::Mouse, Step::Press, PictureCentre(1));
    SendContact(Viewport(), Device::Mouse, Step::Move, PictureCentre(2));
    ASSERT_TRUE(grid->IsReordering());
    // Changes the rows under a drag in progress. The drag's row numbers no longer hold, so it must
    // end at once, and the later release must move nothing.
    model.insertRow(0, new QStandardItem(QStringLiteral("new")));
    EXPECT_FALSE(grid->IsReordering());
    SendContact(Viewport(), Device::Mouse, Step::Release, PictureCentre(3));
    EXPECT_EQ(grid->SelectedIndex(), 5);
    EXPECT_EQ(Labels().mid(0, 3), QStringList({"new", "1", "2"}));
    // The selected item itself goes, so the selection becomes empty and does not pass to a
    // neighbour. The count returns from 13 to 12.
    model.removeRow(5);
    EXPECT_EQ(grid->SelectedIndex(), -1);
    EXPECT_EQ(grid->Count(), 12);
    model.clear();
    EXPECT_EQ(grid->Count(), 0);
}

TEST_F(GridViewTest, TheWheelScrollsTheStrip) {
    // A vertical turn of two notches, 120 units each, moves the horizontal strip by 208, the width
    // of one container.
    QWheelEvent down(QPointF(100, 50), Viewport()->mapToGlobal(QPointF(100, 50)), {}, {0, -240}, Qt::NoButton, {},
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(Viewport(), &down);
    EXPECT_EQ(grid->ScrollViewer()->HorizontalOffset(), 208);
}

TEST_F(GridViewTest, ChangeViewGlidesToItsClampedTargetAndReportsTheEnd) {
    ScrollViewer* viewer = grid->ScrollViewer();
    EXPECT_EQ(ScrollViewer::Of(grid), viewer);
    EXPECT_EQ(ScrollViewer::Of(nullptr), nullptr);
    EXPECT_EQ(viewer->ViewportWidth(), Width);
    QSignalSpy changing(viewer, &ScrollViewer::ViewChanging);
    QSignalSpy changed(viewer, &ScrollViewer::ViewChanged);
    // An empty optional leaves that value as it is. Without the last argument the change is
    // animated, so the offset is final only once IsAnimating turns false.
    ASSERT_TRUE(viewer->ChangeView(100.0, std::nullopt, std::nullopt));
    EXPECT_TRUE(viewer->IsAnimating());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer->IsAnimating(); }, 2000));
    EXPECT_EQ(viewer->HorizontalOffset(), 100);
    EXPECT_GT(changing.count(), 0);
    ASSERT_GT(changed.count(), 1);
    EXPECT_TRUE(changed.first().at(0).toBool());
    EXPECT_FALSE(changed.last().at(0).toBool());

    // With true as the last argument the view jumps, and the offset can be read straight away.
    // Targets out of range are clamped and still accepted: 1e6 becomes 1696, and the zoom stays at
    // 1.
    EXPECT_TRUE(viewer->ChangeView(1e6, 50.0, 2.0f, true));
    EXPECT_EQ(viewer->HorizontalOffset(), viewer->ScrollableWidth());
    EXPECT_EQ(viewer->VerticalOffset(), 0) << "nothing to scroll that way";
    EXPECT_EQ(viewer->ZoomFactor(), 1.0f);
    EXPECT_TRUE(viewer->ChangeView(-5.0, std::nullopt, std::nullopt, true));
    EXPECT_EQ(viewer->HorizontalOffset(), 0);
    // Values that are not finite are refused, unlike finite ones that are merely too large or too
    // small.
    EXPECT_FALSE(viewer->ChangeView(std::nan(""), std::nullopt, std::nullopt, true));
    EXPECT_FALSE(viewer->ChangeView(std::nullopt, INFINITY, std::nullopt, true));

    // More content, the same offsets: what the view shows of it changed all the same.
    changed.clear();
    // A thirteenth item widens the content while the offset stays 0, and this must bring exactly
    // one final ViewChanged.
    model.appendRow(new QStandardItem(QStringLiteral("13")));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_FALSE(changed.first().at(0).toBool());
}

} // namespace
} // namespace mq::platform
