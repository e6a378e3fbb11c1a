/*
 * Checks how the JSON readers for image and suggestion replies, the encoding name converter and
 * the ISO date parser treat good, missing and malformed input. Three outcomes are kept apart: a
 * member that is absent or null reads as an empty optional, a member of the wrong kind throws
 * platform::Failure, and an unknown encoding name reads as None. Cases that differ only in their
 * data are tables of structs fed to one TEST_P body, with a PrintTo that shows a failing case by
 * its name or text.
 */
#include "imagesearch/EncodingFormatConverter.h"
#include "imagesearch/ImageDTO.h"
#include "imagesearch/JsonMembers.h"
#include "imagesearch/SuggetionDTO.h"
#include "platform/core/Failure.h"

#include <QJsonDocument>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <ostream>

namespace mq::BingImageSearch::Services::DTO {
namespace {

// A reply as the service sends it, trimmed to two pictures.
const QString ImageReply = QStringLiteral(R"({
  "_type": "Images",
  "instrumentation": {"_type": "ResponseInstrumentation"},
  "readLink": "https://api.example/api/v7/images/search?q=cats",
  "webSearchUrl": "https://www.example/images/search?q=cats",
  "totalEstimatedMatches": 9007199254740993,
  "nextOffset": 20,
  "value": [
    {"webSearchUrl": "https://www.example/images/search?view=detail", "name": "A cat",
     "thumbnailUrl": "https://tse.example/th?id=1", "datePublished": "2017-05-28T12:34:56.1234567Z",
     "contentUrl": "https://pictures.example/cat.jpg", "hostPageUrl": "https://pictures.example/",
     "contentSize": "12345 B", "encodingFormat": "jpeg", "hostPageDisplayUrl": "pictures.example",
     "width": 1200, "height": 800, "thumbnail": {"width": 474, "height": 316},
     "imageInsightsToken": "ccid_x", "insightsMetadata": {"pagesIncludingCount": 12, "availableSizesCount": 3},
     "imageId": "ABC", "accentColor": "C0A080", "somethingNew": [1, 2, 3], "$id": "1"},
    {"thumbnailUrl": "https://tse.example/th?id=2", "contentUrl": "https://pictures.example/dog.png",
     "encodingFormat": null, "datePublished": null, "width": null}
  ]
})");

TEST(ImageDTOTest, ReadsTheServicesReply) {
    // The first picture also holds somethingNew, an array; the read has to succeed in spite of it,
    // so a reader that refused members it does not know would fail here.
    const std::optional<ImageDTO> dto = ImageDTO::FromJson(ImageReply);
    ASSERT_TRUE(dto.has_value());
    EXPECT_EQ(dto->Type, QStringLiteral("Images"));
    // ASSERT and not EXPECT before a dereference: reading an empty optional is undefined, so the
    // test has to stop here if there is none.
    ASSERT_TRUE(dto->Instrumentation.has_value());
    EXPECT_EQ(dto->Instrumentation->Type, QStringLiteral("ResponseInstrumentation"));
    // Beyond what a double holds exactly.
    EXPECT_EQ(dto->TotalEstimatedMatches, 9007199254740993LL);
    EXPECT_EQ(dto->NextOffset, 20);
    ASSERT_TRUE(dto->Value.has_value());
    ASSERT_EQ(dto->Value->size(), 2);

    const Value& first = dto->Value->at(0);
    EXPECT_EQ(first.ThumbnailUrl, QStringLiteral("https://tse.example/th?id=1"));
    EXPECT_EQ(first.ContentUrl, QStringLiteral("https://pictures.example/cat.jpg"));
    ASSERT_TRUE(first.DatePublished.has_value());
    // The text has seven fractional digits but QDateTime keeps milliseconds, so .1234567 is
    // expected as 123 ms. Comparing in UTC keeps the zone of the machine out of the result.
    EXPECT_EQ(first.DatePublished->toUTC(), QDateTime(QDate(2017, 5, 28), QTime(12, 34, 56, 123), QTimeZone::utc()));
    // An optional compared with a plain value is unequal when it is empty, so this needs no
    // has_value check of its own.
    EXPECT_EQ(first.EncodingFormat, EncodingFormat::Jpeg);
    EXPECT_EQ(first.Width, 1200);
    ASSERT_TRUE(first.Thumbnail.has_value());
    EXPECT_EQ(first.Thumbnail->Width, 474);
    ASSERT_TRUE(first.InsightsMetadata.has_value());
    EXPECT_EQ(first.InsightsMetadata->AvailableSizesCount, 3);
    EXPECT_EQ(first.AccentColor, QStringLiteral("C0A080"));

    // The second picture covers both ways of having no value: encodingFormat, datePublished and
    // width are null, while name is left out. All four must read as empty, not as zero or as a
    // failure.
    const Value& second = dto->Value->at(1);
    EXPECT_FALSE(second.EncodingFormat.has_value());
    EXPECT_FALSE(second.DatePublished.has_value());
    EXPECT_FALSE(second.Width.has_value());
    EXPECT_FALSE(second.Name.has_value());
}

TEST(ImageDTOTest, NoRecordForAnEmptyReplyOrNull) {
    // Blank text and the JSON literal null, with or without spaces around it, mean that there is
    // no record. That is an empty optional and not an exception, unlike the replies in
    // RefusedReplies.
    for (const char* text : {"", "   \n", "null", " null "}) {
        EXPECT_FALSE(ImageDTO::FromJson(QString::fromLatin1(text)).has_value()) << text;
        EXPECT_FALSE(SuggetionDTO::FromJson(QString::fromLatin1(text)).has_value()) << text;
    }
    // An object without a value member is still a record; only its Value stays empty, so callers
    // have to check it before they walk the pictures.
    const std::optional<ImageDTO> withoutValue = ImageDTO::FromJson(QStringLiteral(R"({"_type": "Images"})"));
    ASSERT_TRUE(withoutValue.has_value());
    EXPECT_FALSE(withoutValue->Value.has_value());
}

// name ends up in the test's name as well as in failure output, so it must be unique in the table
// and made of letters and digits.
struct BadReply {
    const char* name;
    const char* json;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the same namespace as
// BadReply. Without it a failing case would be printed as raw bytes.
inline void PrintTo(const BadReply& c, std::ostream* out) {
    *out << c.name;
}

class RefusedReplies : public ::testing::TestWithParam<BadReply> {};

TEST_P(RefusedReplies, FailTheRead) {
    // One bad member in one picture refuses the whole reply; it is not enough to leave that member
    // empty and go on.
    EXPECT_THROW(ImageDTO::FromJson(QString::fromUtf8(GetParam().json)), platform::Failure);
}

// Dates fail for being no date, for naming a day that does not exist (30 February) and for being a
// number. A width of 12.5 is refused rather than cut to 12, and "1200" is not converted from text.
// The last three fail before any member is looked at: text that is not JSON, JSON cut off inside a
// string, and an array at the top.
INSTANTIATE_TEST_SUITE_P(
    ImageDTOTest, RefusedReplies,
    ::testing::Values(BadReply{"DateThatIsNoDate", R"({"value": [{"datePublished": "last Tuesday"}]})"},
                      BadReply{"DateOutOfRange", R"({"value": [{"datePublished": "2017-02-30T10:00:00Z"}]})"},
                      BadReply{"DateAsANumber", R"({"value": [{"datePublished": 1495974896}]})"},
                      BadReply{"ValueNotAnArray", R"({"value": {"contentUrl": "https://x.example/a.jpg"}})"},
                      BadReply{"ElementNotAnObject", R"({"value": ["https://x.example/a.jpg"]})"},
                      BadReply{"WidthAsText", R"({"value": [{"width": "1200"}]})"},
                      BadReply{"WidthWithAFraction", R"({"value": [{"width": 12.5}]})"},
                      BadReply{"UrlAsANumber", R"({"value": [{"thumbnailUrl": 7}]})"},
                      BadReply{"ThumbnailAsAnArray", R"({"value": [{"thumbnail": [474, 316]}]})"},
                      BadReply{"EncodingAsANumber", R"({"value": [{"encodingFormat": 1}]})"},
                      BadReply{"OffsetAsText", R"({"nextOffset": "20"})"},
                      BadReply{"NotJson", "<html><body>Service unavailable</body></html>"},
                      BadReply{"CutShort", R"({"value": [{"contentUrl": "https://x.ex)"},
                      BadReply{"TopLevelArray", "[]"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SuggetionDTOTest, ReadsGroupsAndTheirSuggestions) {
    const std::optional<SuggetionDTO> dto = SuggetionDTO::FromJson(QStringLiteral(R"({
      "_type": "Suggestions", "queryContext": {"originalQuery": "cat"},
      "suggestionGroups": [
        {"name": "Web", "searchSuggestions": [
          {"url": "https://www.example/search?q=cats", "displayText": "cats", "query": "cats", "searchKind": "WebSearch"},
          {"displayText": "cat toys"}]},
        {"name": "Other"}]})"));
    ASSERT_TRUE(dto.has_value());
    EXPECT_EQ(dto->QueryContext->OriginalQuery, QStringLiteral("cat"));
    ASSERT_EQ(dto->SuggestionGroups->size(), 2);
    const SuggestionGroup& web = dto->SuggestionGroups->at(0);
    EXPECT_EQ(web.Name, QStringLiteral("Web"));
    ASSERT_EQ(web.SearchSuggestions->size(), 2);
    EXPECT_EQ(web.SearchSuggestions->at(1).DisplayText, QStringLiteral("cat toys"));
    // A group without searchSuggestions keeps that member empty, so code that walks the groups
    // must check it before use.
    EXPECT_FALSE(dto->SuggestionGroups->at(1).SearchSuggestions.has_value());

    // A wrong type deep inside, in an element of an array, fails the read just as one at the top
    // would.
    EXPECT_THROW(SuggetionDTO::FromJson(QStringLiteral(R"({"suggestionGroups": [{"name": 5}]})")), platform::Failure);
}

// json is a raw JSON value, quotes included, because it is pasted into an object. expected is
// nullopt for a JSON null, whereas a name that is not known gives EncodingFormat::None.
struct EncodingCase {
    const char* json;
    std::optional<EncodingFormat> expected;
};

inline void PrintTo(const EncodingCase& c, std::ostream* out) {
    *out << c.json;
}

class EncodingFormats : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(EncodingFormats, ReadFromTheirNames) {
    // QJsonDocument holds an object or an array, so a bare value is wrapped first and taken out
    // again: "png" is parsed as {"f": "png"}.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray("{\"f\": ") + GetParam().json + QByteArray("}"));
    EXPECT_EQ(EncodingFormatConverter::ReadJson(document.object().value(QStringLiteral("f"))), GetParam().expected);
}

// Names match exactly: gif is not animatedgif and JPEG differs by case, so both read as None
// without an exception. The texts contain quotes, which test names may not, so the cases go by
// number and PrintTo shows the text.
INSTANTIATE_TEST_SUITE_P(
    EncodingFormatConverterTest, EncodingFormats,
    ::testing::Values(EncodingCase{"\"jpeg\"", EncodingFormat::Jpeg}, EncodingCase{"\"png\"", EncodingFormat::Png},
                      EncodingCase{"\"animatedgif\"", EncodingFormat::Animatedgif},
                      EncodingCase{"\"gif\"", EncodingFormat::None}, EncodingCase{"\"JPEG\"", EncodingFormat::None},
                      EncodingCase{"\"\"", EncodingFormat::None}, EncodingCase{"null", std::nullopt}));

// Writing is narrower than reading: animatedgif can be read but not written back, so a value that
// was read does not always survive the round trip.
TEST(EncodingFormatConverterTest, WritesOnlyJpegAndPng) {
    EXPECT_EQ(EncodingFormatConverter::WriteJson(EncodingFormat::Jpeg).toString(), QStringLiteral("jpeg"));
    EXPECT_EQ(EncodingFormatConverter::WriteJson(EncodingFormat::Png).toString(), QStringLiteral("png"));
    EXPECT_TRUE(EncodingFormatConverter::WriteJson(std::nullopt).isNull());
    for (const EncodingFormat format : {EncodingFormat::None, EncodingFormat::Animatedgif}) {
        try {
            // The line after this call is reached only if nothing was thrown, which is the
            // failure. A try block in place of EXPECT_THROW lets the message be checked too.
            EncodingFormatConverter::WriteJson(format);
            ADD_FAILURE() << "wrote " << int(format);
        } catch (const platform::Failure& failure) {
            EXPECT_EQ(failure.Message(), QStringLiteral("Cannot marshal type EncodingFormat"));
        }
    }
}

struct DateCase {
    const char* text;
    // Universal time, or null for a text that is no date.
    const char* utc;
};

// An empty text starts with its terminator, so *c.text is zero and a readable word is printed in
// its place.
inline void PrintTo(const DateCase& c, std::ostream* out) {
    *out << (*c.text ? c.text : "(empty)");
}

class IsoDates : public ::testing::TestWithParam<DateCase> {};

TEST_P(IsoDates, ReadAsUniversalTimeUnlessTheyNameAZone) {
    const QDateTime parsed = JsonMembers::ParseIsoDateTime(QString::fromLatin1(GetParam().text));
    // ParseIsoDateTime reports a bad text through an invalid QDateTime and does not throw;
    // ImageDTO::FromJson is the one that throws for a bad date.
    if (GetParam().utc == nullptr) {
        EXPECT_FALSE(parsed.isValid());
        return;
    }
    ASSERT_TRUE(parsed.isValid());
    // The conversion to UTC makes the expected text the same on every machine: 12:00:00.5 at
    // +02:00 is 10:00:00.500Z.
    EXPECT_EQ(parsed.toUTC().toString(Qt::ISODateWithMs), QString::fromLatin1(GetParam().utc));
}

// A text without a zone is taken as UTC and not as local time. Offsets may lack the colon: 12:00
// at -0530 is 12:00 + 5:30 = 17:30. A date alone means midnight, but a zone straight after a date
// is refused. Month 13 and hour 25 are refused too and do not roll over.
INSTANTIATE_TEST_SUITE_P(JsonMembersTest, IsoDates,
                         ::testing::Values(DateCase{"2017-05-28T12:00:00.0000000Z", "2017-05-28T12:00:00.000Z"},
                                           DateCase{"2017-05-28T12:00:00", "2017-05-28T12:00:00.000Z"},
                                           DateCase{"2017-05-28T12:00", "2017-05-28T12:00:00.000Z"},
                                           DateCase{"2017-05-28T12:00:00.5+02:00", "2017-05-28T10:00:00.500Z"},
                                           DateCase{"2017-05-28T12:00:00-0530", "2017-05-28T17:30:00.000Z"},
                                           DateCase{"2017-05-28", "2017-05-28T00:00:00.000Z"},
                                           DateCase{"2017-13-01T00:00:00Z", nullptr},
                                           DateCase{"2017-05-28T25:00:00Z", nullptr}, DateCase{"2017-05-28Z", nullptr},
                                           DateCase{"28/05/2017", nullptr}, DateCase{"", nullptr}));

} // namespace
} // namespace mq::BingImageSearch::Services::DTO
