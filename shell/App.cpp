#include "shell/App.h"

#include "book/LoadedDrawingBook.h"
#include "book/WorkingFolderLeftovers.h"
#include "platform/app/CompanionLink.h"
#include "platform/app/SingleInstance.h"
#include "platform/core/Failure.h"
#include "platform/core/FireAndForget.h"
#include "platform/storage/ApplicationData.h"
#include "platform/ui/Canvas.h"
#include "shell/Global.h"
#include "shell/MainPage.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindowStateChangeEvent>
#include <cmath>
#include <utility>

namespace mq {

namespace {

Q_LOGGING_CATEGORY(lcApp, "marqueboard.app")

constexpr QSize DefaultWindowSize{1600, 900};
// How long an activation waits for a new page's loaded sequence.
constexpr int PageLoadWaitMs = 10000;

// One instance per working folder: the lock lies in it and the socket's name
// follows it, so data folders kept apart (MQ_DATA_DIR) run side by side.
QString InstanceKey(const QString& lockFolder) {
    const QByteArray hash = QCryptographicHash::hash(lockFolder.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("marqueboard-") + QString::fromLatin1(hash.left(12));
}

QString CompanionProgram() {
    const QString configured = qEnvironmentVariable(App::CompanionVariable);
    if (!configured.isEmpty())
        return configured;
    return QDir(QCoreApplication::applicationDirPath()).filePath(App::CompanionProgramName);
}

QCoro::Task<void> Nothing() {
    co_return;
}

int WholeDegrees(double degrees) {
    const int whole = static_cast<int>(std::lround(degrees)) % 360;
    return whole < 0 ? whole + 360 : whole;
}

// The page display's rotation lives for the process; a new page starts
// upright and is turned until it shows what the user last chose, so pointer
// input is converted with the rotation the page shows.
void ApplyPageRotation(MainPage* page) {
    const int rotation = WholeDegrees(Global::PageRotation);
    for (int turn = 0; turn < 4 && WholeDegrees(page->DrawingGrid->RenderTransform().Rotation) != rotation; ++turn)
        page->RotateDrawingDisplay();
    Global::PageRotation = WholeDegrees(page->DrawingGrid->RenderTransform().Rotation);
}

} // namespace

App::App(QObject* parent) : QObject(parent) {
    Q_ASSERT(!_instance);
    _instance = this;
}

App::~App() {
    if (_instance == this)
        _instance = nullptr;
    if (_window)
        _window->removeEventFilter(this);
    // The page goes with its window, before the companion link it may still name.
    _window.reset();
}

platform::CompanionLink* App::Connection() {
    if (!_instance || !_instance->_companion || !_instance->_companion->IsRunning())
        return nullptr;
    return _instance->_companion;
}

QCoro::Task<App::StartResult> App::Start(QStringList arguments, QString workingDirectory) {
    QPointer<App> self(this);
    // A later start handed over while this one is still starting waits for it.
    auto turn = co_await _activations.Lock();
    const platform::ActivationArguments activation =
        platform::ActivationArguments::FromCommandLine(arguments, FileExtension, ProtocolScheme, workingDirectory);

    // 1. One instance per working folder.
    const QString lockFolder = platform::ApplicationData::LocalFolder().Path();
    _singleInstance = std::make_unique<platform::SingleInstance>(lockFolder, InstanceKey(lockFolder));
    switch (_singleInstance->Start(arguments)) {
    case platform::SingleInstance::StartResult::HandedOver:
        co_return StartResult::HandedOver;
    case platform::SingleInstance::StartResult::Unreachable:
        // Two instances writing one working folder would lose pages.
        co_return StartResult::Refused;
    case platform::SingleInstance::StartResult::Failed:
        // Without the lock a second instance could write the same working folder.
        throw platform::Failure(_singleInstance->FailureText());
    case platform::SingleInstance::StartResult::Primary:
        connect(_singleInstance.get(), &platform::SingleInstance::ArgumentsReceived, this, &App::OnArgumentsReceived);
        break;
    }
    // What a crash left behind goes before the book is read; only the lock holder may touch it.
    co_await WorkingFolderLeftovers::Sweep();

    // 2. The ways the session asks us to stop.
    _suspensionSignals = new platform::SuspensionSignals(this);
    connect(_suspensionSignals, &platform::SuspensionSignals::SuspendRequested, this,
            [this] { platform::FireAndForget(Suspend(), "suspend on request"); });

    // 3. The companion starts beside the window; nothing waits for it.
    _companion = new platform::CompanionLink(this);
    _companion->SetStartTimeout(CompanionStartTimeoutMs);
    connect(_companion, &platform::CompanionLink::MessageReceived, this, &App::OnCompanionMessage);
    platform::FireAndForget(StartCompanion(), "start the companion");

    // 4. The working book is open before the page shows.
    co_await LoadedDrawingBook::Initialize();
    if (!self || _suspending)
        co_return StartResult::Running;

    // 5. The window with the main page.
    CreateWindow();
    CreatePage();
    _window->show();
    RaiseWindow();

    // 6. What the process was started for. A protocol needs no second page:
    // the one just made is new and in the inking mode.
    co_await Activate(activation, false);
    co_return StartResult::Running;
}

QCoro::Task<void> App::StartCompanion() {
    const QString program = CompanionProgram();
    QCoro::Task<bool> start = _companion->Start(program, QStringList{PictureFallbackArgument});
    const bool started = co_await std::move(start);
    if (!started)
        qCInfo(lcApp) << "the companion could not be started; screenshots are not available:" << program;
}

void App::CreateWindow() {
    _window = std::make_unique<QWidget>();
    _window->setObjectName(QStringLiteral("MainWindow"));
    _window->setWindowTitle(MainPage::AppDisplayName);
    auto* layout = new QVBoxLayout(_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QSize size = DefaultWindowSize;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize());
    _window->resize(size);
    _window->installEventFilter(this);
}

MainPage* App::CreatePage() {
    auto* page = new MainPage(_window.get());
    _window->layout()->addWidget(page);
    _page = page;
    _pageLoaded = false;
    connect(page, &MainPage::Loaded, this, [this, page] {
        if (_page == page)
            _pageLoaded = true;
    });
    if (_window->isVisible())
        page->show();
    return page;
}

QCoro::Task<bool> App::WaitUntilPageLoaded() {
    QPointer<App> self(this);
    QPointer<MainPage> page = _page;
    if (!page)
        co_return false;
    if (!_pageLoaded) {
        // Ends early when the page finishes loading or goes away.
        QTimer done;
        done.setSingleShot(true);
        connect(page, &MainPage::Loaded, &done, [&done] { done.start(0); });
        connect(page, &QObject::destroyed, &done, [&done] { done.start(0); });
        done.start(PageLoadWaitMs);
        co_await qCoro(done).waitForTimeout();
    }
    co_return self&& page&& page == _page&& _pageLoaded;
}

QCoro::Task<void> App::Activate(platform::ActivationArguments activation, bool running) {
    switch (activation.Kind) {
    case platform::ActivationKind::Launch:
        co_await WaitUntilPageLoaded();
        co_return;
    case platform::ActivationKind::Protocol:
        if (running)
            co_await ReplacePage();
        else
            co_await WaitUntilPageLoaded();
        co_return;
    case platform::ActivationKind::File:
        co_await OpenFile(activation.FilePath);
        co_return;
    }
}

QCoro::Task<void> App::ActivateRunning(platform::ActivationArguments activation) {
    QPointer<App> self(this);
    auto turn = co_await _activations.Lock();
    if (!self || _suspending || !_window)
        co_return;
    RaiseWindow();
    co_await Activate(std::move(activation), true);
}

QCoro::Task<void> App::ReplacePage() {
    QPointer<App> self(this);
    // 1. The book is loaded (it is kept when one is held) before the new page shows.
    co_await LoadedDrawingBook::Initialize();
    if (!self)
        co_return;
    // 2. The old page finishes the page work it started and is left as a page
    // change leaves it, with the text of a note still being edited; then it
    // goes with its handlers.
    if (QPointer<MainPage> old = _page) {
        {
            auto pageTurn = co_await old->PageOperations.Lock();
            if (self && old)
                co_await old->SaveCurrentPage(PageSaveTarget::FollowingMajorMode);
            if (self && old && old->CurrentPage)
                co_await old->SaveDrawingPageToFile(old->CurrentPage->Id);
        }
        if (!self)
            co_return;
        delete old.data();
    }
    // 3. The new page starts in the inking mode.
    if (Global::GetMajorMode() != MajorMode::InkingMode)
        Global::SetMajorMode(MajorMode::InkingMode);
    // 4. The new page, shown with the rotation the user chose.
    QPointer<MainPage> page = CreatePage();
    RaiseWindow();
    const bool loaded = co_await WaitUntilPageLoaded();
    if (!self || !page)
        co_return;
    if (loaded)
        ApplyPageRotation(page);
    else
        qCWarning(lcApp) << "the new page did not finish loading";
    emit PageReplaced(page);
}

QCoro::Task<void> App::OpenFile(QString path) {
    // A document activation without a file does nothing.
    if (path.isEmpty())
        co_return;
    if (!co_await WaitUntilPageLoaded())
        co_return;
    // A name that leads to no file is told at once, before the save question
    // that would come to nothing.
    if (!QFileInfo(path).isFile()) {
        qCWarning(lcApp) << "no document to open at" << path;
        platform::FireAndForget(
            _page->ReportOpenFailure(QStringLiteral("there is no file \"%1\"").arg(QDir::toNativeSeparators(path))),
            "tell of a missing document");
        co_return;
    }
    platform::FireAndForget(_page->LoadFromFile(platform::StorageFile(path)), "open the activated document");
}

void App::OnArgumentsReceived(const QStringList& arguments, const QString& workingDirectory) {
    platform::FireAndForget(ActivateRunning(platform::ActivationArguments::FromCommandLine(
                                arguments, FileExtension, ProtocolScheme, workingDirectory)),
                            "answer a later start");
}

void App::RaiseWindow() {
    if (!_window)
        return;
    if (_window->windowState() & Qt::WindowMinimized)
        _window->setWindowState(_window->windowState() & ~Qt::WindowMinimized);
    _window->show();
    _window->raise();
    _window->activateWindow();
}

void App::OnCompanionMessage(const QString& key, const QString& value) {
    // A picture the companion could not leave on the clipboard comes in pieces before its announcement.
    if (key == QLatin1String("picture")) {
        if (_pictureTooLarge)
            return;
        if (_pictureText.size() + value.size() > MaxPictureTextSize) {
            qCWarning(lcApp) << "the companion's picture is too large";
            _pictureText.clear();
            _pictureTooLarge = true;
            return;
        }
        _pictureText += value.toLatin1();
        return;
    }
    if (key != QLatin1String("content"))
        return;
    const QByteArray pictureText = std::exchange(_pictureText, {});
    const bool pictureRefused = std::exchange(_pictureTooLarge, false);
    if (value != QLatin1String("importimage") || !_page)
        return;
    // Importing after a picture we could not take would place whatever the clipboard holds.
    if (pictureRefused)
        return;
    if (!pictureText.isEmpty()) {
        const auto picture = QByteArray::fromBase64Encoding(pictureText, QByteArray::AbortOnBase64DecodingErrors);
        if (!picture || picture.decoded.isEmpty()) {
            qCWarning(lcApp) << "the companion's picture cannot be read";
            return;
        }
        auto* data = new QMimeData;
        data->setData(QStringLiteral("image/png"), picture.decoded);
        QGuiApplication::clipboard()->setMimeData(data);
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (_page)
                platform::FireAndForget(_page->ImportScreenShot(), "import the screenshot");
        },
        Qt::QueuedConnection);
}

bool App::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _window.get())
        return false;
    // The quit that follows the suspension closes every window; that close is let through.
    if (event->type() == QEvent::Close && !_suspended) {
        // The window stays until the suspension has saved the page; then the process quits.
        event->ignore();
        platform::FireAndForget(Suspend(), "suspend on close");
        return true;
    }
    if (event->type() == QEvent::WindowStateChange) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        const bool minimized =
            (_window->windowState() & Qt::WindowMinimized) && !(change->oldState() & Qt::WindowMinimized);
        // Minimizing writes the page as the suspension does; the companion keeps running.
        if (minimized && _page && !_suspending)
            platform::FireAndForget(_page->SaveCanvasState(false), "write the page on minimize");
    }
    return false;
}

QCoro::Task<void> App::Suspend() {
    if (_suspending)
        co_return;
    _suspending = true;
    QPointer<App> self(this);
    QPointer<MainPage> page = _page;
    // Both steps start at once and run interleaved; each completes even when the other fails.
    QCoro::Task<void> exitRequest = platform::CatchAndLog(CloseWin32Process(), "the companion's exit");
    QCoro::Task<void> save =
        page ? platform::CatchAndLog(page->SaveCanvasState(), "saving the displayed page") : Nothing();
    co_await std::move(exitRequest);
    co_await std::move(save);
    if (!self)
        co_return;
    _suspended = true;
    emit Suspended();
    if (_quit)
        _quit();
    else
        QCoreApplication::quit();
}

QCoro::Task<void> App::CloseWin32Process() {
    QPointer<App> self(this);
    QPointer<platform::CompanionLink> link = _companion;
    if (!link)
        co_return;
    try {
        co_await link->Stop();
    } catch (...) {
        qCDebug(lcApp) << "the companion did not stop cleanly:" << platform::CurrentExceptionText();
    }
}

} // namespace mq
