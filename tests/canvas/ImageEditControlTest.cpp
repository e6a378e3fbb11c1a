/*
 * Drives the image editor through real mouse and touch events on a shown page and checks what each
 * gesture leaves behind. A result is followed along the path it travels: the editor's working
 * bitmap, the editing image on the host, the page's own picture element, the book's item and
 * finally the PNG file. Bitmaps whose pixels encode their own coordinates let crops and turns be
 * checked pixel by pixel. Tests call Open before anything else, since item, picture, control and
 * the closed spy are null until then. Parameterised suites cover sizing, cropping, turning and
 * degenerate sizes on the same fixture.
 */
#include "canvas/Controls/ImageEditControl.h"

#include "book/DrawingPersistence.h"
#include "book/ImageUtils.h"
#include "book/LoadedDrawingBook.h"
#include "book/StateManageable.h"
#include "book/StateRecorder.h"
#include "canvas/Controls/ImageEditHandel.h"
#include "canvas/Controls/ImageEditToolbar.h"
#include "platform/storage/ApplicationData.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "shell/Global.h"
#include "tests/platform/PageViewTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <string>

namespace mq {
namespace {

using platform::Visibility;
using platform::WriteableBitmap;
using testing::Await;
using Corner = ImageEditingHandel;
using Mode = ImageEditingMode;

// Every pixel tells where it came from: red and green are x and y, blue their high bits.
QRgb Code(int x, int y) {
    // The code is unique only while x and y stay below 4096, because each high part has four bits
    // of the blue byte. For example (300, 5) gives red 44, green 5 and blue 16. qRgb makes the
    // pixel opaque, so alpha takes part in comparisons as a constant.
    return qRgb(x & 0xFF, y & 0xFF, ((x >> 8) << 4) | (y >> 8));
}

// The bitmap is filled through the same Code that HoldsPixelsOf checks against, so a cropped or
// turned copy can be traced back to the source coordinates of each pixel.
WriteableBitmap Coded(int width, int height) {
    WriteableBitmap bitmap = platform::CreateBitmap(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            bitmap.setPixel(x, y, Code(x, y));
    }
    return bitmap;
}

// Whether bitmap holds exactly the pixels of a coded bitmap's rectangle.
::testing::AssertionResult HoldsPixelsOf(const WriteableBitmap& bitmap, const QRect& source) {
    // The size is compared first. Otherwise a smaller bitmap, or a null one, would pass by having
    // too few pixels to disagree.
    if (bitmap.size() != source.size())
        return ::testing::AssertionFailure() << "size " << bitmap.width() << "x" << bitmap.height() << ", expected "
                                             << source.width() << "x" << source.height();
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            // The bitmap's own (0, 0) corresponds to the source rectangle's top-left. With a
            // source of {30, 20, 120, 70}, pixel (5, 5) must hold Code(35, 25).
            if (bitmap.pixel(x, y) != Code(source.x() + x, source.y() + y))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " differs";
        }
    }
    return ::testing::AssertionSuccess();
}

// Compares with a small tolerance, since the rectangles come out of scaling and page conversions.
// A NaN in any coordinate fails too, as no difference with it is within the tolerance.
void ExpectRect(const QRectF& actual, const QRectF& expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-6);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-6);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-6);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-6);
}

// Reads the layout rectangle in the host canvas's units. A render transform does not show up here,
// which is why the pinch test reads RenderTransform separately.
QRectF CanvasRectOf(const platform::UIElement* e) {
    return {e->CanvasLeft(), e->CanvasTop(), e->Width(), e->Height()};
}

// QRectF corners are exact edges, so the bottom right of {100, 100, 200, 100} is (300, 200), with
// no one-pixel offset as QRect would have. The default branch serves BottomRight, and None would
// land there as well.
QPointF CornerOf(const QRectF& r, ImageEditingHandel corner) {
    switch (corner) {
    case ImageEditingHandel::TopLeft:
        return r.topLeft();
    case ImageEditingHandel::TopRight:
        return r.topRight();
    case ImageEditingHandel::BottomLeft:
        return r.bottomLeft();
    default:
        return r.bottomRight();
    }
}

bool Finite(const QRectF& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// A shown page with a host canvas over it, a real one-page book holding the
// item, the item's picture element on the host, a real recorder, and the
// editor opened over the picture.
class ImageEditControlTest : public platform::testing::PageViewTest {
protected:
    // The sides are 2 to 1 and the origin is not zero, so swapped sides or a forgotten offset show
    // up in the expected numbers. With a 200 by 100 bitmap one page unit is one pixel; other
    // bitmap sizes test the conversion between the two.
    static constexpr QRectF PictureRect{100, 100, 200, 100};

    void SetUp() override {
        PageViewTest::SetUp();
        DrawingPersistence::ResetForTesting();
        LoadedDrawingBook::ResetForTesting();
        Global::ResetForTesting();
        Await(LoadedDrawingBook::CreateNewDrawingBook());
        host = Add<platform::Canvas>(QStringLiteral("host"), {0, 0, 1920, 1080});
        // The editor is handed the service, not the recorder, so a test can take the recorder away
        // by clearing this pointer before Open.
        service.Recorder = &recorder;
    }

    // The order matters. Queued writes are drained while the book and the persistence state still
    // exist, then the view goes, and only then are the two reset, so no late write can reach the
    // next test.
    void TearDown() override {
        Await(DrawingPersistence::Queue().Drain());
        view.reset();
        LoadedDrawingBook::ResetForTesting();
        DrawingPersistence::ResetForTesting();
    }

    // Builds the starting state of a test: the item goes into the book's active page, its picture
    // element onto the host, and the editor is started over that element. The bitmap's size and
    // the shown rectangle are independent, so a picture can be shown scaled, and a null bitmap is
    // allowed.
    void Open(const WriteableBitmap& bitmap, QRectF rect = PictureRect,
              ImageEditingControlStyle style = ImageEditingControlStyle::Foreground) {
        item = std::make_shared<ImageData>();
        item->Id = QStringLiteral("0123456789abcdef0123456789abcdef");
        item->Image = bitmap;
        item->Bounds = FloatRect::FromRectF(rect);
        Await(LoadedDrawingBook::AddImageDataToActivePage(item));
        picture = Add<platform::Image>(QStringLiteral("picture"), rect, host);
        picture->SetSource(bitmap);
        control = new ImageEditControl(host, &service, style);
        // Ties the editor to the book's item. It is set before StartEditing, with the item already
        // on the active page, so that edits have an item to be written back to.
        control->ImageId = item->Id;
        control->StartEditing(picture);
        // The spy is attached after StartEditing, so a count of zero means the editing has not
        // been closed since it began.
        closed = std::make_unique<QSignalSpy>(control, &ImageEditControl::EditingModeClosed);
    }

    // The centre of an element, in page units.
    QPointF CenterOf(const platform::UIElement* e) const {
        // Mapping goes through the element's current place on the page, so the result must be
        // fetched again after anything moved. Handles and toolbar buttons shift with the frame.
        return Grid().mapFromItem(e, QPointF(e->Width() / 2, e->Height() / 2));
    }
    QPointF HandelCenter(Corner corner) const { return CenterOf(control->Handel(corner)); }

    // Sends the moves in equal steps, the last one exactly at the end point, before releasing
    // there. The step count matters where the editor accepts or refuses each step by itself: 500
    // units in 2 steps jump 250 at a time, in 10 steps only 50.
    void Drag(QPointF from, QPointF to, int steps = 10) {
        QTest::mousePress(Viewport(), Qt::LeftButton, {}, At(from));
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(Viewport(), At(from + (to - from) * (double(i) / steps)));
        QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, At(to));
    }
    void DragHandel(Corner corner, QPointF by) {
        // The starting point is read once before the press, because the handle travels with the
        // frame during the drag.
        const QPointF from = HandelCenter(corner);
        Drag(from, from + by);
    }
    void Click(QPointF at) { QTest::mouseClick(Viewport(), Qt::LeftButton, {}, At(at)); }
    void Click(const platform::UIElement* e) { Click(CenterOf(e)); }

    ImageEditToolbar& Toolbar() const { return *control->Toolbar(); }

    // The item's picture file as written, once every write asked for has landed.
    WriteableBitmap PictureOnDisk() const {
        // Writes are queued, so reading without draining could find no file or an older one.
        Await(DrawingPersistence::Queue().Drain());
        const QString path = platform::ApplicationData::LocalFolder().Path() + "/WorkBook/" +
                             LoadedDrawingBook::Book->ActivePageId() + "/" + item->Id + ".png";
        // A missing file gives a null bitmap, which tests use as the sign that nothing was
        // written.
        if (!QFile::exists(path))
            return {};
        return platform::ToBitmap(QImage(path));
    }

    // The result has one entry for each undo record, in the recorder's order. A record of another
    // type becomes a null pointer instead of being dropped, so callers check an entry before
    // reading it.
    QList<std::shared_ptr<ImageMovedRecord>> MovedRecords() const {
        QList<std::shared_ptr<ImageMovedRecord>> records;
        for (const StateRecordPtr& record : recorder.UndoRecords())
            records.append(std::dynamic_pointer_cast<ImageMovedRecord>(record));
        return records;
    }

    platform::Canvas* host = nullptr;
    StateRecorder recorder;
    StateManageable service;
    ImageDataPtr item;
    platform::Image* picture = nullptr;
    ImageEditControl* control = nullptr;
    std::unique_ptr<QSignalSpy> closed;
};

TEST_F(ImageEditControlTest, OpensWithTheFrameOnThePictureInSizing) {
    Open(Coded(200, 100));
    EXPECT_TRUE(control->IsEditing());
    // The control is larger than the frame by Margin on every side, so the frame and the control's
    // own rectangle are checked separately. The editing image stands in for the page's element,
    // which is hidden meanwhile to avoid showing the picture twice.
    EXPECT_EQ(control->EditingMode(), Mode::Sizing);
    ExpectRect(control->FrameRect(), PictureRect);
    ExpectRect(CanvasRectOf(control), PictureRect.adjusted(-ImageEditControl::Margin, -ImageEditControl::Margin,
                                                           ImageEditControl::Margin, ImageEditControl::Margin));
    ExpectRect(CanvasRectOf(control->EditingImage()), PictureRect);
    EXPECT_EQ(control->EditingImage()->Visibility(), Visibility::Visible);
    EXPECT_EQ(picture->Visibility(), Visibility::Collapsed);
    // Under the control, at its left.
    EXPECT_DOUBLE_EQ(Toolbar().CanvasLeft(), control->CanvasLeft());
    EXPECT_DOUBLE_EQ(Toolbar().CanvasTop(), control->CanvasTop() + control->Height() + 1);
    EXPECT_EQ(Toolbar().Visibility(), Visibility::Visible);
    for (const auto& cover : control->Covers())
        EXPECT_EQ(cover->Visibility(), Visibility::Collapsed);
    // Each handle sits centred on its corner of the frame.
    EXPECT_EQ(HandelCenter(Corner::TopLeft), PictureRect.topLeft());
    EXPECT_EQ(HandelCenter(Corner::TopRight), PictureRect.topRight());
    EXPECT_EQ(HandelCenter(Corner::BottomLeft), PictureRect.bottomLeft());
    EXPECT_EQ(HandelCenter(Corner::BottomRight), PictureRect.bottomRight());
}

// One handle drag on a 200 by 100 picture, in page units, with positive values going right and
// down.
struct SizingCase {
    const char* name;
    Corner corner;
    QPointF drag;
    // The picture afterwards; the corner opposite the dragged one stays put.
    QRectF expected;
};

void PrintTo(const SizingCase& c, std::ostream* os) {
    *os << c.name;
}

class ImageEditSizingDrag : public ImageEditControlTest, public ::testing::WithParamInterface<SizingCase> {};

// Follows a resize from the handle to the file. Unlike a move, which leaves the page's element
// alone until the editing ends, a resize reaches the picture element, the item and the disk as
// soon as the button is released.
TEST_P(ImageEditSizingDrag, KeepsTheAspectAndTheOppositeCornerThenResizesTheBitmap) {
    const SizingCase& c = GetParam();
    Open(Coded(200, 100));
    DragHandel(c.corner, c.drag);

    ExpectRect(CanvasRectOf(control->EditingImage()), c.expected);
    // The frame must follow the picture exactly, and the handle must end on the new corner, or the
    // next drag would start from the wrong place.
    ExpectRect(control->FrameRect(), c.expected);
    EXPECT_EQ(HandelCenter(c.corner), CornerOf(c.expected, c.corner));
    // The gesture's end resizes the bitmap to the new size and writes it back.
    const QSize size = c.expected.size().toSize();
    EXPECT_EQ(control->WorkingBitmap().size(), size);
    EXPECT_EQ(control->EditingImage()->Source().size(), size);
    EXPECT_EQ(picture->Source().size(), size);
    ExpectRect(CanvasRectOf(picture), c.expected);
    EXPECT_EQ(item->Image.size(), size);
    EXPECT_EQ(PictureOnDisk().size(), size);
    ExpectRect(control->NotedBounds(), c.expected);
    // A resize is no move: nothing is recorded.
    EXPECT_EQ(recorder.UndoCount(), 0);
}

// The axis dragged further sets the size and the other follows at 2 to 1. A drag of (40, 10)
// widens 200 to 240 and so gives a height of 120; (4, 30) raises 100 to 130 and gives a width of
// 260. For TopLeft the corner (300, 200) stays, so a 240 by 120 picture starts at (60, 80).
INSTANTIATE_TEST_SUITE_P(
    Corners, ImageEditSizingDrag,
    ::testing::Values(SizingCase{"BottomRightOut", Corner::BottomRight, {40, 10}, {100, 100, 240, 120}},
                      SizingCase{"BottomRightDown", Corner::BottomRight, {4, 30}, {100, 100, 260, 130}},
                      SizingCase{"BottomRightIn", Corner::BottomRight, {-60, 0}, {100, 100, 140, 70}},
                      SizingCase{"TopLeftOutToTheLeft", Corner::TopLeft, {-40, 0}, {60, 80, 240, 120}},
                      SizingCase{"TopLeftUp", Corner::TopLeft, {0, -20}, {60, 80, 240, 120}},
                      SizingCase{"TopRightOut", Corner::TopRight, {40, 0}, {100, 80, 240, 120}},
                      SizingCase{"BottomLeftOut", Corner::BottomLeft, {-40, 0}, {60, 100, 240, 120}}),
    [](const ::testing::TestParamInfo<SizingCase>& info) { return std::string(info.param.name); });

TEST_F(ImageEditControlTest, SizingNeverShrinksThePictureToNothing) {
    Open(Coded(200, 100));
    // Taken literally, this drag would give a size of -200 by -300. The picture has to stop at one
    // unit or more on each side, because a bitmap with an empty side is null and the image would
    // be lost from the item and the file.
    DragHandel(Corner::BottomRight, {-400, -400});
    const QRectF shown = CanvasRectOf(control->EditingImage());
    EXPECT_GE(shown.width(), 1);
    EXPECT_GE(shown.height(), 1);
    EXPECT_EQ(shown.topLeft(), PictureRect.topLeft());
    EXPECT_FALSE(control->WorkingBitmap().isNull());
    EXPECT_FALSE(item->Image.isNull());
    EXPECT_FALSE(PictureOnDisk().isNull());
}

// Presses and releases without moving, so just the state that a handle's report sets and clears is
// seen: the selected corner, the pressed flag and the press point.
TEST_F(ImageEditControlTest, HandelsReportPressAndReleaseAndShowTheModesLook) {
    Open(Coded(200, 100));
    ImageEditHandel* handel = control->Handel(Corner::TopRight);
    QSignalSpy spy(handel, &ImageEditHandel::OnImageEditHandel);
    EXPECT_EQ(handel->RoundLook()->Visibility(), Visibility::Visible);
    EXPECT_EQ(handel->SquareLook()->Visibility(), Visibility::Collapsed);

    QTest::mousePress(Viewport(), Qt::LeftButton, {}, At(PictureRect.topRight()));
    EXPECT_EQ(control->SelectedHandel(), Corner::TopRight);
    EXPECT_TRUE(control->HandelPressed());
    // A tolerance of one unit is needed because the mouse position is sent in whole viewport
    // pixels.
    EXPECT_NEAR(control->PressPoint().x(), PictureRect.right(), 1);
    EXPECT_NEAR(control->PressPoint().y(), PictureRect.top(), 1);
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, At(PictureRect.topRight()));
    EXPECT_EQ(control->SelectedHandel(), Corner::None);
    EXPECT_FALSE(control->HandelPressed());

    // Asserted, not just expected, since the reads below index into the spy. Argument 0 of the
    // signal is the sender and argument 1 holds the event data.
    ASSERT_EQ(spy.count(), 2);
    const auto pressed = spy.at(0).at(1).value<ImageEditHandelEventArgs>();
    EXPECT_EQ(pressed.Handel, Corner::TopRight);
    EXPECT_EQ(pressed.Mode, Mode::Sizing);
    EXPECT_TRUE(pressed.Pressed);
    EXPECT_FALSE(spy.at(1).at(1).value<ImageEditHandelEventArgs>().Pressed);
    // A press on a handle is no tap on the host.
    EXPECT_TRUE(control->IsEditing());

    // The handle takes its look from the control's mode: round for sizing, square for cropping.
    control->SetMode(Mode::Cropping);
    EXPECT_EQ(handel->RoundLook()->Visibility(), Visibility::Collapsed);
    EXPECT_EQ(handel->SquareLook()->Visibility(), Visibility::Visible);
}

// One click on the switch button has to carry the new mode everywhere: into the event, the
// toolbar, the control and the handles. Of the switch and crop buttons just the one that fits the
// mode is visible.
TEST_F(ImageEditControlTest, ToolbarShowsStartCroppingWhileSizingAndCropWhileCropping) {
    Open(Coded(200, 100));
    QSignalSpy pressed(&Toolbar(), &ImageEditToolbar::OnButtonPressed);
    EXPECT_EQ(Toolbar().SwitchModeButton()->Visibility(), Visibility::Visible);
    EXPECT_EQ(Toolbar().CropButton()->Visibility(), Visibility::Collapsed);

    Click(Toolbar().SwitchModeButton());
    ASSERT_EQ(pressed.count(), 1);
    const auto e = pressed.at(0).at(1).value<ImageEditToolbarEventArgs>();
    EXPECT_EQ(e.Button, ImageEditToolBarButtons::SwitchMode);
    // The event names the mode being entered, not the one being left.
    EXPECT_EQ(e.Mode, Mode::Cropping);
    EXPECT_EQ(Toolbar().Mode(), Mode::Cropping);
    EXPECT_EQ(control->EditingMode(), Mode::Cropping);
    EXPECT_EQ(control->Handel(Corner::TopLeft)->Mode(), Mode::Cropping);
    EXPECT_EQ(Toolbar().SwitchModeButton()->Visibility(), Visibility::Collapsed);
    EXPECT_EQ(Toolbar().CropButton()->Visibility(), Visibility::Visible);
    // Switching crops to a frame that lies on the picture: the picture stays whole.
    EXPECT_TRUE(HoldsPixelsOf(control->WorkingBitmap(), {0, 0, 200, 100}));
    // The toolbar keeps its taps: the editing goes on.
    EXPECT_TRUE(control->IsEditing());
    EXPECT_EQ(closed->count(), 0);
}

// Two frame drags and what must be left of the picture. The frame is in page units and may
// overhang the picture, while pixels is a rectangle in the bitmap, which can have another scale.
struct CropCase {
    const char* name;
    QSize bitmap;
    // Handle drags in page units.
    QPointF topLeft;
    QPointF bottomRight;
    QRectF frame;
    QRect pixels;
};

void PrintTo(const CropCase& c, std::ostream* os) {
    *os << c.name;
}

class ImageEditCropFrame : public ImageEditControlTest, public ::testing::WithParamInterface<CropCase> {};

// Drags two corners, crops with the toolbar button and then compares every place that holds the
// picture. The bitmap is always shown in PictureRect at first, whatever its own size.
TEST_P(ImageEditCropFrame, CropsTheBitmapToWhatTheFrameShowsAndWritesItBack) {
    const CropCase& c = GetParam();
    Open(Coded(c.bitmap.width(), c.bitmap.height()));
    Click(Toolbar().SwitchModeButton());
    // Counted after the mode switch, so that a record made by the switch itself could not blur the
    // count of the two drags.
    const int recordsBefore = recorder.UndoCount();
    DragHandel(Corner::TopLeft, c.topLeft);
    DragHandel(Corner::BottomRight, c.bottomRight);
    ExpectRect(control->FrameRect(), c.frame);
    // The picture itself does not change while the frame is dragged.
    ExpectRect(CanvasRectOf(control->EditingImage()), PictureRect);
    // Each frame drag is a gesture of its own, recorded with the picture's bounds.
    EXPECT_EQ(recorder.UndoCount(), recordsBefore + 2);

    Click(Toolbar().CropButton());
    // The frame is cut down to the picture. For OverhangingTopLeft the frame {60, 70, 190, 120}
    // leaves {100, 100, 150, 90}.
    const QRectF kept = c.frame & PictureRect;
    EXPECT_TRUE(HoldsPixelsOf(control->WorkingBitmap(), c.pixels));
    ExpectRect(CanvasRectOf(control->EditingImage()), kept);
    ExpectRect(control->FrameRect(), kept);
    // A crop that succeeds returns to sizing by itself; one that is refused stays in cropping.
    EXPECT_EQ(control->EditingMode(), Mode::Sizing);
    // Written back: the page's picture element, the book's item and its file.
    EXPECT_TRUE(HoldsPixelsOf(picture->Source(), c.pixels));
    ExpectRect(CanvasRectOf(picture), kept);
    EXPECT_TRUE(HoldsPixelsOf(item->Image, c.pixels));
    ExpectRect(item->Bounds.ToRectF(), kept);
    EXPECT_TRUE(HoldsPixelsOf(PictureOnDisk(), c.pixels));
}

// Pixels are the kept rectangle minus the picture's origin, times bitmap size over shown size. The
// frame {130, 120, 120, 70} starts 30, 20 into the picture. At 400 by 200 pixels the factor is 2,
// giving {60, 40, 240, 140}; at 100 by 50 it is one half, giving {15, 10, 60, 35}.
INSTANTIATE_TEST_SUITE_P(
    Frames, ImageEditCropFrame,
    ::testing::Values(
        CropCase{"Inside", {200, 100}, {30, 20}, {-50, -10}, {130, 120, 120, 70}, {30, 20, 120, 70}},
        // The bitmap has twice the pixels the picture shows: the frame is converted.
        CropCase{"BitmapLargerThanShown", {400, 200}, {30, 20}, {-50, -10}, {130, 120, 120, 70}, {60, 40, 240, 140}},
        CropCase{"BitmapSmallerThanShown", {100, 50}, {30, 20}, {-50, -10}, {130, 120, 120, 70}, {15, 10, 60, 35}},
        // Only what the frame shows of the picture is kept, on every side it overhangs.
        CropCase{"OverhangingTopLeft", {200, 100}, {-40, -30}, {-50, -10}, {60, 70, 190, 120}, {0, 0, 150, 90}},
        CropCase{"OverhangingBottomRight", {200, 100}, {20, 10}, {60, 40}, {120, 110, 240, 130}, {20, 10, 180, 90}}),
    [](const ::testing::TestParamInfo<CropCase>& info) { return std::string(info.param.name); });

// Tiles the picture outside the frame with four covers in a fixed order: top, bottom, left, right.
TEST_F(ImageEditControlTest, CoversDimWhatTheCropFrameLeavesOut) {
    Open(Coded(200, 100));
    Click(Toolbar().SwitchModeButton());
    DragHandel(Corner::TopLeft, {30, 20});
    DragHandel(Corner::BottomRight, {-50, -10});
    const auto& covers = control->Covers();
    for (const auto& cover : covers) {
        EXPECT_EQ(cover->Visibility(), Visibility::Visible);
        EXPECT_DOUBLE_EQ(cover->Opacity(), 0.5);
    }
    // The frame is {130, 120, 120, 70}. The top and bottom covers span the picture's full width
    // and the side ones only the frame's height, so no two overlap; where half-opaque covers
    // overlapped, the picture would be dimmed twice.
    ExpectRect(CanvasRectOf(covers[0]), {100, 100, 200, 20});
    ExpectRect(CanvasRectOf(covers[1]), {100, 190, 200, 10});
    ExpectRect(CanvasRectOf(covers[2]), {100, 120, 30, 70});
    ExpectRect(CanvasRectOf(covers[3]), {250, 120, 50, 70});

    // Beyond the picture's top-left there is nothing to dim on those sides.
    DragHandel(Corner::TopLeft, {-60, -50});
    // The frame's top-left is now (70, 70), above and left of the picture's (100, 100). The bottom
    // and right strips are still left out, so their covers stay.
    EXPECT_EQ(covers[0]->Visibility(), Visibility::Collapsed);
    EXPECT_EQ(covers[2]->Visibility(), Visibility::Collapsed);
    EXPECT_EQ(covers[1]->Visibility(), Visibility::Visible);
    EXPECT_EQ(covers[3]->Visibility(), Visibility::Visible);

    // After the crop the frame lies exactly on the remaining picture, which leaves nothing to dim.
    Click(Toolbar().CropButton());
    for (const auto& cover : covers)
        EXPECT_EQ(cover->Visibility(), Visibility::Collapsed);
}

// The rule is that a slide, or a drag of the left or top edge, must leave at least one frame
// corner on the picture. Each mouse step is judged alone: a refused step leaves the frame where
// the last accepted one put it.
TEST_F(ImageEditControlTest, TheCropFrameSlidesOverThePictureButNotOffIt) {
    Open(Coded(200, 100));
    Click(Toolbar().SwitchModeButton());
    DragHandel(Corner::BottomRight, {-100, -50});
    ExpectRect(control->FrameRect(), {100, 100, 100, 50});
    // The press lies inside the frame, away from its handles, so it slides the frame and leaves
    // the picture where it is.
    Drag({150, 125}, {190, 145});
    ExpectRect(control->FrameRect(), {140, 120, 100, 50});
    ExpectRect(CanvasRectOf(control->EditingImage()), PictureRect);
    // A step that would take every corner off the picture is not taken.
    Drag({190, 145}, {690, 145}, 2);
    ExpectRect(control->FrameRect(), {140, 120, 100, 50});
    // Nor may a left or top edge drag leave no corner on the picture; a
    // right or bottom edge may overhang.
    DragHandel(Corner::BottomRight, {110, 0});
    // The right edge goes from 240 to 350 although the picture ends at 300. The left corners are
    // still on the picture.
    ExpectRect(control->FrameRect(), {140, 120, 210, 50});
    DragHandel(Corner::TopLeft, {170, 0});
    // The drag moves the left edge 17 units a step. Nine steps take it from 140 to 293, still on
    // the picture; the tenth would reach 310, past the picture's right edge at 300, and is
    // refused. The right edge is at 350, so the width is 57.
    ExpectRect(control->FrameRect(), {293, 120, 57, 50});
}

// The frame surrounds the picture, so although the two overlap, none of its corners lies on the
// picture. The crop is then refused as a whole: pixels and mode stay as they were, and only the
// frame snaps back.
TEST_F(ImageEditControlTest, AFrameWithNoCornerOnThePictureCropsNothingAndGoesBackOnIt) {
    Open(Coded(200, 100));
    Click(Toolbar().SwitchModeButton());
    DragHandel(Corner::TopLeft, {-50, -50});
    DragHandel(Corner::BottomRight, {50, 50});
    ExpectRect(control->FrameRect(), {50, 50, 300, 200});
    control->CropImage();
    EXPECT_TRUE(HoldsPixelsOf(control->WorkingBitmap(), {0, 0, 200, 100}));
    ExpectRect(CanvasRectOf(control->EditingImage()), PictureRect);
    ExpectRect(control->FrameRect(), PictureRect);
    EXPECT_EQ(control->EditingMode(), Mode::Cropping);
}

// Ten mouse steps make one gesture and so one undo record, which holds the bounds from before the
// move while the item already has the new ones.
TEST_F(ImageEditControlTest, AMoveRecordsOneImageMovedRecordWithTheOldBounds) {
    Open(Coded(200, 100));
    // A hovering mouse moves nothing.
    QTest::mouseMove(Viewport(), At({200, 150}));
    QTest::mouseMove(Viewport(), At({260, 190}));
    ExpectRect(control->FrameRect(), PictureRect);

    Drag({200, 150}, {260, 190});
    const QRectF moved = PictureRect.translated(60, 40);
    ExpectRect(control->FrameRect(), moved);
    ExpectRect(CanvasRectOf(control->EditingImage()), moved);
    EXPECT_DOUBLE_EQ(Toolbar().CanvasTop(), control->CanvasTop() + control->Height() + 1);

    const auto records = MovedRecords();
    ASSERT_EQ(records.size(), 1);
    // A null entry would mean that the gesture recorded something other than a move.
    ASSERT_TRUE(records[0]);
    EXPECT_EQ(records[0]->Kind, StateRecorded::ImageMoved);
    EXPECT_EQ(records[0]->PageId, LoadedDrawingBook::Book->ActivePageId());
    ASSERT_TRUE(records[0]->ImageData);
    EXPECT_EQ(records[0]->ImageData->Id, item->Id);
    // The record and the item share the same Id but differ in bounds, so the record must own a
    // snapshot. If it pointed at the item itself, the old position would be gone and undo would
    // have nothing to return to.
    ExpectRect(records[0]->ImageData->Bounds.ToRectF(), PictureRect);
    ExpectRect(item->Bounds.ToRectF(), moved);
    ExpectRect(control->NotedBounds(), moved);
    // The page's own element waits for the editing to end.
    ExpectRect(CanvasRectOf(picture), PictureRect);
}

// A handle drag and a crop come first, so that any state they left behind would turn the following
// move into a resize or a wrong record.
TEST_F(ImageEditControlTest, AMoveAfterACropFrameDragIsRecordedAsAMove) {
    Open(Coded(200, 100));
    Click(Toolbar().SwitchModeButton());
    DragHandel(Corner::BottomRight, {-100, -50});
    Click(Toolbar().CropButton());
    // Taken here because the frame drag has already made a record of its own.
    const int before = recorder.UndoCount();
    Drag({150, 125}, {170, 135});
    ASSERT_EQ(recorder.UndoCount(), before + 1);
    ASSERT_TRUE(MovedRecords().last());
    // The old bounds are those of the cropped picture, not the ones it was opened with.
    ExpectRect(MovedRecords().last()->ImageData->Bounds.ToRectF(), {100, 100, 100, 50});
    // Moved, not resized: the cropped pixels are still the ones shown.
    EXPECT_TRUE(HoldsPixelsOf(control->WorkingBitmap(), {0, 0, 100, 50}));
}

TEST_F(ImageEditControlTest, APinchOnTheFrameScalesThePictureAboutTheGesture) {
    Open(Coded(200, 100));
    // Static, so that repeated runs in one process share a single registered touch device.
    static QPointingDevice* touchScreen = QTest::createTouchDevice();
    const QPoint a = At({150, 150});
    const QPoint b = At({200, 150});
    // Chaining both presses sends them in one touch event, which goes out when the temporary
    // sequence is destroyed. The second finger then moves from 50 to 100 units away from the
    // first, hence a scale of 2.
    QTest::touchEvent(Viewport(), touchScreen).press(0, a, Viewport()).press(1, b, Viewport());
    QTest::touchEvent(Viewport(), touchScreen).stationary(0).move(1, At({250, 150}), Viewport());
    QTest::touchEvent(Viewport(), touchScreen).release(0, a, Viewport()).release(1, At({250, 150}), Viewport());

    const platform::CompositeTransform t = control->EditingImage()->RenderTransform();
    EXPECT_NEAR(t.ScaleX, 2, 1e-4);
    EXPECT_NEAR(t.Rotation, 0, 1e-3);
    // Scaled about the contacts' centre after the step, (200, 150): the point under it stays.
    const QPointF centre(200, 150);
    // The transform works in the image's own coordinates, so the page point (200, 150) becomes
    // (100, 50). Scaling by 2 about it leaves that point in place and takes the image's corner (0,
    // 0) to (-100, -50).
    const QPointF local = centre - PictureRect.topLeft();
    const QPointF after = t.Transform(local);
    EXPECT_NEAR(after.x(), local.x(), 1e-3);
    EXPECT_NEAR(after.y(), local.y(), 1e-3);
    // The fingers did not drag the frame along.
    ExpectRect(control->FrameRect(), PictureRect);
}

// An angle given to RotateImage and the quarter turn expected from it.
struct TurnCase {
    const char* name;
    float angle;
    // 0 none, 1 clockwise, -1 anticlockwise.
    int turn;
};

void PrintTo(const TurnCase& c, std::ostream* os) {
    *os << c.name;
}

class ImageEditTurn : public ImageEditControlTest, public ::testing::WithParamInterface<TurnCase> {};

// An angle of at least one step in size makes one quarter turn in the direction of its sign; a
// smaller or non-finite one changes nothing.
TEST_P(ImageEditTurn, TurnsOnlyByWholeStepsAndSwapsTheSides) {
    const TurnCase& c = GetParam();
    Open(Coded(200, 100));
    control->RotateImage(c.angle);
    const WriteableBitmap bitmap = control->WorkingBitmap();
    if (c.turn == 0) {
        EXPECT_TRUE(HoldsPixelsOf(bitmap, {0, 0, 200, 100}));
        ExpectRect(CanvasRectOf(control->EditingImage()), PictureRect);
        return;
    }
    // Asserted because the pixel reads below would fall outside a bitmap whose sides were not
    // swapped.
    ASSERT_EQ(bitmap.size(), QSize(100, 200));
    EXPECT_EQ(bitmap.format(), platform::BitmapFormat);
    // Three corners tell a turn from a mirroring, and an inner point catches an error of one.
    // Clockwise, (57, 31) lands on (68, 57); anticlockwise on (31, 142).
    for (const QPoint p : {QPoint(0, 0), QPoint(199, 0), QPoint(0, 99), QPoint(57, 31)}) {
        // Clockwise, (x, y) lands on (h - 1 - y, x); anticlockwise on (y, w - 1 - x).
        const QPoint to = c.turn > 0 ? QPoint(99 - p.y(), p.x()) : QPoint(p.y(), 199 - p.x());
        EXPECT_EQ(bitmap.pixel(to), Code(p.x(), p.y())) << p.x() << "," << p.y();
    }
    // The top-left corner stays and the sides swap, so the picture does not turn about its centre.
    const QRectF turned(PictureRect.topLeft(), QSizeF(100, 200));
    EXPECT_EQ(control->EditingImage()->Source().size(), QSize(100, 200));
    ExpectRect(CanvasRectOf(control->EditingImage()), turned);
    ExpectRect(control->FrameRect(), turned);
    ExpectRect(control->NotedBounds(), turned);
}

INSTANTIATE_TEST_SUITE_P(Angles, ImageEditTurn,
                         ::testing::Values(TurnCase{"Step", 45, 1}, TurnCase{"BackAStep", -45, -1},
                                           TurnCase{"TwoSteps", 90, 1}, TurnCase{"NotAStep", 30, 0},
                                           TurnCase{"JustUnderAStep", 44.9f, 0}, TurnCase{"Zero", 0, 0},
                                           TurnCase{"NotANumber", std::numeric_limits<float>::quiet_NaN(), 0},
                                           TurnCase{"Infinite", std::numeric_limits<float>::infinity(), 0}),
                         [](const ::testing::TestParamInfo<TurnCase>& info) { return std::string(info.param.name); });

// On this toolbar the redo button turns clockwise and the undo button anticlockwise; neither
// touches the recorder's stacks. The two cancel out exactly, pixels and bounds included.
TEST_F(ImageEditControlTest, TurnButtonsTurnAQuarterEachWayAndRecordNothing) {
    Open(Coded(200, 100));
    Click(Toolbar().RedoButton());
    EXPECT_EQ(control->WorkingBitmap().size(), QSize(100, 200));
    EXPECT_EQ(control->WorkingBitmap().pixel(99, 0), Code(0, 0));
    Click(Toolbar().UndoButton());
    EXPECT_TRUE(HoldsPixelsOf(control->WorkingBitmap(), {0, 0, 200, 100}));
    ExpectRect(CanvasRectOf(control->EditingImage()), PictureRect);
    EXPECT_EQ(recorder.UndoCount(), 0);
    EXPECT_EQ(recorder.RedoCount(), 0);

    Click(Toolbar().RedoButton());
    // A turn reaches the book when the editing ends, keeping it.
    control->StopEditing(true);
    EXPECT_EQ(item->Image.size(), QSize(100, 200));
    EXPECT_EQ(PictureOnDisk().pixel(99, 0), Code(0, 0));
    ExpectRect(CanvasRectOf(picture), {100, 100, 100, 200});
    ExpectRect(item->Bounds.ToRectF(), {100, 100, 100, 200});
}

// The 400 by 200 bitmap is shown at half size. After the turn it is 200 by 400 pixels, and half of
// that is 100 by 200 units; taking the new pixel size as the shown size would double the picture.
TEST_F(ImageEditControlTest, ATurnKeepsTheShownScale) {
    Open(Coded(400, 200));
    control->RotateImage(45);
    EXPECT_EQ(control->WorkingBitmap().size(), QSize(200, 400));
    ExpectRect(CanvasRectOf(control->EditingImage()), {100, 100, 100, 200});
}

// The turn comes first so that there is an unsaved change for the deletion to throw away.
TEST_F(ImageEditControlTest, DeleteStopsWithoutKeepingAndCopyDoesNothing) {
    Open(Coded(200, 100));
    control->RotateImage(45);
    Click(Toolbar().CopyButton());
    EXPECT_TRUE(control->IsEditing());
    EXPECT_EQ(closed->count(), 0);
    EXPECT_EQ(control->WorkingBitmap().size(), QSize(100, 200));

    Click(Toolbar().DeleteButton());
    EXPECT_EQ(closed->count(), 1);
    EXPECT_FALSE(control->IsEditing());
    EXPECT_EQ(control->Visibility(), Visibility::Collapsed);
    EXPECT_EQ(control->EditingImage()->Visibility(), Visibility::Collapsed);
    EXPECT_EQ(Toolbar().Visibility(), Visibility::Collapsed);
    EXPECT_EQ(picture->Visibility(), Visibility::Visible);
    // Not kept: the page still shows and holds the picture as it was.
    EXPECT_TRUE(HoldsPixelsOf(picture->Source(), {0, 0, 200, 100}));
    EXPECT_TRUE(HoldsPixelsOf(item->Image, {0, 0, 200, 100}));
    // No file at all: adding the item to the page wrote none, and neither did the turn nor the
    // stop without keeping.
    EXPECT_TRUE(PictureOnDisk().isNull());
    // The host no longer dims the page nor takes taps for the editor.
    EXPECT_FALSE(host->Background().has_value());
    EXPECT_DOUBLE_EQ(host->Opacity(), 1);
}

// A move by (40, 20) followed by a turn gives {140, 120, 100, 200}: the new origin with swapped
// sides. The tap at (700, 500) is well outside the picture and so reaches the host.
TEST_F(ImageEditControlTest, ATapOnTheHostKeepsTheResultAndEndsTheEditingOnce) {
    Open(Coded(200, 100));
    Drag({200, 150}, {240, 170});
    control->RotateImage(-45);
    Click(QPointF(700, 500));
    EXPECT_EQ(closed->count(), 1);
    EXPECT_FALSE(control->IsEditing());
    const QRectF result(140, 120, 100, 200);
    ExpectRect(CanvasRectOf(picture), result);
    EXPECT_EQ(picture->Source().size(), QSize(100, 200));
    EXPECT_EQ(picture->Visibility(), Visibility::Visible);
    ExpectRect(item->Bounds.ToRectF(), result);
    EXPECT_EQ(PictureOnDisk().size(), QSize(100, 200));

    // Taps that reach the host later, from its pictures, are no longer the editor's.
    Click(QPointF(190, 220));
    EXPECT_EQ(closed->count(), 1);
    EXPECT_EQ(picture->Source().size(), QSize(100, 200));
}

// The same outside tap that ends the editing in sizing mode applies the crop here and returns to
// sizing, so it takes a second tap to close the editor.
TEST_F(ImageEditControlTest, ATapOnTheHostWhileCroppingCrops) {
    Open(Coded(200, 100));
    Click(Toolbar().SwitchModeButton());
    DragHandel(Corner::BottomRight, {-100, -50});
    Click(QPointF(700, 500));
    EXPECT_TRUE(control->IsEditing());
    EXPECT_EQ(closed->count(), 0);
    EXPECT_EQ(control->EditingMode(), Mode::Sizing);
    EXPECT_TRUE(HoldsPixelsOf(control->WorkingBitmap(), {0, 0, 100, 50}));
    ExpectRect(item->Bounds.ToRectF(), {100, 100, 100, 50});
}

TEST_F(ImageEditControlTest, ATapOnTheEditorOrItsToolbarIsNoTapOnTheHost) {
    Open(Coded(200, 100));
    Click(QPointF(200, 150));
    Click(HandelCenter(Corner::BottomRight));
    // Between the first two buttons of the toolbar.
    const double gap = ImageEditToolbar::ButtonSpacing + ImageEditToolbar::ButtonSize + 2;
    Click(QPointF(Toolbar().CanvasLeft() + gap, Toolbar().CanvasTop() + Toolbar().Height() / 2));
    EXPECT_TRUE(control->IsEditing());
    EXPECT_EQ(closed->count(), 0);
    // A tap that does reach the host closes the editor, which shows that the earlier ones were
    // kept from it and not simply lost.
    Click(QPointF(700, 500));
    EXPECT_EQ(closed->count(), 1);
}

// The menu opens on a right click and closes on choosing an item, without the choice counting as a
// tap on the host. Choosing the edit item while cropping leaves the mode as it is.
TEST_F(ImageEditControlTest, TheMenusCropItemStartsCropping) {
    Open(Coded(200, 100));
    QTest::mouseClick(Viewport(), Qt::RightButton, {}, At({200, 150}));
    ASSERT_EQ(control->Menu()->Visibility(), Visibility::Visible);
    Click(control->CropMenuItem());
    EXPECT_EQ(control->Menu()->Visibility(), Visibility::Collapsed);
    EXPECT_EQ(control->EditingMode(), Mode::Cropping);
    EXPECT_EQ(Toolbar().Visibility(), Visibility::Visible);
    EXPECT_EQ(control->RelativePanel()->Visibility(), Visibility::Visible);
    ExpectRect(control->FrameRect(), PictureRect);
    EXPECT_TRUE(control->IsEditing());

    QTest::mouseClick(Viewport(), Qt::RightButton, {}, At({200, 150}));
    Click(control->EditMenuItem());
    EXPECT_EQ(control->Menu()->Visibility(), Visibility::Collapsed);
    EXPECT_EQ(control->EditingMode(), Mode::Cropping);
}

// In this style the frame and toolbar are hidden on opening and a tap on the host does not end the
// editing. The toolbar appears only for as long as the mode is cropping.
TEST_F(ImageEditControlTest, BackgroundStyleShowsOnlyThePictureAndIgnoresTheHost) {
    // A host that takes taps itself.
    host->SetBackground(Transparent());
    Open(Coded(200, 100), PictureRect, ImageEditingControlStyle::Background);
    EXPECT_EQ(control->RelativePanel()->Visibility(), Visibility::Collapsed);
    EXPECT_EQ(Toolbar().Visibility(), Visibility::Collapsed);
    EXPECT_EQ(control->EditingImage()->Visibility(), Visibility::Visible);
    Click(QPointF(700, 500));
    EXPECT_TRUE(control->IsEditing());
    EXPECT_EQ(closed->count(), 0);

    control->SetMode(Mode::Cropping);
    EXPECT_EQ(Toolbar().Visibility(), Visibility::Visible);
    control->SetMode(Mode::Sizing);
    EXPECT_EQ(Toolbar().Visibility(), Visibility::Collapsed);

    control->RotateImage(45);
    control->StopEditing(true);
    // The parts on the host go with the editing.
    EXPECT_EQ(host->IndexOf(control->Toolbar()), -1);
    EXPECT_EQ(host->IndexOf(control->EditingImage()), -1);
    for (const auto& cover : control->Covers())
        EXPECT_EQ(host->IndexOf(cover), -1);
    EXPECT_EQ(picture->Source().size(), QSize(100, 200));
    EXPECT_EQ(picture->Visibility(), Visibility::Visible);

    // Editing again puts them back, under the control.
    control->StartEditing(picture);
    EXPECT_GE(host->IndexOf(control->EditingImage()), 0);
    EXPECT_LT(host->IndexOf(control->EditingImage()), host->IndexOf(control));
    EXPECT_GT(host->IndexOf(control->Toolbar()), host->IndexOf(control));
}

// A bitmap size and a shown rectangle, either of which can have empty sides; an empty bitmap size
// stands for no bitmap.
struct DegenerateCase {
    const char* name;
    QSize bitmap;
    QRectF shown;
};

void PrintTo(const DegenerateCase& c, std::ostream* os) {
    *os << c.name;
}

class ImageEditDegenerateSizes : public ImageEditControlTest, public ::testing::WithParamInterface<DegenerateCase> {};

// Runs resizing, cropping, turning and stopping in one go on sizes that make an aspect or scale
// undefined, and checks after each step that the numbers are still finite.
TEST_P(ImageEditDegenerateSizes, NeverDivideByZeroNorLoseThePicture) {
    const DegenerateCase& c = GetParam();
    Open(c.bitmap.isEmpty() ? WriteableBitmap() : Coded(c.bitmap.width(), c.bitmap.height()), c.shown);
    const WriteableBitmap original = item->Image;
    const auto expectSound = [&] {
        EXPECT_TRUE(Finite(control->FrameRect()));
        EXPECT_TRUE(Finite(CanvasRectOf(control->EditingImage())));
        EXPECT_TRUE(Finite(control->NotedBounds()));
        // Works both ways: a picture must not be lost, and an item without one must not be given
        // one.
        EXPECT_EQ(item->Image.isNull(), original.isNull());
    };
    // With nothing shown the four handles lie on one spot, so another handle may take the press.
    // The checks hold whichever one does.
    DragHandel(Corner::BottomRight, {30, 10});
    expectSound();
    control->SetMode(Mode::Cropping);
    DragHandel(Corner::TopLeft, {5, 5});
    expectSound();
    control->CropImage();
    expectSound();
    control->RotateImage(45);
    expectSound();
    control->SetMode(Mode::Sizing);
    DragHandel(Corner::TopLeft, {-20, -5});
    expectSound();
    control->StopEditing(true);
    expectSound();
}

// The zero sides make both ratios fail in turn: a height of 0 breaks width over height, and a
// width of 0 breaks pixels per shown unit. OnePixel is the smallest picture that has a real
// aspect.
INSTANTIATE_TEST_SUITE_P(Sizes, ImageEditDegenerateSizes,
                         ::testing::Values(DegenerateCase{"NoBitmap", {0, 0}, {100, 100, 200, 100}},
                                           DegenerateCase{"NoBitmapZeroHigh", {0, 0}, {100, 100, 200, 0}},
                                           DegenerateCase{"NoBitmapNothingShown", {0, 0}, {100, 100, 0, 0}},
                                           DegenerateCase{"ZeroHighPicture", {200, 100}, {100, 100, 200, 0}},
                                           DegenerateCase{"ZeroWidePicture", {200, 100}, {100, 100, 0, 100}},
                                           DegenerateCase{"NothingShown", {200, 100}, {100, 100, 0, 0}},
                                           DegenerateCase{"OnePixel", {1, 1}, {100, 100, 1, 1}}),
                         [](const ::testing::TestParamInfo<DegenerateCase>& info) {
                             // GoogleTest builds the test's name from this, so the names must be
                             // unique within the suite and have only letters, digits and
                             // underscores.
                             return std::string(info.param.name);
                         });

// With no pixels to take the aspect from, the shown 200 by 100 supplies it, so 40 units more width
// bring 20 more height.
TEST_F(ImageEditControlTest, WithoutABitmapSizingFollowsTheShownAspect) {
    Open(WriteableBitmap(), {100, 100, 200, 100});
    DragHandel(Corner::BottomRight, {40, 0});
    ExpectRect(CanvasRectOf(control->EditingImage()), {100, 100, 240, 120});
    // Nothing to resize, nothing written.
    EXPECT_TRUE(item->Image.isNull());
    EXPECT_TRUE(PictureOnDisk().isNull());
}

// The recorder object still exists, only the service's pointer to it is cleared, so its count
// would reveal a stray record. The move itself must still reach the item.
TEST_F(ImageEditControlTest, WithoutARecorderNothingIsRecordedAndNothingFails) {
    service.Recorder = nullptr;
    Open(Coded(200, 100));
    Drag({200, 150}, {240, 170});
    EXPECT_EQ(recorder.UndoCount(), 0);
    ExpectRect(item->Bounds.ToRectF(), PictureRect.translated(40, 20));
}

} // namespace
} // namespace mq
