// The real companion taking screenshots through a desktop portal: a fake
// portal and a fake notification service on a private session bus, the
// companion a child process on that bus, and the X11 screen a private Xvfb.
#include "platform/app/JsonLines.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/TestSupport.h"

#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sys/stat.h>

#if defined(MQ_COMPANION_PROGRAM) && defined(MQ_WITH_XVFB)

namespace {

using mq::testing::DataDir;
using mq::testing::FakeNotificationService;
using mq::testing::PrivateSessionBus;

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
// Both the object that Screenshot calls go to and the prefix of the request paths, which is why
// one registration with SubPath covers them all.
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString ScreenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// One Screenshot call as the portal received it.
struct ScreenshotCall {
    // The caller's unique bus name, such as ":1.42". It goes into the request path and is also the
    // address the Response is sent to.
    QString Sender;
    // Kept as it arrived, so a test can check the argument types even when the arguments could not
    // be unpacked.
    QString Signature;
    QString ParentWindow;
    QVariantMap Options;
};

// The request path the portal documents: /org/freedesktop/portal/desktop/request/SENDER/TOKEN.
QString RequestPathOf(const ScreenshotCall& call) {
    // Sender ":1.42" with the token "mq7" gives ".../request/1_42/mq7": mid(1) drops the colon,
    // and the dots become underscores because an object path element may hold only letters, digits
    // and underscores.
    return PortalPath + QStringLiteral("/request/") + call.Sender.mid(1).replace(u'.', u'_') + u'/' +
           call.Options.value(QStringLiteral("handle_token")).toString();
}

// The screenshot interface of the desktop portal, answering as told.
class FakeScreenshotPortal : public QDBusVirtualObject {
public:
    // handleMessage() sorts these in two steps. NeverReplies and CallFails end before a request
    // handle is returned; the others return the handle first and then send a Response, hold it
    // back or leave it out.
    enum class Answer {
        // Response 0 with `uri`.
        Picture,
        // Response 1 with no results.
        Cancelled,
        // Response 2 with no results.
        Refused,
        // Takes the call, never sends the response.
        NeverResponds,
        // Never returns from the call.
        NeverReplies,
        // An error for the call, as from a portal without a screenshot backend.
        CallFails,
        // Answers on an object of its own naming, as portals before the request path scheme did.
        OwnHandle,
        // Takes the call and answers when Respond() says so.
        Later,
    };

    // The object is registered before the name, so whoever sees the name on the bus finds the
    // object behind it. SubPath also brings in calls to the request objects below PortalPath,
    // which Close needs.
    explicit FakeScreenshotPortal(PrivateSessionBus& bus) : _connection(bus.Connect()) {
        if (!_connection.registerVirtualObject(PortalPath, this, QDBusConnection::SubPath) ||
            !_connection.registerService(PortalService))
            ADD_FAILURE() << "could not register the fake portal";
    }
    // Undone in the reverse order: the name goes first, so the bus never shows a portal without
    // its object.
    ~FakeScreenshotPortal() override {
        _connection.unregisterService(PortalService);
        _connection.unregisterObject(PortalPath, QDBusConnection::UnregisterTree);
    }

    // Read anew for each call, so a test can change it between two requests.
    Answer answer = Answer::Picture;
    // Sent as it is with Picture and OwnHandle. When empty, the results still hold a "uri" entry,
    // with an empty string.
    QString uri;
    // Filled before the answer is chosen, so it also counts calls that get an error or no reply at
    // all.
    QList<ScreenshotCall> calls;
    // Request objects the companion told to close.
    QStringList closed;

    // Answers the call held by Answer::Later, once. The held sender is cleared afterwards, so a
    // second Respond() without a new call fails the assertion instead of sending another signal.
    void Respond(uint response, const QVariantMap& results) {
        ASSERT_FALSE(_heldSender.isEmpty());
        SendResponse(_heldSender, _heldHandle, response, results);
        _heldSender.clear();
    }

    QString introspect(const QString&) const override { return {}; }

    // Returning true tells QtDBus that the message is dealt with, even if no reply was sent; that
    // is how NeverReplies keeps the caller waiting. Returning false leaves the message to QtDBus
    // as unhandled.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Accepted on whatever path it comes in, and the path is recorded, so the test itself
        // decides whether the right request was closed.
        if (message.interface() == RequestInterface && message.member() == QLatin1String("Close")) {
            closed.append(message.path());
            connection.send(message.createReply());
            return true;
        }
        if (message.path() != PortalPath || message.interface() != ScreenshotInterface ||
            message.member() != QLatin1String("Screenshot"))
            return false;
        ScreenshotCall call;
        call.Sender = message.service();
        call.Signature = message.signature();
        const QList<QVariant> args = message.arguments();
        // With another number of arguments the window and options stay empty, and the call is
        // still recorded with its signature.
        if (args.size() == 2) {
            call.ParentWindow = args.at(0).toString();
            // A nested a{sv} arrives as a QDBusArgument, not as a finished map, so it has to be
            // unpacked with qdbus_cast.
            call.Options = qdbus_cast<QVariantMap>(args.at(1));
        }
        calls.append(call);

        const QString handle =
            answer == Answer::OwnHandle ? PortalPath + QStringLiteral("/request/elsewhere/1") : RequestPathOf(call);
        switch (answer) {
        case Answer::NeverReplies:
            return true;
        case Answer::CallFails:
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                                     QStringLiteral("no screenshot backend")));
            return true;
        default:
            break;
        }
        // The reply goes out before the signal, and the bus keeps that order between two peers.
        // The companion thus knows the handle by the time the Response arrives, which it needs
        // when the handle is not the one it could work out from its token.
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(handle))));
        switch (answer) {
        case Answer::Picture:
        case Answer::OwnHandle:
            SendResponse(call.Sender, handle, 0, {{QStringLiteral("uri"), uri}});
            break;
        case Answer::Cancelled:
            SendResponse(call.Sender, handle, 1, {});
            break;
        case Answer::Refused:
            SendResponse(call.Sender, handle, 2, {});
            break;
        // There is room for one held call; a later one would take its place.
        case Answer::Later:
            _heldSender = call.Sender;
            _heldHandle = handle;
            break;
        default:
            break;
        }
        return true;
    }

private:
    // A targeted signal reaches only the named peer, as a portal's Response does. The response has
    // to stay a uint: the signature is then "ua{sv}", while an int would make it "ia{sv}", which a
    // receiver expecting the portal's types would not match.
    void SendResponse(const QString& to, const QString& handle, uint response, const QVariantMap& results) {
        QDBusMessage signal =
            QDBusMessage::createTargetedSignal(to, handle, RequestInterface, QStringLiteral("Response"));
        signal << response << results;
        _connection.send(signal);
    }

    QDBusConnection _connection;
    // Empty while no call is held.
    QString _heldSender;
    QString _heldHandle;
};

using Message = std::pair<QString, QString>;

// The real companion on the private bus, asked for pictures over the link.
class Companion {
public:
    // None starts the program directly, Xvfb starts it through the Xvfb wrapper command.
    enum class Screen { None, Xvfb };
    struct Options {
        Screen screen = Screen::None;
        bool waylandSession = false;
        // Without a value the variable is not set here, and the companion keeps its own timeout.
        std::optional<int> portalTimeoutMs;
    };

    // Starts the child at once, so the fakes a test needs should be on the bus before this runs.
    Companion(const PrivateSessionBus& bus, Options options) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The desktop the tests are run from may have set these. Inherited, they could lead the
        // child to a real screen, and the result would depend on the machine.
        for (const char* name : {"MQ_COMPANION_SCREEN_SOURCE", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "DISPLAY"})
            environment.remove(QString::fromLatin1(name));
        // Puts the child on the private bus, where it meets the fakes and not the services of the
        // real session.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.Address());
        // Lets Qt start without a display, which is needed since DISPLAY and WAYLAND_DISPLAY were
        // removed above.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The variables alone make up the Wayland session; no compositor is started here.
        if (options.waylandSession) {
            environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-mq-test"));
            environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        }
        if (options.portalTimeoutMs)
            environment.insert(QStringLiteral("MQ_COMPANION_PORTAL_TIMEOUT_MS"),
                               QString::number(*options.portalTimeoutMs));
        _process.setProcessEnvironment(environment);
        // Standard output carries the messages and nothing else, so error output goes straight to
        // the test's own and cannot get in between the lines.
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&_process, &QProcess::readyReadStandardOutput, [this] {
            // A read can end in the middle of a line, so the splitter is a member that lives
            // across reads. A line that does not parse fails the test at once, whatever the test
            // is about.
            _lines.Append(_process.readAllStandardOutput(), [this](const QByteArray& line) {
                if (const auto message = mq::platform::JsonLines::ParseMessage(line))
                    received.push_back(*message);
                else
                    ADD_FAILURE() << "the companion wrote " << line.toStdString();
            });
        });
        const QStringList arguments{QStringLiteral("--picture-fallback")};
        // The wrapper gets the companion's path as its first argument, followed by the companion's
        // own arguments.
        if (options.screen == Screen::Xvfb)
            _process.start(QStringLiteral(MQ_WITH_XVFB), QStringList{QStringLiteral(MQ_COMPANION_PROGRAM)} + arguments);
        else
            _process.start(QStringLiteral(MQ_COMPANION_PROGRAM), arguments);
        // A constructor cannot use the ASSERT macros, as they return a value from the function.
        // After a failed start the test goes on and its waits run out.
        EXPECT_TRUE(_process.waitForStarted(10000));
    }

    // The end of its input is the companion's sign to quit, so each test also checks that it does
    // so within 10 seconds. If not, it is killed and no process outlives the test. Tests declare
    // the companion after the fakes, so it ends while they are still on the bus.
    ~Companion() {
        _process.closeWriteChannel();
        if (!_process.waitForFinished(10000)) {
            ADD_FAILURE() << "the companion did not end with its input";
            _process.kill();
            _process.waitForFinished(5000);
        }
    }

    // The write is buffered and leaves when the event loop runs, which the waits in the tests take
    // care of.
    void AskForScreenshot() { _process.write(mq::platform::JsonLines::Message(QStringLiteral("screenshot"), {})); }

    // Waits, serving the fakes, until the companion has announced a picture.
    bool WaitForAnnouncement(int count = 1) {
        // The count is the total since the start, not the number of further announcements. A false
        // result means 30 seconds went by.
        return QTest::qWaitFor([&] { return Announcements() >= count; }, 30000);
    }
    int Announcements() const {
        return static_cast<int>(std::count(received.begin(), received.end(),
                                           Message{QStringLiteral("content"), QStringLiteral("importimage")}));
    }
    // The picture sent over the link before the announcement.
    QImage Picture() const {
        // A picture may come as several messages, so the base64 text is joined in order of arrival
        // and decoded as a whole. All picture messages since the start are joined, so this fits
        // tests in which one picture was sent. Text that does not decode gives a null image, which
        // differs from the test picture.
        QByteArray text;
        for (const auto& [key, value] : received)
            if (key == QLatin1String("picture"))
                text += value.toLatin1();
        return QImage::fromData(QByteArray::fromBase64(text), "PNG");
    }
    bool Running() const { return _process.state() == QProcess::Running; }

    // In order of arrival, which lets a test check that the announcement came last.
    std::vector<Message> received;

private:
    QProcess _process;
    mq::platform::JsonLines::LineSplitter _lines;
};

// A file's address as a portal gives it: percent-encoded.
QString UriOf(const QString& path) {
    // "Screenshot from today.png" ends as "Screenshot%20from%20today.png", so the companion has to
    // decode the address to find the file.
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

// Red follows x (at most 63 * 4 = 252) and green follows y (at most 47 * 5 = 235), so each pixel
// has its own colour and a shifted, mirrored or cropped picture would not compare equal. The
// format has no alpha, and PNG loses nothing, so the comparison can be exact.
QImage TestPicture() {
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 5, (x + y) % 256));
    return image;
}

// The spaces in the name are there to make percent-encoding matter.
QString SavedTestPicture() {
    const QString path = QDir(DataDir()).filePath(QStringLiteral("Screenshot from today.png"));
    EXPECT_TRUE(TestPicture().save(path));
    return path;
}

// GoogleTest builds a new fixture for each test, so each has its own bus, and the bus outlives the
// fakes and the companion in the test body.
class CompanionPortalTest : public ::testing::Test {
protected:
    PrivateSessionBus bus;
};

TEST_F(CompanionPortalTest, ThePortalsPictureComesBackOverTheLink) {
    FakeScreenshotPortal portal(bus);
    portal.uri = UriOf(SavedTestPicture());
    FakeNotificationService notifications(bus);
    // Default options give no X11 screen, so the picture can only have come through the portal.
    Companion companion(bus, {});

    companion.AskForScreenshot();
    ASSERT_TRUE(companion.WaitForAnnouncement());
    EXPECT_EQ(companion.Picture(), TestPicture());
    // The announcement has to be the last message: whoever acts on it must already have the whole
    // picture.
    EXPECT_EQ(companion.received.back(), (Message{QStringLiteral("content"), QStringLiteral("importimage")}));

    ASSERT_EQ(portal.calls.size(), 1);
    const ScreenshotCall& call = portal.calls.front();
    // The parent window as a string, then the options as a map from string to variant.
    EXPECT_EQ(call.Signature, QStringLiteral("sa{sv}"));
    EXPECT_EQ(call.ParentWindow, QString());
    // A token that is an object path element, and the plain screen without a dialog to edit it.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_]+$"))
                    .match(call.Options.value(QStringLiteral("handle_token")).toString())
                    .hasMatch());
    EXPECT_EQ(call.Options.value(QStringLiteral("interactive")), QVariant(false));
    EXPECT_TRUE(notifications.calls.isEmpty());
}

// The Response comes on ".../request/elsewhere/1", a path that cannot be worked out from sender
// and token. A companion listening only on the path it expected would never hear it.
TEST_F(CompanionPortalTest, APortalThatNamesItsOwnRequestObjectIsHeardThere) {
    FakeScreenshotPortal portal(bus);
    portal.answer = FakeScreenshotPortal::Answer::OwnHandle;
    portal.uri = UriOf(SavedTestPicture());
    Companion companion(bus, {});

    companion.AskForScreenshot();
    ASSERT_TRUE(companion.WaitForAnnouncement());
    EXPECT_EQ(companion.Picture(), TestPicture());
}

TEST_F(CompanionPortalTest, ARequestWhileOneIsUnderWayIsTheSameRequest) {
    FakeScreenshotPortal portal(bus);
    portal.answer = FakeScreenshotPortal::Answer::Later;
    Companion companion(bus, {});

    companion.AskForScreenshot();
    // The second request must not go out before the first has reached the portal, or the test
    // would not show what happens while one is under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.calls.size() == 1; }, 10000));
    companion.AskForScreenshot();
    // That something does not happen cannot be waited for, so a second call gets 300 ms to show
    // up.
    QTest::qWait(300);
    EXPECT_EQ(portal.calls.size(), 1);

    portal.Respond(0, {{QStringLiteral("uri"), UriOf(SavedTestPicture())}});
    ASSERT_TRUE(companion.WaitForAnnouncement());
    QTest::qWait(300);
    EXPECT_EQ(companion.Announcements(), 1);
    EXPECT_EQ(portal.calls.size(), 1);
}

// A portal that is there but gives no picture: the page gets nothing, nobody
// is told screenshots are missing, and the next request is served.
struct NoPictureCase {
    const char* name;
    FakeScreenshotPortal::Answer answer;
    // The uri of a successful answer, made in the test's data folder.
    QString (*uri)();
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a case
// would appear as raw bytes.
void PrintTo(const NoPictureCase& c, std::ostream* os) {
    *os << c.name;
}

QString NoUri() {
    return {};
}

class PortalWithoutPicture : public CompanionPortalTest, public ::testing::WithParamInterface<NoPictureCase> {};

// Runs one failing answer, then a good one on the same companion. The single announcement at the
// end proves both that the first request produced nothing and that it did not block the second.
TEST_P(PortalWithoutPicture, ChangesNothingAndServesTheNextRequest) {
    FakeScreenshotPortal portal(bus);
    portal.answer = GetParam().answer;
    // Called here and not when the table is built, since some of these functions create files in
    // the data folder.
    portal.uri = GetParam().uri();
    FakeNotificationService notifications(bus);
    // The short timeout keeps the NeverResponds case quick.
    Companion companion(bus, {.portalTimeoutMs = 300});

    companion.AskForScreenshot();
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.calls.size() == 1; }, 10000));
    if (GetParam().answer == FakeScreenshotPortal::Answer::NeverResponds) {
        // Given up on, and the portal told to take its dialog away.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !portal.closed.isEmpty(); }, 10000));
        EXPECT_EQ(portal.closed, QStringList{RequestPathOf(portal.calls.front())});
    }

    // Once the first request is over, another one reaches the portal.
    portal.answer = FakeScreenshotPortal::Answer::Picture;
    portal.uri = UriOf(SavedTestPicture());
    // The portal's call list does not show when the companion is done with the first request, and
    // a request made too early counts as the same one. So it is asked again on checks 1, 21, 41
    // and so on, until the second call arrives.
    int asked = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (portal.calls.size() < 2 && ++asked % 20 == 1)
                companion.AskForScreenshot();
            return portal.calls.size() >= 2;
        },
        20000));
    ASSERT_TRUE(companion.WaitForAnnouncement());
    // Time for a late announcement, from the first request or from a repeated one, to show up and
    // spoil the count.
    QTest::qWait(200);
    // Only the second picture: nothing came of the first request.
    EXPECT_EQ(companion.Announcements(), 1);
    EXPECT_EQ(companion.Picture(), TestPicture());
    EXPECT_TRUE(notifications.calls.isEmpty());
    EXPECT_TRUE(companion.Running());
}

QString WrittenFileUri(const QString& name, const QByteArray& content) {
    const QString path = QDir(DataDir()).filePath(name);
    mq::testing::WriteFile(path, content);
    return UriOf(path);
}

// The cases with Answer::Picture all report success, so there it is the uri alone that must lead
// to no picture. The names become part of the test names and may hold only letters, digits and
// underscores.
const NoPictureCase NoPictureCases[] = {
    {"Cancelled", FakeScreenshotPortal::Answer::Cancelled, NoUri},
    {"Refused", FakeScreenshotPortal::Answer::Refused, NoUri},
    {"NeverResponds", FakeScreenshotPortal::Answer::NeverResponds, NoUri},
    {"NoUri", FakeScreenshotPortal::Answer::Picture, NoUri},
    {"NotALocalFile", FakeScreenshotPortal::Answer::Picture,
     [] { return QStringLiteral("sftp://elsewhere.invalid/home/someone/shot.png"); }},
    {"FileOfAnotherHost", FakeScreenshotPortal::Answer::Picture,
     [] { return QStringLiteral("file://elsewhere.invalid") + QDir(DataDir()).filePath(QStringLiteral("a.png")); }},
    {"MissingFile", FakeScreenshotPortal::Answer::Picture,
     [] { return UriOf(QDir(DataDir()).filePath(QStringLiteral("gone.png"))); }},
    {"Folder", FakeScreenshotPortal::Answer::Picture, [] { return UriOf(DataDir()); }},
    {"NamedPipe", FakeScreenshotPortal::Answer::Picture,
     [] {
         // Opened the usual way, a pipe without a writer would hold the companion for ever.
         const QString path = QDir(DataDir()).filePath(QStringLiteral("pipe.png"));
         EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
         return UriOf(path);
     }},
    {"NotAPicture", FakeScreenshotPortal::Answer::Picture,
     [] { return WrittenFileUri(QStringLiteral("note.png"), "this is text, not a picture"); }},
    {"LargerThanAnyScreenshot", FakeScreenshotPortal::Answer::Picture,
     [] {
         // Sparse: a file this size costs the disk nothing.
         const QString path = QDir(DataDir()).filePath(QStringLiteral("huge.png"));
         QFile file(path);
         // resize() grows the empty file to 300 * 1024 * 1024 = 314,572,800 bytes without writing
         // any data.
         EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(qint64(300) * 1024 * 1024));
         return UriOf(path);
     }},
};

INSTANTIATE_TEST_SUITE_P(Portal, PortalWithoutPicture, ::testing::ValuesIn(NoPictureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Where no portal answers, the X11 screen gives the picture.
enum class NoPortal { NobodyOnTheBus, CallFails, NeverReplies };

class WithoutAPortal : public CompanionPortalTest, public ::testing::WithParamInterface<NoPortal> {};

TEST_P(WithoutAPortal, TheX11ScreenGivesThePicture) {
    // Stays null when nobody is to be on the bus. Declared before the companion, so it is
    // destroyed after it.
    std::unique_ptr<FakeScreenshotPortal> portal;
    if (GetParam() != NoPortal::NobodyOnTheBus) {
        portal = std::make_unique<FakeScreenshotPortal>(bus);
        portal->answer = GetParam() == NoPortal::CallFails ? FakeScreenshotPortal::Answer::CallFails
                                                           : FakeScreenshotPortal::Answer::NeverReplies;
    }
    FakeNotificationService notifications(bus);
    // The timeout matters for NeverReplies: the X11 screen's turn comes only once the portal has
    // been given up on.
    Companion companion(bus, {.screen = Companion::Screen::Xvfb, .portalTimeoutMs = 300});

    companion.AskForScreenshot();
    // Only the announcement is checked, as nothing here decides what the Xvfb screen shows.
    ASSERT_TRUE(companion.WaitForAnnouncement());
    if (portal) {
        // The failed portal is asked once and not tried again for the same request.
        EXPECT_EQ(portal->calls.size(), 1);
    }
    EXPECT_TRUE(notifications.calls.isEmpty());
}

// The value is the index, so the names must stay in the order of NoPortal, and a new value needs a
// name here too.
const char* NameOf(NoPortal how) {
    constexpr const char* names[] = {"NobodyOnTheBus", "CallFails", "NeverReplies"};
    return names[static_cast<int>(how)];
}

void PrintTo(NoPortal how, std::ostream* os) {
    *os << NameOf(how);
}

std::string NoPortalName(const ::testing::TestParamInfo<NoPortal>& info) {
    return NameOf(info.param);
}

INSTANTIATE_TEST_SUITE_P(Portal, WithoutAPortal,
                         ::testing::Values(NoPortal::NobodyOnTheBus, NoPortal::CallFails, NoPortal::NeverReplies),
                         NoPortalName);

// Neither way gives a picture: the person is told once, the app nothing.
struct NoWayCase {
    const char* name;
    Companion::Options options;
};

void PrintTo(const NoWayCase& c, std::ostream* os) {
    *os << c.name;
}

class NoWayToTakeOne : public CompanionPortalTest, public ::testing::WithParamInterface<NoWayCase> {};

// No fake portal is registered, so the portal's name has no owner on the private bus.
TEST_P(NoWayToTakeOne, ThePersonIsToldOnce) {
    FakeNotificationService notifications(bus);
    Companion companion(bus, GetParam().options);

    companion.AskForScreenshot();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifications.calls.size() == 1; }, 20000));
    EXPECT_EQ(notifications.calls.front().Summary, QStringLiteral("Tavrel Marqueboard"));
    EXPECT_EQ(notifications.calls.front().Body, QStringLiteral("Screenshots are not available on this desktop."));
    EXPECT_EQ(notifications.calls.front().AppName, QStringLiteral("Tavrel Marqueboard"));

    // Each further request gets 300 ms to cause a second notification.
    for (int again = 0; again < 2; ++again) {
        companion.AskForScreenshot();
        QTest::qWait(300);
    }
    EXPECT_EQ(notifications.calls.size(), 1);
    // Not one message of any kind came over the link, so the app does not learn of the failure.
    EXPECT_TRUE(companion.received.empty());
    EXPECT_TRUE(companion.Running());
}

INSTANTIATE_TEST_SUITE_P(
    Portal, NoWayToTakeOne,
    ::testing::Values(NoWayCase{"NoScreen", {}},
                      // The X11 screen is there, but in a Wayland session it shows nothing of the desktop.
                      NoWayCase{"WaylandSession",
                                {.screen = Companion::Screen::Xvfb, .waylandSession = true, .portalTimeoutMs = {}}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

#endif
