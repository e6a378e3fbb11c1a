/*
 * Drives a shown BackGroundSelector by clicks and direct calls, and records each
 * UpdatePageBackground it raises. The fixture replaces the file dialog with an answerer that
 * returns the current value of answer, so a test sets answer first and then browses. Named
 * pictures are compared with what DrawingPersistence loads under the same name, while browsed ones
 * are checked for size, format and colour. Failed or cancelled choices must leave the record
 * empty.
 */
#include "shell/Controls/BackGroundSelector.h"

#include "book/DrawingPersistence.h"
#include "platform/ui/FileOpenPicker.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace mq {
namespace {

using platform::FileOpenPicker;
using platform::WriteableBitmap;
using testing::Await;
using testing::DataDir;

// A shown picker whose file dialog is answered with answer.
class BackGroundSelectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        control = std::make_unique<BackGroundSelector>();
        control->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(control.get()));
        QObject::connect(control.get(), &BackGroundSelector::UpdatePageBackground,
                         [this](QObject* sender, const PageBackgroundImageEvent& e) {
                             senders.push_back(sender);
                             raised.push_back(e.Bitmap);
                         });
        // Reads answer at the moment the picker opens, so a test can change it between calls. The
        // expectations on the picker's settings run at each opening.
        FileOpenPicker::SetAnswererForTesting([this](const FileOpenPicker& picker) {
            ++asked;
            EXPECT_EQ(picker.ViewMode, platform::PickerViewMode::Thumbnail);
            EXPECT_EQ(picker.SuggestedStartLocation, platform::PickerLocationId::PicturesLibrary);
            EXPECT_EQ(picker.FileTypeFilter, (QStringList{".jpg", ".png", ".bmp"}));
            return answer;
        });
    }

    // The answerer captures this fixture, so it has to be removed before the fixture is destroyed.
    void TearDown() override {
        FileOpenPicker::SetAnswererForTesting(nullptr);
        DrawingPersistence::ResetForTesting();
    }

    static QString WritePicture(const QString& name, QSize size, QColor color) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        const QString path = DataDir() + "/" + name;
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // Keeps the event loop running while it waits. It accepts more events than asked for, so
    // callers check the exact size afterwards.
    bool WaitForRaise(std::size_t count, int ms) {
        return QTest::qWaitFor([&] { return raised.size() >= count; }, ms);
    }

    std::unique_ptr<BackGroundSelector> control;
    // Filled together with raised: the same index in both belongs to the same event.
    std::vector<QObject*> senders;
    std::vector<WriteableBitmap> raised;
    // Empty means that the user cancelled the dialog.
    std::optional<QString> answer;
    int asked = 0;
};

TEST_F(BackGroundSelectorTest, EachPictureButtonRaisesItsPackagePicture) {
    ASSERT_EQ(control->PictureButtons().size(), 4);
    QStringList tags;
    for (int i = 0; i < control->PictureButtons().size(); ++i) {
        QAbstractButton* button = control->PictureButtons()[i];
        const QString tag = button->property("Tag").toString();
        SCOPED_TRACE(tag.toStdString());
        tags << tag;
        EXPECT_GE(button->width(), BackGroundSelector::MinimumTarget);
        EXPECT_GE(button->height(), BackGroundSelector::MinimumTarget);
        EXPECT_FALSE(button->icon().isNull());

        QTest::mouseClick(button, Qt::LeftButton);
        // One click must add exactly one event, which makes index i below the event of button i.
        ASSERT_TRUE(WaitForRaise(i + 1, 5000));
        ASSERT_EQ(raised.size(), std::size_t(i + 1));
        EXPECT_EQ(senders[i], control.get());
        const WriteableBitmap picture = raised[i];
        EXPECT_EQ(picture.size(), QSize(1920, 1080));
        EXPECT_EQ(picture, Await(DrawingPersistence::GetNamedImage(tag)));
    }
    EXPECT_EQ(tags, BackGroundSelector::PictureNames);
    EXPECT_GE(control->BrowseButton()->height(), BackGroundSelector::MinimumTarget);
    EXPECT_EQ(asked, 0);
}

TEST_F(BackGroundSelectorTest, ThePicturesDiffer) {
    QList<WriteableBitmap> pictures;
    for (const QString& name : BackGroundSelector::PictureNames) {
        const WriteableBitmap picture = Await(DrawingPersistence::GetNamedImage(name));
        // Each picture is compared with all those before it, so every pair is covered once.
        EXPECT_FALSE(pictures.contains(picture)) << name.toStdString();
        pictures << picture;
    }
}

TEST_F(BackGroundSelectorTest, ANamedPictureThatCannotBeReadRaisesNothing) {
    // Awaiting the call directly means it has finished when raised is checked, so no timeout is
    // needed to show that nothing came.
    Await(control->ChooseNamedPicture("NoSuchPicture"));
    Await(control->ChooseNamedPicture("../Images/BgPlain"));
    Await(control->ChooseNamedPicture(""));
    EXPECT_TRUE(raised.empty());
}

struct FitCase {
    const char* name;
    QSize size;
    QSize fitted;
};

// The fixture already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class BackGroundSelectorFit : public BackGroundSelectorTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(BackGroundSelectorFit, ABrowsedPictureIsFittedToThePageHeightFirst) {
    const QString file = GetParam().name + QString(".png");
    answer = WritePicture(file, GetParam().size, QColor(40, 160, 90));
    QTest::mouseClick(control->BrowseButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitForRaise(1, 20000));
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(senders[0], control.get());
    const WriteableBitmap picture = raised[0];
    EXPECT_EQ(picture.size(), GetParam().fitted);
    EXPECT_EQ(picture.format(), platform::BitmapFormat);
    // The source is a single colour, so scaling must leave the middle pixel as it was.
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() / 2), QColor(40, 160, 90));
}

// A picture higher than 1080 is scaled to that height and its width is then left alone: 4000x1200
// times 0.9 gives 3600x1080, still wider than 1920. Otherwise a width above 1920 is scaled down:
// 3000x1000 times 0.64 gives 1920x640. Fractions are cut off, as 1080 * 0.96 = 1036.8 becomes 1036
// and 1000 * 1080 / 1081 = 999.07 becomes 999. Smaller pictures are not enlarged.
INSTANTIATE_TEST_SUITE_P(BackGroundSelector, BackGroundSelectorFit,
                         ::testing::Values(FitCase{"Photo", {4000, 3000}, {1440, 1080}},
                                           FitCase{"Wide", {3000, 1000}, {1920, 640}},
                                           FitCase{"TallAndVeryWide", {4000, 1200}, {3600, 1080}},
                                           FitCase{"PageSized", {1920, 1080}, {1920, 1080}},
                                           FitCase{"Small", {800, 600}, {800, 600}},
                                           FitCase{"JustTooTall", {1000, 1081}, {999, 1080}},
                                           FitCase{"PageHighJustTooWide", {2000, 1080}, {1920, 1036}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BackGroundSelectorTest, APictureSmallerThanThePageIsPassedOnUnchanged) {
    QImage original(300, 200, QImage::Format_ARGB32);
    // The colour varies with the position, so a shift or a resampling would show up in the
    // comparison.
    for (int y = 0; y < original.height(); ++y)
        for (int x = 0; x < original.width(); ++x)
            original.setPixelColor(x, y, QColor(x % 256, y % 256, (x * y) % 256));
    answer = DataDir() + "/pattern.bmp";
    ASSERT_TRUE(original.save(*answer));
    Await(control->BrowseForPicture());
    ASSERT_EQ(raised.size(), 1u);
    // Images in different pixel formats do not compare equal, so the original is converted first.
    EXPECT_EQ(raised[0], original.convertToFormat(platform::BitmapFormat));
}

TEST_F(BackGroundSelectorTest, CancellingThePickerRaisesNothing) {
    answer.reset();
    QTest::mouseClick(control->BrowseButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, 1);
    // The click showed that the button opens the picker; awaiting the same path directly makes
    // sure it has ended before raised is checked.
    Await(control->BrowseForPicture());
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(raised.empty());
}

TEST_F(BackGroundSelectorTest, AFileThatCannotBeReadOrFittedRaisesNothing) {
    // Starts with a valid PNG signature, so the failure comes only when the rest is decoded.
    testing::WriteFile(DataDir() + "/corrupt.png", QByteArrayLiteral("\x89PNG\r\n\x1a\n garbage"));
    testing::WriteFile(DataDir() + "/empty.jpg", QByteArray());
    // So thin that fitting it to the page width leaves no row at all.
    const QString thin = WritePicture("thin.png", {4000, 1}, Qt::black);
    // For thin.png the fitted height is 1 * 1920 / 4000 = 0.48, which is cut to 0.
    for (const QString& path :
         {DataDir() + "/corrupt.png", DataDir() + "/empty.jpg", DataDir() + "/missing.png", thin}) {
        SCOPED_TRACE(path.toStdString());
        answer = path;
        Await(control->BrowseForPicture());
    }
    // Each of the four paths was really handed out by the picker, so the empty record is not due
    // to a dialog that never opened.
    EXPECT_EQ(asked, 4);
    EXPECT_TRUE(raised.empty());
}

} // namespace
} // namespace mq
