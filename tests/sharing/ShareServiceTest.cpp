/*
 * Tests the share service's client from its settings to the bytes it sends. The address is read
 * from the environment or a settings file, uploads post a multipart form to it, and the JSON reply
 * yields a result and a path that is accepted only below that address. Parsing and address rules
 * are tested from tables, the exchanges against a local HTTP server that records its requests.
 * Environment variables and timeouts are shared by the whole process, so the fixtures put them
 * back after each test.
 */
#include "sharing/ShareService.h"

#include "platform/core/Failure.h"
#include "platform/net/Http.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

namespace mq {
namespace {

using testing::Await;
using testing::FakeHttpServer;
using testing::FakeReply;

// The service's address comes from the environment or the test's own settings file.
class ShareServiceSettings : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings are looked up below the test data folder, so the settings of the person running
        // the tests are neither read nor written.
        qputenv("XDG_CONFIG_HOME", testing::DataDir().toUtf8());
        // A value inherited from the shell would otherwise decide the address in tests that do not
        // set one.
        qunsetenv("MQ_SHARE_SERVICE_URL");
    }
    void TearDown() override {
        qunsetenv("MQ_SHARE_SERVICE_URL");
        qunsetenv("XDG_CONFIG_HOME");
    }
};

struct AddressCase {
    const char* setting;
    const char* expected;
};

class BaseAddress : public ShareServiceSettings, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(BaseAddress, IsHttpsByDefaultWithoutATrailingSlashAndEmptyWhenUnusable) {
    qputenv("MQ_SHARE_SERVICE_URL", GetParam().setting);
    EXPECT_EQ(ShareService::BaseAddress().toString(), QString::fromUtf8(GetParam().expected));
}

// A bare host gets https, while an http address that says so is kept, and so are a port and a
// path. Other schemes, a user name with password, or a query make the setting unusable, which
// shows as an empty address.
INSTANTIATE_TEST_SUITE_P(Settings, BaseAddress,
                         ::testing::Values(AddressCase{"share.example.org", "https://share.example.org"},
                                           AddressCase{"https://share.example.org/", "https://share.example.org"},
                                           AddressCase{"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
                                           AddressCase{"https://share.example.org/api",
                                                       "https://share.example.org/api"},
                                           AddressCase{"", ""}, AddressCase{"   ", ""}, AddressCase{"ftp://host", ""},
                                           AddressCase{"file:///etc", ""}, AddressCase{"https://user:pw@host", ""},
                                           AddressCase{"https://host/?q=1", ""}));

TEST_F(ShareServiceSettings, TheSettingsFileGivesTheAddressAndTheMessageSaysWhereToSetIt) {
    EXPECT_TRUE(ShareService::BaseAddress().isEmpty());
    const QString message = ShareService::NotSetUpMessage();
    EXPECT_TRUE(message.contains(platform::Settings::FilePath())) << message.toStdString();
    EXPECT_TRUE(message.contains("MQ_SHARE_SERVICE_URL"));
    EXPECT_TRUE(message.contains("ServiceUrl"));
    // The same process asked for the address before this file was written, so the answer below
    // shows that the settings are read anew and not remembered from the first call.
    testing::WriteFile(platform::Settings::FilePath(), "[Sharing]\nServiceUrl=share.example.org\n");
    EXPECT_EQ(ShareService::BaseAddress().toString(), "https://share.example.org");
}

struct ReplyCase {
    const char* body;
    const char* result;
    const char* url;
};

class ReadUploadResult : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReadUploadResult, ReadsTheRecordByNameInAnyLetterCase) {
    const UploadResult read = ShareService::ReadUploadResult(GetParam().body);
    EXPECT_EQ(read.result, QString::fromUtf8(GetParam().result));
    EXPECT_EQ(read.url, QString::fromUtf8(GetParam().url));
}

// A field that is missing, null or not a string reads as empty. A blank body or a bare null is no
// record at all and gives the result "error". When both spellings appear, as in the last case, the
// lower-case one counts.
INSTANTIATE_TEST_SUITE_P(Replies, ReadUploadResult,
                         ::testing::Values(ReplyCase{R"({"result":"ok","url":"/x"})", "ok", "/x"},
                                           ReplyCase{R"({"result":"ok"})", "ok", ""},
                                           ReplyCase{R"({"Result":"ok","URL":"/y","size":3})", "ok", "/y"},
                                           ReplyCase{R"({"result":"ok","url":null})", "ok", ""},
                                           ReplyCase{R"({"result":null,"url":"/x"})", "", "/x"},
                                           ReplyCase{R"({"result":7})", "", ""}, ReplyCase{"", "error", ""},
                                           ReplyCase{"  \n", "error", ""}, ReplyCase{"null", "error", ""},
                                           ReplyCase{R"({"result":"ok","Result":"error"})", "ok", ""}));

TEST(ReadUploadResultFailures, AnythingButARecordFails) {
    // Text that is broken JSON, or JSON other than an object or null, throws instead of giving
    // "error", so callers have to handle both outcomes.
    for (const char* body : {"<html>busy</html>", "[1,2]", R"("ok")", R"({"result":"ok")"})
        EXPECT_THROW(ShareService::ReadUploadResult(body), platform::Failure) << body;
}

struct PathCase {
    const char* url;
    const char* expected;
};

class SharedFileAddress : public ::testing::TestWithParam<PathCase> {};

TEST_P(SharedFileAddress, OnlyAPathOnTheServiceIsTaken) {
    const QUrl base(QStringLiteral("https://share.example.org"));
    EXPECT_EQ(ShareService::SharedFileAddress(base, QString::fromUtf8(GetParam().url)).toString(),
              QString::fromUtf8(GetParam().expected));
}

// A path has to start with exactly one slash. Put directly after the base address, "@", ":" or "."
// would change its host or port, and "//" begins a host of its own. Spaces, line breaks and
// backslashes are refused as well; the result is then an empty address.
INSTANTIATE_TEST_SUITE_P(Paths, SharedFileAddress,
                         ::testing::Values(PathCase{"/abc", "https://share.example.org/abc"},
                                           PathCase{"/f/1.pdf?k=2", "https://share.example.org/f/1.pdf?k=2"},
                                           PathCase{"", ""}, PathCase{"abc", ""},
                                           PathCase{"https://evil.example/x", ""}, PathCase{"//evil.example/x", ""},
                                           PathCase{"@evil.example/x", ""}, PathCase{":8443/x", ""},
                                           PathCase{".evil.example/x", ""}, PathCase{"/a b", ""}, PathCase{"/a\nb", ""},
                                           PathCase{"/\\evil.example", ""}));

// The client against a real HTTP fake of the service.
class ShareServiceClient : public ::testing::Test {
protected:
    void SetUp() override {
        base = QUrl(server.BaseAddress());
        // The file on disk has no extension; the name the service sees is passed to the upload
        // separately.
        file = platform::StorageFile(QDir(testing::DataDir()).filePath("fileQr"));
        // Line breaks, dashes and a zero byte would show up any treatment of the body as text or
        // as a boundary. The length is given because the zero would otherwise end the data; 15
        // counts the 14 bytes written and the literal's closing zero.
        testing::WriteFile(file.Path(), QByteArray("PNG\r\n--bytes\0\x01", 15));
    }
    // The timeouts are static, so the short ones of one test would otherwise apply to the next.
    void TearDown() override { ShareService::SetTimeoutsForTesting(0, 0); }

    FakeHttpServer server;
    QUrl base;
    platform::StorageFile file;
};

TEST_F(ShareServiceClient, TheQrUploadSendsTheFileAsItsOnlyPartUnderItsName) {
    server.Route("/qrupload", FakeReply::Json(R"({"result":"ok","url":"/s/1"})"));
    const UploadResult reply = Await(FileUtils::UploadQrFile(base, file, "fileQr.png"));
    EXPECT_EQ(reply.result, "ok");
    EXPECT_EQ(reply.url, "/s/1");
    const QList<testing::RecordedRequest> sent = server.RequestsTo("/qrupload");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].Method, "POST");
    const QList<testing::RecordedPart> parts = testing::MultipartParts(sent[0]);
    ASSERT_EQ(parts.size(), 1);
    // The service gets the file name twice, as the form field's name and as the part's file name.
    EXPECT_EQ(parts[0].Name, "fileQr.png");
    EXPECT_TRUE(parts[0].HasFileName);
    EXPECT_EQ(parts[0].FileName, "fileQr.png");
    EXPECT_FALSE(parts[0].Headers.contains("content-type"));
    EXPECT_EQ(parts[0].Body, QByteArray("PNG\r\n--bytes\0\x01", 15));
}

TEST_F(ShareServiceClient, TheMailUploadSendsTheFileThenTheAddressAndAnErrorStatusIsReadAsItsBodySays) {
    // Status 400 does not throw here: the body is read as with a success, and its text reaches the
    // caller as the result.
    server.Route("/sendmail", FakeReply::Json(R"({"result":"invalid email address given"})", 400));
    const UploadResult reply = Await(FileUtils::UploadEmailFile(base, file, "Jürgen <j@example.org>", "Plan.pdf"));
    EXPECT_EQ(reply.result, "invalid email address given");
    // value(0) gives an empty request when none was recorded, so the size check below fails
    // instead of the index.
    const QList<testing::RecordedPart> parts = testing::MultipartParts(server.RequestsTo("/sendmail").value(0));
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].Name, "Plan.pdf");
    EXPECT_EQ(parts[0].FileName, "Plan.pdf");
    EXPECT_EQ(parts[1].Name, "email");
    EXPECT_FALSE(parts[1].HasFileName);
    // The charset is stated because the address text may hold letters outside ASCII, as it does
    // here.
    EXPECT_EQ(parts[1].Headers.value("content-type"), "text/plain; charset=utf-8");
    EXPECT_EQ(QString::fromUtf8(parts[1].Body), "Jürgen <j@example.org>");
}

TEST_F(ShareServiceClient, AnEmptyFileIsAnEmptyPartAndAnEmptyReplyIsAnError) {
    testing::WriteFile(file.Path(), {});
    server.Route("/qrupload", FakeReply::Json(""));
    EXPECT_EQ(Await(FileUtils::UploadQrFile(base, file, "fileQr.pdf")).result, "error");
    const QList<testing::RecordedPart> parts = testing::MultipartParts(server.RequestsTo("/qrupload").value(0));
    ASSERT_EQ(parts.size(), 1);
    EXPECT_TRUE(parts[0].Body.isEmpty());
}

TEST_F(ShareServiceClient, FailingExchangesFail) {
    // A server that never answers is given up after 300 ms instead of holding up the test.
    ShareService::SetTimeoutsForTesting(300, 300);
    FakeReply silent;
    silent.Silent = true;
    server.Route("/qrupload", silent);
    EXPECT_THROW(Await(FileUtils::UploadQrFile(base, file, "fileQr.png")), platform::Failure);
    server.Route("/qrupload", FakeReply::Json("<html>"));
    EXPECT_THROW(Await(FileUtils::UploadQrFile(base, file, "fileQr.png")), platform::Failure);
    // The service does not send uploads elsewhere.
    server.Route("/qrupload", FakeReply::Redirect("/elsewhere", 307));
    EXPECT_THROW(Await(FileUtils::UploadQrFile(base, file, "fileQr.png")), platform::Failure);
    // A 307 asks the client to repeat the POST with its body at the new address; no request there
    // means that the file went nowhere else.
    EXPECT_TRUE(server.RequestsTo("/elsewhere").isEmpty());
    // A file that cannot be read is not sent.
    EXPECT_THROW(Await(FileUtils::UploadQrFile(base, platform::StorageFile(file.Path() + "-gone"), "x.png")),
                 platform::Failure);
}

TEST_F(ShareServiceClient, TheRemovalPostsTheFixedFormToThePathAndIgnoresFailures) {
    // The shared path is appended to "/qrremove". The 500 must not surface: the await below would
    // throw and fail the test.
    server.Route("/qrremove/s/1", FakeReply::Json("", 500));
    Await(ShareService::RemoveSharedFile(base, "/s/1"));
    const QList<testing::RecordedRequest> sent = server.RequestsTo("/qrremove/s/1");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].Method, "POST");
    EXPECT_EQ(sent[0].Header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(sent[0].Body, "Filename=filename");
    // Nothing is sent for what is no path on the service, and a silent one ends.
    Await(ShareService::RemoveSharedFile(base, "https://evil.example/x"));
    // The one request counted is the removal above; the foreign address added none.
    EXPECT_EQ(server.Requests().size(), 1);
    ShareService::SetTimeoutsForTesting(300, 300);
    FakeReply silent;
    silent.Silent = true;
    server.Route("/qrremove/s/2", silent);
    // Ends by the 300 ms timeout and returns normally, where an upload would throw.
    Await(ShareService::RemoveSharedFile(base, "/s/2"));
    EXPECT_EQ(server.RequestsTo("/qrremove/s/2").size(), 1);
}

TEST(MultipartFormData, NamesCannotEndTheirHeader) {
    platform::MultipartPart part;
    // The quote and line break would close the quoted name and begin a header line of their own if
    // written as they are.
    part.Name = "a\"\r\nContent-Type: x";
    part.FileName = part.Name;
    part.IsFile = true;
    const platform::HttpBody body = platform::MultipartFormData({part}, "B");
    EXPECT_EQ(body.ContentType, "multipart/form-data; boundary=B");
    // Quote, CR and LF become %22, %0D and %0A, so the rest of the text stays inside the quotes.
    // The part has no content type and no body: the header ends with a blank line and the closing
    // boundary follows an empty one.
    EXPECT_EQ(body.Bytes, "--B\r\nContent-Disposition: form-data; name=\"a%22%0D%0AContent-Type: x\"; "
                          "filename=\"a%22%0D%0AContent-Type: x\"\r\n\r\n\r\n--B--\r\n");
}

} // namespace
} // namespace mq
