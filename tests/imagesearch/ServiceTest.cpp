/*
 * Checks the search service against a local fake server: the requests it sends, how it reads
 * replies, and what it does on failure or without a usable setup. Most tests route a canned reply,
 * run one call to its end through Await and then look at the result or at the recorded request.
 * The two calls differ on failure: a search throws platform::Failure, while suggestions come back
 * as an empty list. An empty optional is a third outcome, for replies that lack the expected part.
 */
#include "imagesearch/BingImageSearchService.h"
#include "imagesearch/ImageSearchSettings.h"
#include "platform/core/Failure.h"
#include "tests/imagesearch/SearchTestSupport.h"

#include <QTcpServer>
#include <gtest/gtest.h>
#include <ostream>

namespace mq::BingImageSearch::Services {
namespace {

using Models::ImageSize;
using Models::ImageType;
using testing::FakeHttpServer;
using testing::FakeReply;

const QString Key = QStringLiteral("0123456789abcdef0123456789abcdef");

// Every test gets a fresh server and a service already pointed at it with a key, so a test only
// has to set the route before it calls.
class ServiceTest : public ::testing::Test {
protected:
    ServiceTest() {
        service.SetBaseAddress(server.BaseAddress());
        service.SetSubscriptionKey(Key);
        platform::HttpLimits limits;
        // Bounds the wait for a server that does not answer, so the cases with SilentReply end
        // soon.
        limits.TimeoutMs = 400;
        service.SetLimits(limits);
    }

    // The page size is fixed at 20, hence count=20 in every expected query. A platform::Failure
    // passes through Await to the test, so an empty optional means a reply without a list, not a
    // failed search.
    std::optional<QList<Models::ImagePtr>> Search(const QString& query, std::optional<ImageType> type = std::nullopt,
                                                  std::optional<ImageSize> size = std::nullopt, int offset = 0) {
        return testing::Await(service.SearchAsync(query, type, size, offset, 20));
    }
    std::optional<QList<Models::Suggestion>> Suggest(const QString& query) {
        return testing::Await(service.GetSuggestions(query));
    }

    // Declared before `service`, so the server is destroyed after the service that talks to it.
    FakeHttpServer server;
    BingImageSearchService service;
};

// One search and the exact query string it must produce. The comparison is on raw bytes, so the
// order of the parameters and their escaping count too.
struct AddressCase {
    const char* name;
    const char* query;
    std::optional<ImageType> type;
    std::optional<ImageSize> size;
    int offset;
    const char* expectedQuery;
};

// GoogleTest finds this overload by the argument's type and prints the case name; without it a
// failure would show the raw bytes of the struct.
inline void PrintTo(const AddressCase& c, std::ostream* out) {
    *out << c.name;
}

class SearchAddresses : public ServiceTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(SearchAddresses, CarryTheQueryFiltersCountAndOffset) {
    server.Route(BingImageSearchService::SearchPath.toUtf8(), FakeReply::Json(testing::ImageReply({})));
    Search(QString::fromUtf8(GetParam().query), GetParam().type, GetParam().size, GetParam().offset);
    // ASSERT stops the test here if the count is wrong, because the next line indexes the list.
    ASSERT_EQ(server.Requests().size(), 1);
    const testing::RecordedRequest request = server.Requests()[0];
    EXPECT_EQ(request.Method, QByteArray("GET"));
    EXPECT_EQ(request.Path, QByteArray("/bing/v7.0/images/search"));
    EXPECT_EQ(request.Query, QByteArray(GetParam().expectedQuery));
    EXPECT_EQ(request.Header("Ocp-Apim-Subscription-Key"), Key.toUtf8());
}

// The second member is what goes into the query, the first is not: ClipArt sends "Clipart", not
// "Clip Art". With std::nullopt there, the parameter is left out, just as when no type or size is
// passed at all.
const ImageType AllTypes{QStringLiteral("All"), std::nullopt};
const ImageSize AllSizes{QStringLiteral("All"), std::nullopt};
const ImageType ClipArt{QStringLiteral("Clip Art"), QStringLiteral("Clipart")};
const ImageSize Large{QStringLiteral("Large"), QStringLiteral("Large")};

// In "Escaped" a blank becomes %20, & becomes %26 and / becomes %2F. The typed %2F becomes %252F,
// because its percent sign is escaped as well, and the two UTF-8 bytes of the last letter become
// %C3%A4. "Blanks" shows that the text is sent untrimmed.
INSTANTIATE_TEST_SUITE_P(
    ServiceTest, SearchAddresses,
    ::testing::Values(AddressCase{"AllAndAll", "cats", AllTypes, AllSizes, 0, "q=cats&count=20&offset=0"},
                      AddressCase{"NoFilters", "cats", std::nullopt, std::nullopt, 0, "q=cats&count=20&offset=0"},
                      AddressCase{"TypeThenSize", "cats", ClipArt, Large, 0,
                                  "q=cats&imageType=Clipart&size=Large&count=20&offset=0"},
                      AddressCase{"SizeOnly", "cats", AllTypes, Large, 0, "q=cats&size=Large&count=20&offset=0"},
                      AddressCase{"SecondPage", "cats", std::nullopt, std::nullopt, 20, "q=cats&count=20&offset=20"},
                      AddressCase{"Escaped", "cats & dogs/%2F?#\xC3\xA4", std::nullopt, std::nullopt, 0,
                                  "q=cats%20%26%20dogs%2F%252F%3F%23%C3%A4&count=20&offset=0"},
                      AddressCase{"Blanks", "   ", std::nullopt, std::nullopt, 0, "q=%20%20%20&count=20&offset=0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServiceTest, SuggestionsAskInEnglishWithTheKey) {
    server.Route(BingImageSearchService::SuggestionsPath.toUtf8(),
                 FakeReply::Json(testing::SuggestionReply({QStringLiteral("Web")}, {QStringLiteral("cats")})));
    // The ampersand must arrive as %26; left bare, it would end the query parameter after "cat ".
    Suggest(QStringLiteral("cat & mouse"));
    ASSERT_EQ(server.Requests().size(), 1);
    EXPECT_EQ(server.Requests()[0].Path, QByteArray("/bing/v7.0/Suggestions"));
    EXPECT_EQ(server.Requests()[0].Query, QByteArray("mkt=en-US&query=cat%20%26%20mouse"));
    EXPECT_EQ(server.Requests()[0].Header("Ocp-Apim-Subscription-Key"), Key.toUtf8());
}

// Each element gives an image even if its addresses are unusable, so positions in the list match
// those in the reply. The second element loses only its thumbnail and keeps its Url; the third has
// two empty addresses and still counts.
TEST_F(ServiceTest, OneImagePerValueInTheRepliesOrder) {
    server.Route(BingImageSearchService::SearchPath.toUtf8(),
                 FakeReply::Json(testing::ImageReply(
                     {{QStringLiteral("https://t.example/1"), QStringLiteral("https://c.example/1.jpg")},
                      {QStringLiteral("not an address"), QStringLiteral("https://c.example/2.jpg")},
                      {QString(), QString()}})));
    const std::optional<QList<Models::ImagePtr>> images = Search(QStringLiteral("cats"));
    ASSERT_TRUE(images.has_value());
    ASSERT_EQ(images->size(), 3);
    EXPECT_EQ(images->at(0)->Url, QStringLiteral("https://c.example/1.jpg"));
    EXPECT_EQ(images->at(0)->ThumbnailImageUrl(), QStringLiteral("https://t.example/1"));
    ASSERT_NE(images->at(0)->Bmp(), nullptr);
    // An address that is no valid absolute address leaves the image without a thumbnail.
    EXPECT_EQ(images->at(1)->Bmp(), nullptr);
    EXPECT_EQ(images->at(1)->ThumbnailImageUrl(), QString());
    EXPECT_EQ(images->at(1)->Url, QStringLiteral("https://c.example/2.jpg"));
    EXPECT_EQ(images->at(2)->Bmp(), nullptr);
}

// A JSON object without "value" and an empty body both end without an exception. A body that is
// not JSON at all fails the search instead, as the NotJson case of SearchFailures shows.
TEST_F(ServiceTest, AReplyWithoutValueGivesNoList) {
    server.Route(BingImageSearchService::SearchPath.toUtf8(), FakeReply::Json(R"({"_type": "Images"})"));
    EXPECT_FALSE(Search(QStringLiteral("cats")).has_value());
    server.Route(BingImageSearchService::SearchPath.toUtf8(), FakeReply::Json(""));
    EXPECT_FALSE(Search(QStringLiteral("cats")).has_value());
}

struct FailureCase {
    const char* name;
    FakeReply reply;
};

inline void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

// Being a function, this can stand inside the case lists, where the flag could not be set on a
// finished reply.
FakeReply SilentReply() {
    FakeReply reply;
    reply.Silent = true;
    return reply;
}

class SearchFailures : public ServiceTest, public ::testing::WithParamInterface<FailureCase> {};

// The key travels in a request header, so a message that quoted the request would reveal it. Only
// platform::Failure is caught; an exception of another type leaves the body and fails the test.
TEST_P(SearchFailures, FailTheSearchAndNeverShowTheKey) {
    server.Route(BingImageSearchService::SearchPath.toUtf8(), GetParam().reply);
    try {
        Search(QStringLiteral("cats"));
        ADD_FAILURE() << "the search came back";
    } catch (const platform::Failure& failure) {
        EXPECT_FALSE(failure.Message().contains(Key));
    }
}

// "ServerError" carries a well-formed list, so the status alone must fail the search.
// "BadDatePublished" names 31 February: one impossible date fails the whole search and does not
// merely drop that image.
INSTANTIATE_TEST_SUITE_P(
    ServiceTest, SearchFailures,
    ::testing::Values(FailureCase{"ServerError", FakeReply::Json(R"({"value": []})", 500)},
                      FailureCase{"KeyRefused", FakeReply::Json(R"({"error": {"code": "401"}})", 401)},
                      FailureCase{"TooManyRequests", FakeReply::Json("{}", 429)},
                      FailureCase{"BadDatePublished",
                                  FakeReply::Json(R"({"value": [{"datePublished": "2019-02-31"}]})")},
                      FailureCase{"NotJson", FakeReply::Bytes("<html>maintenance</html>", "text/html")},
                      FailureCase{"Silent", SilentReply()}),
    [](const auto& info) { return std::string(info.param.name); });

// Port 0 lets the system choose a free port. The number has to be read before close(), after which
// serverPort() returns 0, and once closed nothing listens there.
TEST_F(ServiceTest, ASearchWithoutConnectionFails) {
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    service.SetBaseAddress(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
    closed.close();
    EXPECT_THROW(Search(QStringLiteral("cats")), platform::Failure);
    // The same dead address gives suggestions an empty list. An empty optional would not compare
    // equal to it.
    EXPECT_EQ(Suggest(QStringLiteral("cats")), QList<Models::Suggestion>());
}

struct SuggestionCase {
    const char* name;
    FakeReply reply;
    // No list, or the texts of the list.
    std::optional<QStringList> expected;
};

inline void PrintTo(const SuggestionCase& c, std::ostream* out) {
    *out << c.name;
}

class Suggestions : public ServiceTest, public ::testing::WithParamInterface<SuggestionCase> {};

// The first check settles whether there is a list at all; past the early return both optionals
// hold one and may be dereferenced.
TEST_P(Suggestions, ComeFromTheWebGroupAndNeverFail) {
    server.Route(BingImageSearchService::SuggestionsPath.toUtf8(), GetParam().reply);
    const std::optional<QList<Models::Suggestion>> suggestions = Suggest(QStringLiteral("cat"));
    ASSERT_EQ(suggestions.has_value(), GetParam().expected.has_value());
    if (!suggestions)
        return;
    QStringList texts;
    for (const Models::Suggestion& suggestion : *suggestions)
        texts.append(suggestion.Text);
    EXPECT_EQ(texts, *GetParam().expected);
}

// The ampersand shows that texts come through unchanged.
const QStringList CatTexts{QStringLiteral("cats"), QStringLiteral("cat & mouse")};

// In "WebGroup" the wanted group comes second and both groups hold the same two texts, so a result
// of two shows that just one group was read. "OnlyOtherGroups" has "web" in lower case, which does
// not match. "ErrorStatus" sends valid texts with status 500, and they must be ignored. An empty
// body gives no list, but a body that is not JSON gives an empty one.
INSTANTIATE_TEST_SUITE_P(
    ServiceTest, Suggestions,
    ::testing::Values(
        SuggestionCase{
            "WebGroup",
            FakeReply::Json(testing::SuggestionReply({QStringLiteral("Other"), QStringLiteral("Web")}, CatTexts)),
            CatTexts},
        SuggestionCase{
            "OnlyOtherGroups",
            FakeReply::Json(testing::SuggestionReply({QStringLiteral("web"), QStringLiteral("Other")}, CatTexts)),
            std::nullopt},
        SuggestionCase{"NoGroups", FakeReply::Json(R"({"_type": "Suggestions"})"), std::nullopt},
        SuggestionCase{"EmptyReply", FakeReply::Json(""), std::nullopt},
        SuggestionCase{"WebGroupWithoutSuggestions", FakeReply::Json(R"({"suggestionGroups": [{"name": "Web"}]})"),
                       QStringList()},
        SuggestionCase{"ErrorStatus", FakeReply::Json(testing::SuggestionReply({QStringLiteral("Web")}, CatTexts), 500),
                       QStringList()},
        SuggestionCase{"NotJson", FakeReply::Bytes("<html/>", "text/html"), QStringList()},
        SuggestionCase{"Silent", SilentReply(), QStringList()}),
    [](const auto& info) { return std::string(info.param.name); });

// The text {base} in an address stands for the fake server's own address, which is known only at
// run time.
struct SetupCase {
    const char* name;
    const char* address;
    const char* key;
};

inline void PrintTo(const SetupCase& c, std::ostream* out) {
    *out << c.name;
}

// Not built on ServiceTest, whose constructor would already supply a working address and key.
class ServiceNotSetUp : public ::testing::TestWithParam<SetupCase> {};

TEST_P(ServiceNotSetUp, SendsNothing) {
    FakeHttpServer server;
    BingImageSearchService service;
    // "{base}?x=1" becomes the server's address followed by ?x=1, so a request sent in spite of
    // the bad setup could show up in the server's record.
    const QString address =
        QString::fromUtf8(GetParam().address).replace(QStringLiteral("{base}"), server.BaseAddress());
    service.SetBaseAddress(address);
    service.SetSubscriptionKey(QString::fromUtf8(GetParam().key));
    EXPECT_FALSE(service.IsConfigured());
    EXPECT_THROW(testing::Await(service.SearchAsync(QStringLiteral("cats"), std::nullopt, std::nullopt, 0, 20)),
                 platform::Failure);
    EXPECT_EQ(testing::Await(service.GetSuggestions(QStringLiteral("cats"))), QList<Models::Suggestion>());
    // Checked last, so it covers both the search and the suggestions call.
    EXPECT_TRUE(server.Requests().isEmpty());
}

// Each case spoils one thing and leaves the other usable. The line break in the last key would end
// the header line and turn the rest into a header of its own.
INSTANTIATE_TEST_SUITE_P(ServiceTest, ServiceNotSetUp,
                         ::testing::Values(SetupCase{"NoAddress", "", "key"}, SetupCase{"NoKey", "{base}", ""},
                                           SetupCase{"FileAddress", "file:///tmp", "key"},
                                           SetupCase{"AddressWithQuery", "{base}?x=1", "key"},
                                           SetupCase{"KeyWithALineBreak", "{base}", "key\r\nX-Other: 1"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ImageSearchSettingsTest, ComeFromTheFileOrTheEnvironment) {
    const testing::ScopedEnvironment config("XDG_CONFIG_HOME",
                                            (testing::DataDir() + QStringLiteral("/config")).toUtf8());
    // Both variables are set but empty, and the values from the file are still expected below: an
    // empty variable does not override the file.
    const testing::ScopedEnvironment noUrl("MQ_IMAGE_SEARCH_URL", "");
    const testing::ScopedEnvironment noKey("MQ_IMAGE_SEARCH_KEY", "");
    testing::WriteFile(platform::Settings::FilePath(), "[ImageSearch]\nUrl=https://search.example\nKey=file-key\n");
    // Each check builds a new service, because the address under test is the one it has right
    // after construction.
    EXPECT_EQ(BingImageSearchService().BaseAddress(), QStringLiteral("https://search.example"));
    EXPECT_EQ(ImageSearchSettings::ReadSubscriptionKey(), QStringLiteral("file-key"));
    {
        // These cover the outer objects for the same names. At the closing brace the variables are
        // empty again, so the file's values apply once more.
        const testing::ScopedEnvironment url("MQ_IMAGE_SEARCH_URL", "http://127.0.0.1:9");
        const testing::ScopedEnvironment key("MQ_IMAGE_SEARCH_KEY", "env-key");
        EXPECT_EQ(BingImageSearchService().BaseAddress(), QStringLiteral("http://127.0.0.1:9"));
        EXPECT_EQ(ImageSearchSettings::ReadSubscriptionKey(), QStringLiteral("env-key"));
    }
    const QString text = ImageSearchSettings::NotSetUpText();
    EXPECT_TRUE(text.contains(platform::Settings::FilePath()));
    for (const char* name : {"[ImageSearch]", "Url", "Key", "MQ_IMAGE_SEARCH_URL", "MQ_IMAGE_SEARCH_KEY"})
        EXPECT_TRUE(text.contains(QLatin1String(name))) << name;
    // "file-key" is the key in force at this point, so this shows that the help text names the
    // setting without giving its value.
    EXPECT_FALSE(text.contains(QStringLiteral("file-key")));
}

} // namespace
} // namespace mq::BingImageSearch::Services
