#include "sharing/QrCode.h"

#include <gtest/gtest.h>

namespace mq {
namespace {

bool Dark(const QImage& code, int moduleX, int moduleY) {
    const int half = ImageUtils::QrPixelsPerModule / 2;
    return qGray(code.pixel(moduleX * ImageUtils::QrPixelsPerModule + half,
                            moduleY * ImageUtils::QrPixelsPerModule + half)) < 128;
}

TEST(GetQrCode, IsLevelHAtTwentyPixelsAModuleWithTheQuietZone) {
    // 29 bytes: version 4 (33 modules) at level H; a lower level would fit version 2 or 3.
    const QImage code = ImageUtils::GetQrCode(QStringLiteral("https://share.example.org/abc"));
    ASSERT_FALSE(code.isNull());
    const int modules = 33 + 2 * ImageUtils::QrQuietZoneModules;
    EXPECT_EQ(code.width(), modules * ImageUtils::QrPixelsPerModule);
    EXPECT_EQ(code.height(), code.width());
    // The quiet zone is white all round; the finder patterns start right inside it.
    for (int k = 0; k < modules; ++k) {
        EXPECT_FALSE(Dark(code, k, 0));
        EXPECT_FALSE(Dark(code, 0, k));
        EXPECT_FALSE(Dark(code, k, modules - 1));
        EXPECT_FALSE(Dark(code, modules - 1, k));
    }
    const int q = ImageUtils::QrQuietZoneModules;
    for (const auto& [x, y] : {std::pair{q, q}, std::pair{q + 6, q}, std::pair{q, q + 6}, std::pair{modules - q - 1, q},
                               std::pair{q, modules - q - 1}})
        EXPECT_TRUE(Dark(code, x, y)) << x << "," << y;
    // Only black and white, module by module.
    EXPECT_EQ(code.pixel(q * 20 + 1, q * 20 + 1), qRgb(0, 0, 0));
    EXPECT_EQ(code.pixel(1, 1), qRgb(255, 255, 255));
}

TEST(GetQrCode, TextTooLongForAnyVersionGivesNoCode) {
    // Version 40 at level H holds 1273 bytes.
    EXPECT_TRUE(ImageUtils::GetQrCode(QString(1300, QLatin1Char('a'))).isNull());
    EXPECT_FALSE(ImageUtils::GetQrCode(QString(1200, QLatin1Char('a'))).isNull());
}

} // namespace
} // namespace mq
