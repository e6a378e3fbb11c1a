/*
 * Checks HttpGet and IsFetchableAddress, mostly against a FakeHttpServer that the test itself
 * runs. The usual path is to route a canned reply, start a request with the server's address, and
 * then either await the HttpResponse or hand the task to FailureOf, which turns a thrown Failure
 * into its text. An error status such as 404 comes back as a response, while a refused address, an
 * oversized body, a timeout or a destroyed context ends in Failure. In the parameterised suites
 * the name field of a case becomes part of the test's name, so it has to be unique within its
 * suite and hold only letters, digits or underscores.
 */
#include "platform/net/Http.h"

#include "platform/core/Failure.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace mq::platform {
namespace {

using testing::FakeHttpServer;
using testing::FakeReply;

// The failure's text, or empty when the request came back.
QString FailureOf(QCoro::Task<HttpResponse>&& task) {
    // Awaiting rethrows what the coroutine threw. Only Failure is caught, so an exception of
    // another type passes through and fails the calling test.
    try {
        testing::Await(std::move(task));
    } catch (const Failure& failure) {
        return failure.Message();
    }
    return {};
}

struct AddressCase {
    const char* name;
    const char* address;
    bool fetchable;
};

inline void PrintTo(const AddressCase& c, std::ostream* out) {
    *out << c.name;
}

class Addresses : public ::testing::TestWithParam<AddressCase> {};

TEST_P(Addresses, OnlyHttpAndHttpsAreFetched) {
    const QUrl url(QString::fromLatin1(GetParam().address));
    EXPECT_EQ(IsFetchableAddress(url), GetParam().fetchable);
    // The predicate and the request have to agree, so a refused address must also make HttpGet
    // fail. Accepted addresses are not requested, since no server of this test stands behind them.
    if (!GetParam().fetchable) {
        EXPECT_FALSE(FailureOf(HttpGet(url, {})).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(HttpTest, Addresses,
                         ::testing::Values(AddressCase{"Http", "http://127.0.0.1:1/a.png", true},
                                           AddressCase{"HttpsInCapitals", "HTTPS://pictures.example/a.png", true},
                                           AddressCase{"File", "file:///etc/passwd", false},
                                           AddressCase{"Qrc", "qrc:/Images/EmptyPage.png", false},
                                           AddressCase{"Data", "data:image/png;base64,iVBORw0KGgo=", false},
                                           AddressCase{"Ftp", "ftp://pictures.example/a.png", false},
                                           AddressCase{"NoHost", "http:///no-host", false},
                                           AddressCase{"Relative", "/relative/a.png", false},
                                           AddressCase{"Empty", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RedirectCase {
    const char* name;
    const char* location;
    bool followed;
};

inline void PrintTo(const RedirectCase& c, std::ostream* out) {
    *out << c.name;
}

class Redirects : public ::testing::TestWithParam<RedirectCase> {};

TEST_P(Redirects, AreCheckedBeforeTheyAreFollowed) {
    FakeHttpServer server;
    server.Route("/moved", FakeReply::Redirect(GetParam().location));
    // The body differs from the redirect's own reply, so reading "the target" proves that the
    // second request was made.
    server.Route("/target", FakeReply::Bytes("the target", "text/plain"));
    const QUrl start(server.Address(QStringLiteral("/moved")));
    if (GetParam().followed) {
        const HttpResponse response = testing::Await(HttpGet(start, {}));
        EXPECT_EQ(response.StatusCode, 200);
        EXPECT_EQ(response.Body, QByteArray("the target"));
    } else {
        EXPECT_FALSE(FailureOf(HttpGet(start, {})).isEmpty());
        EXPECT_TRUE(server.RequestsTo("/target").isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(HttpTest, Redirects,
                         ::testing::Values(RedirectCase{"SameServer", "/target", true},
                                           RedirectCase{"File", "file:///etc/passwd", false},
                                           RedirectCase{"Data", "data:text/plain,inside", false},
                                           RedirectCase{"Qrc", "qrc:/Images/EmptyPage.png", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HttpTest, ARedirectLoopFails) {
    FakeHttpServer server;
    // The server sends the client back to the same path on each request, so nothing it answers can
    // end the chain; HttpGet has to give up by itself.
    server.Route("/loop", FakeReply::Redirect("/loop"));
    EXPECT_FALSE(FailureOf(HttpGet(QUrl(server.Address(QStringLiteral("/loop"))), {})).isEmpty());
}

struct SizeCase {
    const char* name;
    qsizetype bodyBytes;
    bool declareLength;
    bool fits;
};

inline void PrintTo(const SizeCase& c, std::ostream* out) {
    *out << c.name;
}

class SizeCap : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeCap, LargerRepliesFailWhetherTheirLengthIsDeclaredOrNot) {
    FakeHttpServer server;
    FakeReply reply = FakeReply::Bytes(QByteArray(GetParam().bodyBytes, 'x'), "application/octet-stream");
    // Without a declared length the size is unknown until the body arrives, so the limit has to be
    // applied to the received bytes as well as to the header.
    reply.DeclareLength = GetParam().declareLength;
    server.Route("/big", reply);
    HttpLimits limits;
    // The limit is inclusive: 100 * 1024 = 102400 bytes still fit, as JustFits shows, while the
    // 409600 bytes of the other two cases do not.
    limits.MaxBytes = 100 * 1024;
    const QUrl address(server.Address(QStringLiteral("/big")));
    if (GetParam().fits) {
        EXPECT_EQ(testing::Await(HttpGet(address, {}, limits)).Body.size(), GetParam().bodyBytes);
    } else {
        // Matching the text keeps some other failure, such as a timeout, from passing as the size
        // check.
        EXPECT_TRUE(FailureOf(HttpGet(address, {}, limits)).contains(QStringLiteral("larger")));
    }
}

INSTANTIATE_TEST_SUITE_P(HttpTest, SizeCap,
                         ::testing::Values(SizeCase{"Declared", 400 * 1024, true, false},
                                           SizeCase{"Undeclared", 400 * 1024, false, false},
                                           SizeCase{"JustFits", 100 * 1024, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SlowCase {
    const char* name;
    FakeReply reply;
};

inline void PrintTo(const SlowCase& c, std::ostream* out) {
    *out << c.name;
}

class SlowServers : public ::testing::TestWithParam<SlowCase> {};

TEST_P(SlowServers, TimeOut) {
    FakeHttpServer server;
    server.Route("/slow", GetParam().reply);
    HttpLimits limits;
    limits.TimeoutMs = 300;
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(FailureOf(HttpGet(QUrl(server.Address(QStringLiteral("/slow"))), {}, limits))
                    .contains(QStringLiteral("timed out")));
    // Ten times the 300 ms limit leaves room for a slow machine, yet stays under the 10 s that the
    // trickling reply needs, so a timeout that restarts with each byte would fail here.
    EXPECT_LT(clock.elapsed(), 3000);
}

FakeReply Silent() {
    FakeReply reply;
    reply.Silent = true;
    return reply;
}

// A byte every 50 ms never leaves the line silent for long, but would take 10 s.
FakeReply Trickling() {
    FakeReply reply = FakeReply::Bytes(QByteArray(200, 'x'), "text/plain");
    reply.TrickleMs = 50;
    return reply;
}

INSTANTIATE_TEST_SUITE_P(HttpTest, SlowServers,
                         ::testing::Values(SlowCase{"Silent", Silent()}, SlowCase{"Trickling", Trickling()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HttpTest, AnErrorStatusIsAnAnswerWithItsBodyAndTheHeadersAreSent) {
    FakeHttpServer server;
    server.Route("/missing", FakeReply::Json(R"({"error": "nope"})", 404));
    server.Route("/broken", FakeReply::Json("oops", 500));
    const HttpResponse missing =
        testing::Await(HttpGet(QUrl(server.Address(QStringLiteral("/missing?x=1"))), {{"X-Test", "yes"}}));
    EXPECT_EQ(missing.StatusCode, 404);
    EXPECT_FALSE(missing.IsSuccessStatusCode());
    EXPECT_EQ(missing.Body, QByteArray(R"({"error": "nope"})"));
    // Exactly one request: an error status must not cause a retry. The assertion also guards the
    // indexing below.
    ASSERT_EQ(server.Requests().size(), 1);
    EXPECT_EQ(server.Requests()[0].Header("x-test"), QByteArray("yes"));
    EXPECT_EQ(server.Requests()[0].Query, QByteArray("x=1"));
    EXPECT_EQ(testing::Await(HttpGet(QUrl(server.Address(QStringLiteral("/broken"))), {})).StatusCode, 500);
}

TEST(HttpTest, NoServerFails) {
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    // Port 0 let the system choose a free port. It has to be read before close, because a server
    // that no longer listens reports 0.
    const quint16 port = closed.serverPort();
    closed.close();
    EXPECT_FALSE(FailureOf(HttpGet(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)), {})).isEmpty());
}

TEST(HttpTest, ARequestIsAbortedWhenItsContextGoes) {
    FakeHttpServer server;
    server.Route("/silent", Silent());
    auto context = std::make_unique<QObject>();
    auto task = HttpGet(QUrl(server.Address(QStringLiteral("/silent"))), {}, HttpLimits{}, context.get());
    // The request has to reach the server before the context goes, or the test would only cover a
    // request that was never sent.
    ASSERT_TRUE(server.WaitForRequests(1));
    context.reset();
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(FailureOf(std::move(task)).contains(QStringLiteral("cancelled")));
    EXPECT_LT(clock.elapsed(), 3000);
    // The closed connection reaches the server through the event loop some time after the failure,
    // so the flag is polled for instead of read once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.Requests()[0].ClosedByClient; }, 3000));
}

} // namespace
} // namespace mq::platform
