/*
 * Pins down how a shared file gets its name: ValidShareFileName strips what file systems refuse
 * and shortens the rest, and AddExtForShareType adds the extension of the share type. The tables
 * cover each function alone. The length test chains them in the order needed, cleaning first, so
 * that the cut cannot take the extension away.
 */
#include "sharing/ShareFileNames.h"

#include <gtest/gtest.h>

namespace mq {
namespace {

struct ExtensionCase {
    ShareType type;
    const char* name;
    const char* expected;
};

class AddExtForShareType : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(AddExtForShareType, AddsTheTypesExtensionUnlessTheNameEndsWithIt) {
    EXPECT_EQ(FileUtils::AddExtForShareType(GetParam().type, QString::fromUtf8(GetParam().name)),
              QString::fromUtf8(GetParam().expected));
}

// The ending is compared without regard to case and the name's own spelling is kept.
// ShareType::None is treated like Pdf.
INSTANTIATE_TEST_SUITE_P(Names, AddExtForShareType,
                         ::testing::Values(ExtensionCase{ShareType::Pdf, "Plan", "Plan.pdf"},
                                           ExtensionCase{ShareType::Png, "fileQr", "fileQr.png"},
                                           ExtensionCase{ShareType::Png, "Board.PNG", "Board.PNG"},
                                           ExtensionCase{ShareType::Native, "Lesson.MQ", "Lesson.MQ"},
                                           ExtensionCase{ShareType::Native, "Lesson", "Lesson.mq"},
                                           ExtensionCase{ShareType::None, "Lesson", "Lesson.pdf"},
                                           // Another kind's extension is only part of the name.
                                           ExtensionCase{ShareType::Pdf, "Board.png", "Board.png.pdf"}));

struct NameCase {
    const char* name;
    const char* expected;
};

class ValidShareFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ValidShareFileName, KeepsOnlyWhatEveryFileSystemTakes) {
    EXPECT_EQ(FileUtils::ValidShareFileName(QString::fromUtf8(GetParam().name)),
              QString::fromUtf8(GetParam().expected));
}

// Forbidden and control characters are removed, not replaced, and spaces are trimmed after that.
// "\t \x02" therefore shrinks to one space, then to nothing, and becomes "Untitled".
INSTANTIATE_TEST_SUITE_P(Names, ValidShareFileName,
                         ::testing::Values(NameCase{"Plan", "Plan"}, NameCase{"a<b>c:d\"e/f\\g|h?i*j", "abcdefghij"},
                                           NameCase{"tab\there\x01", "tabhere"}, NameCase{"  Plan  ", "Plan"},
                                           NameCase{"<>:?*", "Untitled"}, NameCase{"", "Untitled"},
                                           NameCase{"\t \x02", "Untitled"},
                                           NameCase{"Stunde 3 – Brüche", "Stunde 3 – Brüche"}));

TEST(ValidShareFileNameLength, ALongNameIsCutSoTheExtensionStillFitsAFileName) {
    // Each of the 300 letters takes two bytes in UTF-8, so the uncut name would be 600 bytes long,
    // while common file systems allow 255.
    const QString name =
        FileUtils::AddExtForShareType(ShareType::Native, FileUtils::ValidShareFileName(QString(300, QChar(0x00FC))));
    EXPECT_LE(name.toUtf8().size(), 255);
    EXPECT_TRUE(name.endsWith(".mq"));
    // A character outside the basic plane is never split.
    const QString emoji = FileUtils::ValidShareFileName(QString::fromUtf8("\xF0\x9F\x98\x80").repeated(80));
    EXPECT_LE(emoji.toUtf8().size(), 200);
    // An odd count would mean that half a surrogate pair was left behind.
    EXPECT_EQ(emoji.size() % 2, 0);
    EXPECT_FALSE(emoji.back().isHighSurrogate());
}

} // namespace
} // namespace mq
