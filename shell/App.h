#pragma once

#include "platform/app/Activation.h"
#include "platform/app/Suspension.h"
#include "platform/core/AsyncMutex.h"
#include "shell/MainPage.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;

namespace mq::platform {
class CompanionLink;
class SingleInstance;
} // namespace mq::platform

namespace mq {

// The process's application object: it claims the single instance, starts
// the companion, shows the window with the main page and answers every
// activation (launch, document, protocol; from the command line or handed
// over by a later start). On suspension (the window closed, the session
// ending, SIGTERM or SIGINT) it tells the companion to exit and saves the
// displayed page, and quits once both are done.
class App : public QObject {
    Q_OBJECT
public:
    enum class StartResult {
        // The window shows; the process runs until the suspension quits it.
        Running,
        // A running instance took the command line; this process exits.
        HandedOver,
        // A running instance holds the working folder but does not answer.
        Refused,
    };

    static inline const QString FileExtension = QStringLiteral(".mq");
    static inline const QString ProtocolScheme = QStringLiteral("marqueboard");
    static inline const QString CompanionProgramName = QStringLiteral("marqueboard-companion");
    // Names the companion to start instead of the one beside the executable.
    static constexpr const char* CompanionVariable = "MQ_COMPANION";
    // Tells the companion it may send the picture itself when it cannot own the clipboard.
    static inline const QString PictureFallbackArgument = QStringLiteral("--picture-fallback");
    static constexpr int CompanionStartTimeoutMs = 3000;
    // The picture a companion sends over the link, base64 text, at most this long.
    static constexpr qsizetype MaxPictureTextSize = qsizetype(64) * 1024 * 1024;

    explicit App(QObject* parent = nullptr);
    ~App() override;

    // arguments: the command line after the program name.
    QCoro::Task<StartResult> Start(QStringList arguments, QString workingDirectory);

    // The running companion, or nothing while none runs.
    static platform::CompanionLink* Connection();
    static App* Instance() { return _instance; }

    QWidget* Window() const { return _window.get(); }
    MainPage* Page() const { return _page; }
    bool IsSuspending() const { return _suspending; }

    // Runs the suspension steps once, then quits; later calls do nothing.
    QCoro::Task<void> Suspend();
    // Tells the companion to exit and waits a bounded time for it; never throws.
    QCoro::Task<void> CloseWin32Process();

    // How the process quits once suspended; tests watch it instead.
    void SetQuitForTesting(std::function<void()> quit) { _quit = std::move(quit); }

signals:
    // The page shown was replaced by a new one.
    void PageReplaced(mq::MainPage* page);
    // The suspension steps have completed; the process quits next.
    void Suspended();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> StartCompanion();
    void CreateWindow();
    MainPage* CreatePage();
    // Whether the page shown now has finished its loaded sequence; waits a bounded time.
    QCoro::Task<bool> WaitUntilPageLoaded();
    // running: the window was already there (a later start, not this process's own command line).
    QCoro::Task<void> Activate(platform::ActivationArguments activation, bool running);
    QCoro::Task<void> ActivateRunning(platform::ActivationArguments activation);
    QCoro::Task<void> ReplacePage();
    QCoro::Task<void> OpenFile(QString path);
    void OnArgumentsReceived(const QStringList& arguments, const QString& workingDirectory);
    void OnCompanionMessage(const QString& key, const QString& value);
    void RaiseWindow();

    static inline App* _instance = nullptr;

    std::unique_ptr<platform::SingleInstance> _singleInstance;
    platform::CompanionLink* _companion = nullptr;
    platform::SuspensionSignals* _suspensionSignals = nullptr;
    std::unique_ptr<QWidget> _window;
    QPointer<MainPage> _page;
    bool _pageLoaded = false;
    // Activations run one at a time, each to its end.
    platform::AsyncMutex _activations;
    QByteArray _pictureText;
    bool _pictureTooLarge = false;
    bool _suspending = false;
    bool _suspended = false;
    std::function<void()> _quit;
};

} // namespace mq
