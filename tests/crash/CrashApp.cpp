// The application as it runs, with a way in for the crash test: the real App
// and main page on the offscreen platform, driven by a script of actions and
// telling a log what every atomic replacement is about to commit.
//
//   MQ_CRASH_LOG       file the commits are appended to, "path sha256" a line
//   MQ_CRASH_SCRIPT    actions, one a line, repeated until the process is killed:
//                        draw X1 Y1 X2 Y2   a pen stroke across the page
//                        note DX DY         place a note, type into it, drag it by (DX, DY)
//                        next | prev        the neighbouring page
//                        insert             a new page after the displayed one
//                        wait MS            let the timed write of the displayed page run
//                        save               the book as the document MQ_CRASH_DOCUMENT
//   MQ_CRASH_DOCUMENT  the document's path
//
// It prints "loaded pages=N ids=A,B,..." once the page shows, then "action K"
// before each action it starts.
#include "book/LoadedDrawingBook.h"
#include "book/ZipTasks.h"
#include "canvas/Controls/ImageLayerItem.h"
#include "canvas/Tools/ImageEditor.h"
#include "platform/core/FireAndForget.h"
#include "platform/storage/AtomicWrite.h"
#include "platform/ui/PageView.h"
#include "shell/App.h"
#include "shell/Global.h"
#include "shell/MainPage.h"
#include "tests/platform/PageViewTestSupport.h"

#include <QApplication>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

using mq::platform::testing::Device;
using mq::platform::testing::SendContact;
using mq::platform::testing::Step;

// Appends one line per commit and has it on disk before the rename it
// announces, so a kill that follows still finds the new version named.
class CommitLog {
public:
    explicit CommitLog(const QString& path) {
        if (!path.isEmpty())
            _fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    }
    bool IsOpen() const { return _fd >= 0; }
    void Append(const QString& path, const QByteArray& sha256) {
        const QByteArray line = QFile::encodeName(path) + ' ' + sha256.toHex() + '\n';
        std::lock_guard lock(_mutex);
        // One write per line: a reader never sees half of one.
        if (::write(_fd, line.constData(), size_t(line.size())) == line.size())
            ::fdatasync(_fd);
    }

private:
    int _fd = -1;
    std::mutex _mutex;
};

// The document is renamed into place by the zip writer, not by an atomic
// write: its finished temporary file is hashed just before that rename.
// Temporary files left by an earlier life are not this save's.
class DocumentCommits {
public:
    DocumentCommits(CommitLog& log, const QString& document) : _log(log), _document(document) {
        for (const QFileInfo& info : Temporaries())
            _earlier.insert(info.fileName());
    }
    void Announce(const QString& target) {
        if (QFileInfo(target).absoluteFilePath() != _document)
            return;
        QFileInfo newest;
        for (const QFileInfo& info : Temporaries())
            if (!_earlier.contains(info.fileName()) &&
                (!newest.exists() ||
                 info.fileTime(QFile::FileModificationTime) > newest.fileTime(QFile::FileModificationTime)))
                newest = info;
        if (!newest.exists())
            return;
        QFile file(newest.absoluteFilePath());
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (file.open(QIODevice::ReadOnly) && hash.addData(&file))
            _log.Append(_document, hash.result());
    }

private:
    QFileInfoList Temporaries() const {
        return QDir(QFileInfo(_document).absolutePath())
            .entryInfoList({QStringLiteral(".mq-export-*.tmp")}, QDir::Files | QDir::Hidden);
    }
    CommitLog& _log;
    QString _document;
    QSet<QString> _earlier;
};

QCoro::Task<void> Pause(int ms) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
}

// What the page started has run, without waiting for the writes it queued.
QCoro::Task<void> Settle(mq::MainPage* page) {
    co_await Pause(5);
    co_await page->ImageEditor->WaitForStateChanges();
    auto turn = co_await page->PageOperations.Lock();
}

QPoint At(mq::MainPage* page, QPointF pagePoint) {
    return page->MyScrollViewer->PageToViewport(pagePoint).toPoint();
}

void Stroke(mq::MainPage* page, Device device, QPointF from, QPointF to) {
    QWidget* viewport = page->MyScrollViewer->viewport();
    constexpr int steps = 16;
    SendContact(viewport, device, Step::Press, At(page, from));
    for (int k = 1; k <= steps; ++k)
        SendContact(viewport, device, Step::Move, At(page, from + (to - from) * (double(k) / steps)));
    SendContact(viewport, device, Step::Release, At(page, to));
}

// Where a note shows: its inner grid carries its transform.
QPointF NoteCentre(mq::ImageLayerItem* note) {
    for (QGraphicsItem* child : note->childItems())
        if (QGraphicsObject* o = child->toGraphicsObject(); o && o->objectName() == QStringLiteral("ItemGrid"))
            return o->sceneBoundingRect().center();
    return {};
}

QCoro::Task<void> PlaceNote(mq::MainPage* page, QPointF drag) {
    QPointer<mq::MainPage> self(page);
    co_await page->DoToolAction(mq::Tools::AddStickyNote,
                                mq::ButtonActionEventArgs{mq::DualStateButtonAction::PressedOff});
    co_await Settle(page);
    if (!self)
        co_return;
    // A new note starts in its editing; the view hands the keys to it.
    QTest::keyClicks(page->MyScrollViewer, QStringLiteral("crash"));
    QWidget* viewport = page->MyScrollViewer->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, At(page, {1800, 1000}));
    co_await Settle(page);
    if (!self)
        co_return;
    const QList<mq::ImageLayerItem*> notes = page->ImageEditor->GetAllCanvasImages();
    if (!notes.isEmpty()) {
        const QPointF centre = NoteCentre(notes.last());
        if (!centre.isNull()) {
            const QPoint from = page->MyScrollViewer->mapFromScene(centre);
            const QPoint to = from + drag.toPoint();
            QTest::mousePress(viewport, Qt::LeftButton, {}, from);
            for (int k = 1; k <= 8; ++k)
                QTest::mouseMove(viewport, from + (to - from) * k / 8);
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
            co_await Settle(page);
            if (!self)
                co_return;
        }
    }
    mq::Global::ChangeMajorMode(mq::MajorMode::InkingMode);
    co_await Settle(page);
}

QCoro::Task<void> Perform(mq::MainPage* page, const QStringList& words, const QString& document) {
    const QString& verb = words.first();
    const auto number = [&words](int i) { return i < words.size() ? words[i].toDouble() : 0.0; };
    if (verb == QLatin1String("draw")) {
        Stroke(page, Device::Pen, {number(1), number(2)}, {number(3), number(4)});
        co_await Settle(page);
    } else if (verb == QLatin1String("note")) {
        co_await PlaceNote(page, {number(1), number(2)});
    } else if (verb == QLatin1String("next")) {
        co_await page->PerformPrevNext(mq::Tools::NextPage);
    } else if (verb == QLatin1String("prev")) {
        co_await page->PerformPrevNext(mq::Tools::PrevPage);
    } else if (verb == QLatin1String("insert")) {
        co_await page->InsertNewPage();
    } else if (verb == QLatin1String("wait")) {
        co_await Pause(int(number(1)));
    } else if (verb == QLatin1String("save") && !document.isEmpty()) {
        co_await page->SaveToNativeFormat(mq::platform::StorageFile(document));
    }
}

QStringList ReadScript(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            lines.append(QString::fromUtf8(line.trimmed()));
    return lines;
}

QCoro::Task<void> Run(mq::App* application, QStringList script, QString document) {
    const mq::App::StartResult result = co_await application->Start({}, QDir::currentPath());
    QPointer<mq::MainPage> page = application->Page();
    if (result != mq::App::StartResult::Running || !page || !page->IsLoaded()) {
        std::fprintf(stderr, "crashapp: the application did not start\n");
        std::fflush(stderr);
        QCoreApplication::exit(1);
        co_return;
    }
    // The timed write of the displayed page comes soon, so kills find it under way.
    page->DisplayedPageWriteDelayMs = 40;

    QStringList ids;
    for (const mq::DrawingPagePtr& p : mq::LoadedDrawingBook::Book->Pages)
        ids.append(p->Id);
    std::printf("loaded pages=%d ids=%s\n", int(ids.size()), qPrintable(ids.join(u',')));
    std::fflush(stdout);

    for (int k = 0; !script.isEmpty() && page; k = (k + 1) % script.size()) {
        std::printf("action %s\n", qPrintable(script[k]));
        std::fflush(stdout);
        try {
            co_await Perform(page, script[k].split(u' ', Qt::SkipEmptyParts), document);
        } catch (...) {
            std::fprintf(stderr, "crashapp: %s failed: %s\n", qPrintable(script[k]),
                         qPrintable(mq::platform::CurrentExceptionText()));
            std::fflush(stderr);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("marqueboard"));
    QGuiApplication::setQuitOnLastWindowClosed(false);

    const QString document = qEnvironmentVariable("MQ_CRASH_DOCUMENT").isEmpty()
                                 ? QString()
                                 : QFileInfo(qEnvironmentVariable("MQ_CRASH_DOCUMENT")).absoluteFilePath();
    CommitLog log(qEnvironmentVariable("MQ_CRASH_LOG"));
    std::unique_ptr<DocumentCommits> documentCommits;
    if (log.IsOpen()) {
        mq::platform::SetAtomicWriteCommitObserverForTesting(
            [&log](const QString& path, const QByteArray& sha256) { log.Append(path, sha256); });
        if (!document.isEmpty()) {
            documentCommits = std::make_unique<DocumentCommits>(log, document);
            mq::ZipTasks::SetFaultForTesting([&documentCommits](mq::ZipTasks::Fault fault, const QString& path) {
                if (fault == mq::ZipTasks::Fault::ReplaceDocument)
                    documentCommits->Announce(path);
                return false;
            });
        }
    }

    const QStringList script = ReadScript(qEnvironmentVariable("MQ_CRASH_SCRIPT"));
    int code = 0;
    {
        mq::App application;
        QTimer::singleShot(0, &application, [&application, script, document] {
            mq::platform::FireAndForget(Run(&application, script, document), "run the crash script");
        });
        code = QApplication::exec();
    }
    mq::platform::SetAtomicWriteCommitObserverForTesting({});
    mq::ZipTasks::SetFaultForTesting({});
    return code;
}
