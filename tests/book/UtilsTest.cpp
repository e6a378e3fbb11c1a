/*
 * Pins down the results of small helpers for colours, file names, transforms, content types,
 * pictures and build levels, often as tables of input and expected value that include the
 * fallbacks for bad input. Asynchronous picture helpers are run through Await, and their failures
 * are expected as false or a null image. Display data and build number come from static overrides,
 * so the tests using them depend on the order of setting and reading. Picture tests write into the
 * application's local folder.
 */
#include "book/BuildInfo.h"
#include "book/ColorUtils.h"
#include "book/ContentTypeUtils.h"
#include "book/FileUtils.h"
#include "book/ImageResizer.h"
#include "book/ImageUtils.h"
#include "book/TransformUtils.h"
#include "platform/core/DisplayInformation.h"
#include "platform/core/Failure.h"
#include "platform/storage/ApplicationData.h"
#include "tests/support/TestSupport.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace mq {
namespace {

using testing::Await;

TEST(ColorUtils, ColorFromHexReadsAlphaFirstAndFallsBackToWhite) {
    struct Case {
        const char* text;
        QColor expected;
    };
    // Digits are read as alpha, red, green, blue: "#80ff0000" is alpha 0x80 = 128 and red 255.
    // Leading hash signs are skipped, and fewer than eight digits give white. "#+1000000" has
    // eight characters after the hash, so a length check alone would let the sign through.
    const Case cases[] = {
        {"#FFFEE66E", QColor(0xFE, 0xE6, 0x6E, 0xFF)},
        {"FFFEE66E", QColor(0xFE, 0xE6, 0x6E, 0xFF)},
        {"#80ff0000", QColor(255, 0, 0, 128)},
        {"##80FF0000", QColor(255, 0, 0, 128)},
        {"#80FF0000AB", QColor(255, 0, 0, 128)}, // only the first eight digits count
        {"#FF00", QColor(Qt::white)},
        {"#GG000000", QColor(Qt::white)},
        {"#+1000000", QColor(Qt::white)},
        {"", QColor(Qt::white)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorUtils::ColorFromHex(c.text), c.expected) << c.text;
    EXPECT_EQ(ColorUtils::ColorFromHex(QString()), QColor(Qt::white));
    EXPECT_EQ(ColorUtils::ColorFromHex("#80FF0000").alpha(), 128);
}

TEST(ColorUtils, HexTextIsUpperCaseAlphaFirstAndRoundTrips) {
    EXPECT_EQ(ColorUtils::ToHex(Qt::white), "#FFFFFFFF");
    // A QColor built from three values is opaque, hence the leading FF. In the next line alpha 4
    // moves from last to first and each part is padded to two digits.
    EXPECT_EQ(ColorUtils::ToHex(QColor(0xfe, 0xe6, 0x6e)), "#FFFEE66E");
    EXPECT_EQ(ColorUtils::ToHex(QColor(1, 2, 3, 4)), "#04010203");
    EXPECT_EQ(ColorUtils::ToHex(Qt::transparent), "#00000000");
    EXPECT_EQ(ColorUtils::ColorFromHex(ColorUtils::ToHex(QColor(9, 8, 7, 6))), QColor(9, 8, 7, 6));
}

// Two separate palettes: NoteBackground wants the exact name and falls back to its yellow, while
// ColorFromName ignores case and falls back to black. The same name differs between them, green
// being #FFA1EF98 in one and #FF00B050 in the other.
TEST(ColorUtils, NamedColours) {
    EXPECT_EQ(ColorUtils::NoteBackground("yellow"), ColorUtils::ColorFromHex("#FFFEE66E"));
    EXPECT_EQ(ColorUtils::NoteBackground("green"), ColorUtils::ColorFromHex("#FFA1EF98"));
    EXPECT_EQ(ColorUtils::NoteBackground("pink"), ColorUtils::ColorFromHex("#FFFFAFDF"));
    EXPECT_EQ(ColorUtils::NoteBackground("blue"), ColorUtils::ColorFromHex("#FF9EDFFF"));
    EXPECT_EQ(ColorUtils::NoteBackground("gray"), ColorUtils::ColorFromHex("#FFE0E0E0"));
    EXPECT_EQ(ColorUtils::NoteBackground("Green"), ColorUtils::ColorFromHex("#FFFEE66E")); // exact names
    EXPECT_EQ(ColorUtils::NoteBackground(QString()), ColorUtils::ColorFromHex("#FFFEE66E"));

    EXPECT_EQ(ColorUtils::ColorFromName("Green"), ColorUtils::ColorFromHex("#FF00B050")); // any case
    EXPECT_EQ(ColorUtils::ColorFromName("BLUE"), ColorUtils::ColorFromHex("#FF00B0F0"));
    EXPECT_EQ(ColorUtils::ColorFromName("violet"), ColorUtils::ColorFromHex("#FFFF66FF"));
    EXPECT_EQ(ColorUtils::ColorFromName("red"), ColorUtils::ColorFromHex("#FFFF0000"));
    EXPECT_EQ(ColorUtils::ColorFromName("white"), QColor(Qt::white));
    EXPECT_EQ(ColorUtils::ColorFromName(""), QColor(Qt::black));
    EXPECT_EQ(ColorUtils::ColorFromName(QString()), QColor(Qt::black));
    EXPECT_EQ(ColorUtils::ColorFromName("mauve"), QColor(Qt::black));

    EXPECT_EQ(ColorUtils::GetSolidColorBrush("nonsense").Color, QColor(Qt::white));
    EXPECT_EQ(ColorUtils::GetClearBrush().Opacity, 0.0);
    EXPECT_EQ(ColorUtils::GetClearBrush().Color.alpha(), 0);
}

TEST(FileUtils, UniqueIdsAre32LowerHexDigits) {
    const QRegularExpression shape("^[0-9a-f]{32}$");
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = FileUtils::MakeUniqueId();
        EXPECT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200);
}

TEST(FileUtils, EnsureValidNameRemovesForbiddenCharacters) {
    EXPECT_EQ(FileUtils::EnsureValidName("a:b?c"), "abc");
    EXPECT_EQ(FileUtils::EnsureValidName("<lesson> \"1\"/2\\3|4*"), "lesson 1234");
    // Tab (9), 1 and 31 are control characters and vanish like the forbidden punctuation, with
    // nothing put in their place. Spaces, dashes and letters beyond ASCII stay.
    EXPECT_EQ(FileUtils::EnsureValidName(QString("tab\there\x01") + QChar(31)), "tabhere");
    EXPECT_EQ(FileUtils::EnsureValidName("Stunde 3 – Brüche.pdf"), "Stunde 3 – Brüche.pdf");
    EXPECT_EQ(FileUtils::GetAppVersion().count('.'), 2);
}

TEST(TransformUtils, DuplicateDropsSkewOnly) {
    // Fields in order: centre 1, 2, scale 3, 4, skew 10, 20, rotation 30, translation 5, 6. The
    // values all differ, so a mixed-up field would show.
    platform::CompositeTransform t{1, 2, 3, 4, 10, 20, 30, 5, 6};
    const auto d = TransformUtils::Duplicate(t);
    EXPECT_EQ(d.SkewX, 0);
    EXPECT_EQ(d.SkewY, 0);
    EXPECT_EQ(d.CenterX, 1);
    EXPECT_EQ(d.CenterY, 2);
    EXPECT_EQ(d.ScaleX, 3);
    EXPECT_EQ(d.ScaleY, 4);
    EXPECT_EQ(d.Rotation, 30);
    EXPECT_EQ(d.TranslateX, 5);
    EXPECT_EQ(d.TranslateY, 6);
}

TEST(ContentTypeUtils, SubstringTestsOnTheFixedTexts) {
    struct Case {
        const char* ext;
        ImageLayerContentType type;
    };
    // The extension is looked for inside a fixed text, not the other way round, so fragments match
    // too. "m" is part of "mp4" yet gives Image, which shows that the image text is tried first;
    // the empty string is found in any text and ends there as well. Matching is case-sensitive, so
    // "PNG" is Unknown.
    const Case cases[] = {
        {"jpg", ImageLayerContentType::Image},   {"png", ImageLayerContentType::Image},
        {"gif", ImageLayerContentType::Image},   {"tif", ImageLayerContentType::Image},
        {"bmp", ImageLayerContentType::Image},   {"mp4", ImageLayerContentType::AV},
        {"wav", ImageLayerContentType::AV},      {"avi", ImageLayerContentType::Unknown},
        {"txt", ImageLayerContentType::Unknown}, {"m", ImageLayerContentType::Image},
        {"pe", ImageLayerContentType::Image},    {"", ImageLayerContentType::Image},
        {"PNG", ImageLayerContentType::Unknown}, {"png.gif", ImageLayerContentType::Image},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContentTypeUtils::GetTypeForExt(c.ext), c.type) << c.ext;
}

// The scale is the smaller of 1920 / width and 1080 / height, capped at 1 so small pictures are
// not enlarged. For 3840 x 4320 these are 0.5 and 0.25, which gives 0.25.
TEST(ImageUtils, ImageScaleFitsThePage) {
    EXPECT_EQ(ImageUtils::GetImageScale(1920, 1080), 1.0f);
    EXPECT_EQ(ImageUtils::GetImageScale(100, 100), 1.0f);
    EXPECT_EQ(ImageUtils::GetImageScale(3840, 1080), 0.5f);
    EXPECT_EQ(ImageUtils::GetImageScale(1000, 2160), 0.5f);
    EXPECT_EQ(ImageUtils::GetImageScale(3840, 4320), 0.25f);
}

TEST(ImageUtils, PartsAreFourQuartersAndTheMiddleThird) {
    const auto parts = ImageUtils::GetParts(QRectF(0, 0, 90, 60));
    EXPECT_EQ(parts[0], QRectF(0, 0, 45, 30));
    EXPECT_EQ(parts[1], QRectF(45, 0, 45, 30));
    EXPECT_EQ(parts[2], QRectF(0, 30, 45, 30));
    EXPECT_EQ(parts[3], QRectF(45, 30, 45, 30));
    // The fifth part overlaps the quarters: it starts at 90 / 3 = 30, is 30 wide and keeps the
    // full height.
    EXPECT_EQ(parts[4], QRectF(30, 0, 30, 60));
}

TEST(ImageUtils, DisplaySizeFollowsOrientation) {
    using platform::DisplayOrientations;
    struct Case {
        int w, h;
        DisplayOrientations o;
        QSizeF expected;
    };
    // Landscape puts the longer raw side first and portrait the shorter, whichever way round the
    // raw pixels come. None leaves them as they are.
    const Case cases[] = {
        {1080, 1920, DisplayOrientations::Landscape, {1920, 1080}},
        {1920, 1080, DisplayOrientations::LandscapeFlipped, {1920, 1080}},
        {1920, 1080, DisplayOrientations::Portrait, {1080, 1920}},
        {1080, 1920, DisplayOrientations::PortraitFlipped, {1080, 1920}},
        {1080, 1920, DisplayOrientations::None, {1080, 1920}},
    };
    for (const Case& c : cases) {
        platform::DisplayInformation info;
        info.ScreenWidthInRawPixels = c.w;
        info.ScreenHeightInRawPixels = c.h;
        info.CurrentOrientation = c.o;
        info.ResolutionScale = 150;
        platform::DisplayInformation::SetOverrideForTesting(info);
        EXPECT_EQ(ImageUtils::GetCurrentDisplaySize(), c.expected);
    }
    // Reads the override left by the last pass of the loop, where 150 percent becomes 1.5.
    EXPECT_DOUBLE_EQ(ImageUtils::GetResolutionScale(), 1.5);
    platform::DisplayInformation wide;
    wide.ScreenWidthInRawPixels = 3840;
    wide.ScreenHeightInRawPixels = 2160;
    wide.CurrentOrientation = DisplayOrientations::Landscape;
    platform::DisplayInformation::SetOverrideForTesting(wide);
    EXPECT_FLOAT_EQ(ImageUtils::GetDisplayScale(), 0.5f);

    // Without screen data the size can't be worked out, and the call throws instead of returning
    // an empty size.
    platform::DisplayInformation::SetOverrideForTesting(platform::DisplayInformation{});
    EXPECT_THROW(ImageUtils::GetCurrentDisplaySize(), platform::Failure);
}

TEST(ImageUtils, SavedPicturesLoadBackAndFailuresGiveNothing) {
    const auto folder = platform::ApplicationData::LocalFolder();
    const platform::StorageFile file(folder.Path() + "/p.png");
    QImage picture = platform::CreateBitmap(40, 30, QColor(10, 200, 30, 128));
    EXPECT_TRUE(Await(ImageUtils::SaveWritableBitmapAsync(file, picture)));
    const QImage back = Await(ImageUtils::LoadWritableBitmapAsync(file));
    EXPECT_EQ(back, picture);
    EXPECT_EQ(back.format(), platform::BitmapFormat);
    // Dots per metre times 0.0254 gives dots per inch. 150 dpi is about 5905.5 dots per metre and
    // only whole numbers are stored, hence the tolerance.
    EXPECT_NEAR(back.dotsPerMeterX() * 0.0254, 150, 0.5);

    EXPECT_FALSE(Await(ImageUtils::SaveWritableBitmapAsync(file, QImage())));
    EXPECT_FALSE(Await(ImageUtils::SaveWritableBitmapAsync(platform::StorageFile(), picture)));
    // Three sources that can't be decoded follow: a file without a picture, plain text, and a path
    // with no file. Each gives a null image and no exception.
    const platform::StorageFile empty = folder.CreateFile("empty.png", platform::CreationCollisionOption::OpenIfExists);
    EXPECT_TRUE(Await(ImageUtils::LoadWritableBitmapAsync(empty)).isNull());
    empty.Write("not a picture");
    EXPECT_TRUE(Await(ImageUtils::LoadWritableBitmapAsync(empty)).isNull());
    EXPECT_TRUE(
        Await(ImageUtils::LoadWritableBitmapAsync(platform::StorageFile(folder.Path() + "/missing.png"))).isNull());
}

TEST(ImageResizer, GivesTheRequestedSizeAndNothingForBadInput) {
    const QImage source = platform::CreateBitmap(1920, 1080, Qt::red);
    for (auto type : {ImageResizer::ImageEncoderType::PNG, ImageResizer::ImageEncoderType::BMP,
                      ImageResizer::ImageEncoderType::JPG}) {
        const QImage small =
            Await(ImageResizer::ResizeImage(source, 576, 324, platform::BitmapInterpolationMode::Fant, type));
        EXPECT_EQ(small.size(), QSize(576, 324));
        EXPECT_EQ(small.format(), platform::BitmapFormat);
        // JPG is lossy, so the colour may be off by up to 3 per channel.
        const QColor c = small.pixelColor(100, 100);
        EXPECT_NEAR(c.red(), 255, 3);
        EXPECT_NEAR(c.green(), 0, 3);
    }
    // QImage gets a new cache key when its pixels are modified, so an equal key shows that the
    // rejected call left the source alone.
    const qint64 key = source.cacheKey();
    EXPECT_TRUE(Await(ImageResizer::ResizeImage(source, 0, 10, platform::BitmapInterpolationMode::Cubic,
                                                ImageResizer::ImageEncoderType::PNG))
                    .isNull());
    EXPECT_EQ(source.cacheKey(), key); // untouched
    EXPECT_TRUE(Await(ImageResizer::ResizeImage(QImage(), 10, 10, platform::BitmapInterpolationMode::Cubic,
                                                ImageResizer::ImageEncoderType::PNG))
                    .isNull());

    const platform::StorageFile file(platform::ApplicationData::LocalFolder().Path() + "/icon.png");
    ASSERT_TRUE(Await(ImageUtils::SaveWritableBitmapAsync(file, platform::CreateBitmap(64, 64, Qt::blue))));
    // The square icon is stretched to exactly 32 x 16; proportions are not kept.
    EXPECT_EQ(Await(ImageResizer::ResizeBitmapFile(file, 32, 16)).size(), QSize(32, 16));
    EXPECT_TRUE(Await(ImageResizer::ResizeBitmapFile(file, 0, 16)).isNull());
}

TEST(BuildInfo, BuildComesFromTheHighestApiLevelPresent) {
    // Makes a predicate that reports each level up to highest as present. upTo(0) has none of the
    // levels from 1 on, hence Unknown, and upTo(4) has 1 to 4, of which 4 decides.
    auto upTo = [](int highest) { return [highest](int level) { return level <= highest; }; };
    EXPECT_EQ(BuildInfo::FromApiLevels(upTo(0)), Build::Unknown);
    EXPECT_EQ(BuildInfo::FromApiLevels(upTo(1)), Build::Threshold1);
    EXPECT_EQ(BuildInfo::FromApiLevels(upTo(2)), Build::Threshold2);
    EXPECT_EQ(BuildInfo::FromApiLevels(upTo(3)), Build::Anniversary);
    EXPECT_EQ(BuildInfo::FromApiLevels(upTo(4)), Build::Creators);
    EXPECT_EQ(BuildInfo::FromApiLevels(upTo(7)), Build::FallCreators);
    EXPECT_EQ(static_cast<int>(Build::Unknown), 0);
    EXPECT_EQ(static_cast<int>(Build::Anniversary), 1607);
}

TEST(BuildInfo, LinuxReportsANewBuildAndTestsCanPretendOtherwise) {
    EXPECT_GE(static_cast<int>(BuildInfo::Build()), 1703);
    EXPECT_FALSE(BuildInfo::BeforeCreatorsUpdate());
    // The override is static and outlives this test, so it is cleared with nullopt below;
    // otherwise later tests would see the pretended build.
    BuildInfo::SetBuildForTesting(Build::Anniversary);
    EXPECT_EQ(BuildInfo::Build(), Build::Anniversary);
    EXPECT_TRUE(BuildInfo::BeforeCreatorsUpdate());
    BuildInfo::SetBuildForTesting(std::nullopt);
    EXPECT_EQ(BuildInfo::Build(), Build::FallCreators);
}

} // namespace
} // namespace mq
