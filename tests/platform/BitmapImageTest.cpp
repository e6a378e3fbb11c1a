/*
 * Loads pictures through BitmapImage from fake HTTP servers and runs Qt's event loop until each
 * image reports that it opened or failed. One group of cases pairs a reply with the outcome it
 * must give; the rest cover an address that is not HTTP and the limit on simultaneous loads. That
 * limit and its counters belong to the class, not to an image or a server, so the load tests use
 * two servers and read the requests these recorded.
 */
#include "platform/imaging/BitmapImage.h"

#include "platform/imaging/Bitmap.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/TestSupport.h"

#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

namespace mq::platform {
namespace {

using testing::FakeHttpServer;
using testing::FakeReply;

// Either outcome ends a wait, so a wrong one shows in the expectations that follow instead of as a
// timeout.
bool Settled(const BitmapImage& image) {
    return image.IsOpened() || image.IsFailed();
}

struct PictureCase {
    const char* name;
    FakeReply reply;
    bool opens;
};

// GoogleTest finds this by the argument's namespace; otherwise it would print a failing case as
// raw bytes.
inline void PrintTo(const PictureCase& c, std::ostream* out) {
    *out << c.name;
}

class Pictures : public ::testing::TestWithParam<PictureCase> {};

TEST_P(Pictures, OpenOrFail) {
    FakeHttpServer server;
    server.Route("/picture", GetParam().reply);
    BitmapImage image(QUrl(server.Address(QStringLiteral("/picture"))));
    // The spies attach after construction, so the counts hold only if the outcome is signalled
    // later, from the event loop.
    QSignalSpy opened(&image, &BitmapImage::ImageOpened);
    QSignalSpy failed(&image, &BitmapImage::ImageFailed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Settled(image); }, 5000));
    EXPECT_EQ(opened.count(), GetParam().opens ? 1 : 0);
    EXPECT_EQ(failed.count(), GetParam().opens ? 0 : 1);
    if (GetParam().opens) {
        EXPECT_EQ(image.PixelWidth(), 40);
        EXPECT_EQ(image.PixelHeight(), 30);
        EXPECT_EQ(image.Bitmap().format(), BitmapFormat);
    }
}

// The 404 case carries a valid PNG, so only the status can make it fail.
INSTANTIATE_TEST_SUITE_P(
    BitmapImageTest, Pictures,
    ::testing::Values(PictureCase{"Png", FakeReply::Bytes(testing::PngBytes(40, 30, Qt::red), "image/png"), true},
                      PictureCase{"Jpeg", FakeReply::Bytes(testing::JpegBytes(40, 30, Qt::blue), "image/jpeg"), true},
                      PictureCase{"NotAPicture", FakeReply::Bytes("<html></html>", "text/html"), false},
                      PictureCase{"ErrorStatus", FakeReply::Json(testing::PngBytes(40, 30, Qt::red), 404), false}),
    [](const auto& info) { return std::string(info.param.name); });

// The file holds a valid picture, so the failure cannot be blamed on a missing or undecodable one.
TEST(BitmapImageTest, AnAddressThatIsNotHttpFailsWithoutBeingRead) {
    const QString file = testing::DataDir() + QStringLiteral("/a.png");
    testing::WriteFile(file, testing::PngBytes(4, 4, Qt::green));
    BitmapImage image(QUrl::fromLocalFile(file));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Settled(image); }, 5000));
    EXPECT_TRUE(image.IsFailed());
}

// The most requests that were under way at one moment, over both servers.
int MostAtOnce(const QList<testing::RecordedRequest>& requests) {
    // Each request adds one when received and takes one away when answered; the highest running
    // sum is the result. Requests at 0-150, 0-150 and 150-300 ms give 2, because the answers at
    // 150 sort before the arrival at 150.
    std::vector<std::pair<qint64, int>> events;
    for (const testing::RecordedRequest& request : requests) {
        events.emplace_back(request.ReceivedMs, 1);
        events.emplace_back(request.AnsweredMs, -1);
    }
    // An answer at the same moment as a new request comes first.
    std::sort(events.begin(), events.end());
    int now = 0;
    int most = 0;
    for (const auto& [time, change] : events) {
        now += change;
        most = std::max(most, now);
    }
    return most;
}

TEST(BitmapImageTest, AtMostSixLoadAtOnceOverAllServers) {
    // Qt itself opens up to six connections per server; two servers show our own limit.
    FakeHttpServer first;
    FakeHttpServer second;
    FakeReply slow = FakeReply::Bytes(testing::PngBytes(8, 8, Qt::red), "image/png");
    // The delay makes the loads overlap; instant answers might never fill the limit.
    slow.DelayMs = 150;
    first.Route("/p", slow);
    second.Route("/p", slow);
    std::vector<std::unique_ptr<BitmapImage>> images;
    for (int i = 0; i < 16; ++i) {
        const FakeHttpServer& server = i % 2 == 0 ? first : second;
        // Eight images go to each server, so a limit of six per server alone would let twelve run
        // together.
        images.push_back(std::make_unique<BitmapImage>(QUrl(server.Address(QStringLiteral("/p?i=%1").arg(i)))));
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return std::all_of(images.begin(), images.end(), [](const auto& image) { return Settled(*image); }); },
        10000));
    for (const auto& image : images)
        EXPECT_TRUE(image->IsOpened());
    // Equality also fails when fewer run at once than the limit allows.
    EXPECT_EQ(MostAtOnce(first.Requests() + second.Requests()), BitmapImage::MaxConcurrentLoads);
    EXPECT_EQ(BitmapImage::ActiveLoads(), 0);
}

TEST(BitmapImageTest, APictureDestroyedEarlyGivesItsSlotBack) {
    FakeHttpServer held;
    FakeHttpServer free;
    held.Route("/p", FakeReply::Bytes(testing::PngBytes(8, 8, Qt::red), "image/png"));
    held.Hold("/p");
    free.Route("/p", FakeReply::Bytes(testing::PngBytes(8, 8, Qt::blue), "image/png"));
    std::vector<std::unique_ptr<BitmapImage>> stuck;
    for (int i = 0; i < 8; ++i)
        stuck.push_back(std::make_unique<BitmapImage>(QUrl(held.Address(QStringLiteral("/p?i=%1").arg(i)))));
    // Created last, so it queues behind the others: nine loads less six under way leave the three
    // pending below.
    BitmapImage later(QUrl(free.Address(QStringLiteral("/p"))));
    ASSERT_TRUE(held.WaitForRequests(BitmapImage::MaxConcurrentLoads));
    // Gives a load that wrongly started time to reach the free server.
    QTest::qWait(100);
    EXPECT_TRUE(free.Requests().isEmpty());
    EXPECT_EQ(BitmapImage::PendingLoads(), 3);

    // The held server does not answer, so destroying these images is what frees the slots.
    stuck.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return later.IsOpened(); }, 5000));
    // The ones under way were aborted, the ones still waiting never asked.
    EXPECT_EQ(held.Requests().size(), BitmapImage::MaxConcurrentLoads);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The server notices closed connections a little later, hence the polling.
            const QList<testing::RecordedRequest> requests = held.Requests();
            return std::all_of(requests.begin(), requests.end(), [](const auto& r) { return r.ClosedByClient; });
        },
        3000));
}

} // namespace
} // namespace mq::platform
