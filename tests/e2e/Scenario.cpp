/*
 * Runs the application as a child process, sends it input through xdotool, and reads its state
 * back from a JSON widget map, screen grabs and the ink files in a temporary data folder. Start
 * hands the child the folder and the map's path through its environment. The lookups parse the map
 * again on every call, so a rectangle is only as current as the call that returned it. The input
 * calls end with a short pause that keeps this process's events running; a slower effect still has
 * to be awaited with WaitUntil.
 */
#include "tests/e2e/Scenario.h"

#include "platform/ink/InkFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>

namespace mq::e2e {

namespace {
// OnScreen scales from this page size to whatever size the page has on screen.
constexpr double PageWidth = 1920;
constexpr double PageHeight = 1080;

QRect RectOf(const QJsonObject& o) {
    return {o.value(QStringLiteral("x")).toInt(), o.value(QStringLiteral("y")).toInt(),
            o.value(QStringLiteral("w")).toInt(), o.value(QStringLiteral("h")).toInt()};
}

// The slash keeps a match to whole names: "PenButton" fits "Bar/PenButton" but not "BigPenButton".
bool PathEndsWith(const QString& path, const QString& tail) {
    return path == tail || path.endsWith(QLatin1Char('/') + tail);
}
} // namespace

QString AppProgram() {
    return QStringLiteral(MQ_APP_PROGRAM);
}

// _data is declared before _mapFile, so the folder exists when its path is asked for here; the
// order in the class matters.
Session::Session() : _mapFile(_data.filePath(QStringLiteral("widget-map.json"))) {}

// Also reached when a failed ASSERT leaves a scenario early. The process is ended here, before the
// members go and the temporary folder is removed with them.
Session::~Session() {
    if (_app && _app->state() != QProcess::NotRunning) {
        _app->kill();
        _app->waitForFinished(5000);
    }
}

// A failed ASSERT leaves only this method; the calling scenario runs on with the failure recorded.
void Session::Start(const QStringList& arguments) {
    ASSERT_FALSE(IsRunning());
    // A map left by the previous run would satisfy the wait below before the new process has shown
    // anything.
    QFile::remove(_mapFile);
    _app = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MQ_DATA_DIR"), _data.path());
    env.insert(QStringLiteral("MQ_TEST_WIDGET_MAP"), _mapFile);
    // Each session is its own user as far as the single-instance socket goes.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), _data.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("HOME"), _data.filePath(QStringLiteral("home")));
    QDir().mkpath(_data.filePath(QStringLiteral("runtime")));
    // The XDG rules ask for a runtime folder that its owner alone can enter.
    QFile::setPermissions(_data.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir().mkpath(_data.filePath(QStringLiteral("home")));
    _app->setProcessEnvironment(env);
    _app->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _app->start(AppProgram(), arguments);
    ASSERT_TRUE(_app->waitForStarted(10000));
    // Find gets a timeout of 0 because WaitUntil does the repeating; a wait of its own would nest
    // inside this one.
    ASSERT_TRUE(WaitUntil(
        [this] { return !Text(QStringLiteral("PageNumberText")).isEmpty() && Find(QStringLiteral("PenButton"), 0); },
        20000))
        << "the application never showed its page";
    // The page has finished loading once the pen is chosen; give the first paint a moment.
    QTest::qWait(300);
}

void Session::Stop() {
    if (!IsRunning())
        return;
    ::kill(static_cast<pid_t>(_app->processId()), SIGTERM);
    // If this wait runs out, the process is still there and the destructor kills it.
    EXPECT_TRUE(_app->waitForFinished(20000)) << "the application did not end on SIGTERM";
    // Qt reports death by an unhandled signal as CrashExit, so this holds when the application
    // catches SIGTERM and exits by itself. The exit code is not compared.
    EXPECT_EQ(_app->exitStatus(), QProcess::NormalExit);
}

bool Session::IsRunning() const {
    return _app && _app->state() != QProcess::NotRunning;
}

// A missing or half-written file gives an empty object; lookups then find nothing and a polling
// caller simply tries again.
QJsonObject Session::Map() const {
    QFile file(_mapFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Qt events of the test process are handled between the checks, which serving the clipboard
// depends on.
bool Session::WaitUntil(const std::function<bool()>& done, int timeoutMs) const {
    return QTest::qWaitFor(done, timeoutMs);
}

// The first match in the map's order wins, so an ambiguous tail needs more of its path.
std::optional<QJsonObject> Session::Widget(const QString& path) const {
    for (const QJsonValue& v : Map().value(QStringLiteral("widgets")).toArray()) {
        const QJsonObject o = v.toObject();
        if (PathEndsWith(o.value(QStringLiteral("path")).toString(), path))
            return o;
    }
    return std::nullopt;
}

// Looks once at once and polls only if that failed; a timeout of 0 therefore asks about this
// moment, as checks for absence need.
std::optional<QRect> Session::Find(const QString& path, int timeoutMs) const {
    std::optional<QRect> found;
    const auto look = [&] {
        if (auto w = Widget(path))
            found = RectOf(*w);
        return found.has_value();
    };
    if (!look() && timeoutMs > 0)
        static_cast<void>(QTest::qWaitFor(look, timeoutMs));
    return found;
}

// A missing widget and one without text both give an empty string.
QString Session::Text(const QString& path) const {
    const auto w = Widget(path);
    return w ? w->value(QStringLiteral("text")).toString() : QString();
}

QList<QRect> Session::Items(const QString& classOrName) const {
    QList<QRect> found;
    for (const QJsonValue& v : Map().value(QStringLiteral("items")).toArray()) {
        const QJsonObject o = v.toObject();
        if (o.value(QStringLiteral("class")).toString() == classOrName ||
            o.value(QStringLiteral("name")).toString() == classOrName)
            found.append(RectOf(o));
    }
    return found;
}

// All arguments go to one xdotool process, which runs them as a chain, so the pauses between the
// steps are its own sleeps.
void Session::Xdo(const QStringList& arguments) {
    QProcess xdo;
    xdo.setProcessChannelMode(QProcess::ForwardedChannels);
    xdo.start(QStringLiteral("xdotool"), arguments);
    ASSERT_TRUE(xdo.waitForFinished(30000)) << "xdotool did not finish";
    ASSERT_EQ(xdo.exitCode(), 0) << "xdotool " << arguments.join(QLatin1Char(' ')).toStdString();
}

void Session::Click(const QString& path) {
    const auto at = Find(path);
    ASSERT_TRUE(at) << "no " << path.toStdString() << " on screen";
    ClickAt(at->center());
}

void Session::ClickAt(QPoint global) {
    Xdo({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()), QStringLiteral("sleep"),
         QStringLiteral("0.1"), QStringLiteral("click"), QStringLiteral("1")});
    QTest::qWait(150);
}

void Session::Drag(QPoint from, QPoint to, int steps) {
    DragAlong({from, to}, steps);
}

// The step count is per leg whatever its length: 20 steps take about 0.4 seconds, and long paths
// must stay under the 30 seconds Xdo allows. A single point is pressed and released in place.
void Session::DragAlong(const QList<QPoint>& points, int stepsPerLeg) {
    if (points.isEmpty())
        return;
    const QPoint start = points.first();
    QStringList args{QStringLiteral("mousemove"), QString::number(start.x()), QString::number(start.y()),
                     QStringLiteral("sleep"),     QStringLiteral("0.1"),      QStringLiteral("mousedown"),
                     QStringLiteral("1"),         QStringLiteral("sleep"),    QStringLiteral("0.05")};
    for (qsizetype leg = 1; leg < points.size(); ++leg) {
        const QPoint from = points[leg - 1];
        const QPoint to = points[leg];
        for (int k = 1; k <= stepsPerLeg; ++k) {
            // Multiplying before dividing lands the last step exactly on the leg's end: from 100
            // to 200 in 20 steps, k = 1 gives 105 and k = 20 gives 200.
            const QPoint p = from + (to - from) * k / stepsPerLeg;
            args << QStringLiteral("mousemove") << QString::number(p.x()) << QString::number(p.y())
                 << QStringLiteral("sleep") << QStringLiteral("0.02");
        }
    }
    args << QStringLiteral("mouseup") << QStringLiteral("1");
    Xdo(args);
    QTest::qWait(200);
}

// The held key goes down and up in the same chain as the notches. Zero notches send no wheel
// clicks.
void Session::Wheel(QPoint global, int notches, const QString& held) {
    QStringList args{QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                     QStringLiteral("sleep"), QStringLiteral("0.1")};
    if (!held.isEmpty())
        args << QStringLiteral("keydown") << held;
    // Buttons 4 and 5 are the wheel's notches up and down.
    for (int k = 0; k < std::abs(notches); ++k)
        args << QStringLiteral("click") << (notches > 0 ? QStringLiteral("4") : QStringLiteral("5"))
             << QStringLiteral("sleep") << QStringLiteral("0.05");
    if (!held.isEmpty())
        args << QStringLiteral("keyup") << held;
    Xdo(args);
    QTest::qWait(200);
}

void Session::Key(const QString& keys) {
    Xdo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50"), keys});
    QTest::qWait(150);
}

void Session::Type(const QString& text) {
    Xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
    QTest::qWait(150);
}

// With the page at x = 100 and 960 pixels wide, page x 300 becomes 100 + 300 * 960 / 1920 = 250.
// Without a page it records a failure and returns (0, 0), as ASSERT cannot be used in a method
// that returns a value.
QPoint Session::OnScreen(QPointF pagePoint) const {
    const QList<QRect> grid = Items(QStringLiteral("DrawingGrid"));
    if (grid.isEmpty()) {
        ADD_FAILURE() << "the page is not on screen";
        return {};
    }
    const QRect page = grid.first();
    return QPoint(page.x() + qRound(pagePoint.x() * page.width() / PageWidth),
                  page.y() + qRound(pagePoint.y() * page.height() / PageHeight));
}

// Window 0 is the whole screen under X11, so popups and menus are in the picture too.
QImage Session::Screenshot() const {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

void Session::SaveScreenshot(const QString& name) const {
    // Kept where a person can open them after the run.
    const QString folder = qEnvironmentVariable("MQ_E2E_SHOTS");
    // Without the variable no picture is taken at all.
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        Screenshot().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
}

QString Session::WorkBook() const {
    return _data.filePath(QStringLiteral("local/WorkBook"));
}

// Strokes of all pages come in one list whose order follows the directory walk; callers sort it or
// just count. A file that cannot be opened is skipped.
QList<platform::InkStrokePtr> Session::StrokesOnDisk() const {
    QList<platform::InkStrokePtr> strokes;
    QDirIterator files(WorkBook(), {QStringLiteral("InkStrokes.gif")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            strokes += platform::InkFile::Read(file.readAll());
    }
    return strokes;
}

} // namespace mq::e2e
