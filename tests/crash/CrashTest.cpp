// Kills the running application at random moments while it draws, edits and
// saves, and checks what a crash leaves: every file of the working folder and
// the document is the version before the write under way or the one it
// commits, whole, and the book loads with every page its record lists.
//
// A process life holds several kill points: at each of the first ones the
// whole process is frozen (SIGSTOP), which leaves the files exactly as a
// SIGKILL at that moment would, the files are checked and copied, and it goes
// on; the last one is a real SIGKILL, and the next life's start loads the book.
#include "book/DrawingPersistence.h"
#include "book/LoadedDrawingBook.h"
#include "book/RecordXml.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <random>
#include <signal.h>

namespace mq::testing {
namespace {

constexpr std::uint32_t Seed = 14;
constexpr int Lives = 40;
// Frozen points per life; the kill that ends the life is one more.
constexpr int FrozenPointsPerLife = 4;
constexpr int MinimumKillPoints = 200;
// The spread of the moments after the start, and between two kill points.
constexpr int ShortestWaitMs = 10;
constexpr int LongestWaitMs = 260;
// How long a kill point waits for a write to be under way before it strikes anyway.
constexpr int WriteWaitMs = 1500;
// Pages are inserted until the book has this many, so every life stays short.
constexpr int MostPages = 8;
constexpr int StartTimeoutMs = 30000;

// An atomic write's temporary file and the document's: what a kill may leave
// beside the files, never a version of one.
const QRegularExpression Temporary(QStringLiteral(R"(^(\..+\.tmp-[A-Za-z0-9]{6}|\.mq-export-[A-Za-z0-9]{6}\.tmp)$)"));
const QByteArray Absent = QByteArrayLiteral("absent");

QByteArray Sha256(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QByteArrayLiteral("unreadable");
    return hash.result().toHex();
}

const QByteArray& EmptySha256() {
    static const QByteArray hash = QCryptographicHash::hash({}, QCryptographicHash::Sha256).toHex();
    return hash;
}

// The files a crash may have touched, by absolute path: the working folder's and the document.
struct Files {
    QHash<QString, QByteArray> Versions;
    int Temporaries = 0;
};

Files Scan(const QString& workBook, const QString& document) {
    Files files;
    QDirIterator it(workBook, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (Temporary.match(info.fileName()).hasMatch())
            ++files.Temporaries;
        else
            files.Versions.insert(info.absoluteFilePath(), Sha256(info.absoluteFilePath()));
    }
    files.Temporaries += int(QDir(QFileInfo(document).absolutePath())
                                 .entryList({QStringLiteral(".mq-export-*.tmp")}, QDir::Files | QDir::Hidden)
                                 .size());
    if (QFileInfo::exists(document))
        files.Versions.insert(document, Sha256(document));
    return files;
}

// "path sha256" lines; a line not yet whole is not read.
QList<std::pair<QString, QByteArray>> ReadCommitLog(const QString& path) {
    QList<std::pair<QString, QByteArray>> commits;
    const QByteArray text = ReadFile(path);
    const qsizetype end = text.lastIndexOf('\n');
    if (end < 0)
        return commits;
    for (const QByteArray& line : text.left(end).split('\n')) {
        const qsizetype space = line.lastIndexOf(' ');
        if (space > 0)
            commits.append({QFile::decodeName(line.left(space)), line.mid(space + 1)});
    }
    return commits;
}

// A record that cannot be read lists nothing; the file check names it.
QStringList RecordedPageIds(const QString& workBook) {
    QStringList ids;
    const QByteArray xml = ReadFile(workBook + u'/' + DrawingPersistence::DrawingBookDataFileName);
    try {
        if (const std::optional<DrawingBookData> record = RecordXml::ReadDrawingBookData(xml))
            for (const std::optional<QString>& id : record->PageOrder)
                if (id)
                    ids.append(*id);
    } catch (const std::exception&) {
        ids.clear();
    }
    return ids;
}

void CopyFolder(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString target = to + u'/' + QDir(from).relativeFilePath(info.absoluteFilePath());
        if (info.isDir())
            QDir().mkpath(target);
        else
            QFile::copy(info.absoluteFilePath(), target);
    }
}

// When a kill point strikes: at any moment, while a temporary file of a
// write is there, or right after a commit is announced, before its rename.
enum class Moment { Any, InAWrite, AtACommit };

bool IsStopped(qint64 pid) {
    const QByteArray stat = ReadFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && stat.size() > close + 2 && (stat[close + 2] == 'T' || stat[close + 2] == 't');
}

class CrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoadedDrawingBook::ResetForTesting();
        workBook = DataDir() + QStringLiteral("/local/") + DrawingPersistence::WorkBookFolderName;
        document = DataDir() + QStringLiteral("/Documents/Book.mq");
        QDir().mkpath(QFileInfo(document).absolutePath());
        commitLog = DataDir() + QStringLiteral("/commits.log");
        script = DataDir() + QStringLiteral("/script.txt");
        // A book of three pages, made by the book's own code.
        Await(LoadedDrawingBook::Initialize());
        Await(LoadedDrawingBook::InsertNewPage(0));
        Await(LoadedDrawingBook::InsertNewPage(1));
        Await(DrawingPersistence::Queue().Drain());
        LoadedDrawingBook::ResetForTesting();
        pagesSeen = RecordedPageIds(workBook);
        ASSERT_EQ(pagesSeen.size(), 3);
    }

    void TearDown() override {
        if (app && app->state() != QProcess::NotRunning) {
            ::kill(pid_t(app->processId()), SIGKILL);
            app->waitForFinished();
        }
        Await(DrawingPersistence::Queue().Drain());
        LoadedDrawingBook::ResetForTesting();
    }

    // Draws, edits notes, turns and inserts pages, lets the timed write run and saves the document.
    QByteArray MakeScript() {
        std::uniform_real_distribution<double> x(100, 1800), y(100, 1000), drag(-200, 200);
        std::uniform_int_distribution<int> pick(0, 99);
        QByteArray text;
        for (int k = 0; k < 10; ++k) {
            const int choice = pick(random);
            if (choice < 40)
                text += QStringLiteral("draw %1 %2 %3 %4\n")
                            .arg(x(random))
                            .arg(y(random))
                            .arg(x(random))
                            .arg(y(random))
                            .toUtf8();
            else if (choice < 55)
                text += QStringLiteral("wait %1\n").arg(30 + pick(random)).toUtf8();
            else if (choice < 67)
                text += QStringLiteral("note %1 %2\n").arg(drag(random)).arg(drag(random)).toUtf8();
            else if (choice < 82)
                text += "save\n";
            else if (choice < 89)
                text += "next\n";
            else if (choice < 96)
                text += "prev\n";
            else if (pagesSeen.size() < MostPages)
                text += "insert\n";
        }
        return text;
    }

    void StartLife() {
        QFile::remove(commitLog);
        WriteFile(script, MakeScript());
        start = Scan(workBook, document);
        startRecord = RecordedPageIds(workBook);
        app = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("MQ_DATA_DIR"), DataDir());
        environment.insert(QStringLiteral("MQ_CRASH_LOG"), commitLog);
        environment.insert(QStringLiteral("MQ_CRASH_SCRIPT"), script);
        environment.insert(QStringLiteral("MQ_CRASH_DOCUMENT"), document);
        // No screenshots are taken: the companion is not started.
        environment.insert(QStringLiteral("MQ_COMPANION"), DataDir() + QStringLiteral("/no-companion"));
        app->setProcessEnvironment(environment);
        app->setProcessChannelMode(QProcess::SeparateChannels);
        app->start(QStringLiteral(MQ_CRASH_APP_PROGRAM), {});
        ASSERT_TRUE(app->waitForStarted(StartTimeoutMs));
    }

    // The restart after a kill: the book the application loads has every page of the record it finds.
    void ExpectTheStartLoadsEveryPage() {
        QByteArray line;
        while (!line.startsWith("loaded ")) {
            if (!app->canReadLine() && !app->waitForReadyRead(StartTimeoutMs)) {
                FAIL() << "the application did not load the book after the kill ending life " << life << ":\n"
                       << app->readAllStandardError().right(3000).toStdString();
            }
            while (app->canReadLine() && !line.startsWith("loaded "))
                line = app->readLine().trimmed();
        }
        const QStringList loaded =
            QString::fromUtf8(line.mid(line.indexOf("ids=") + 4)).split(u',', Qt::SkipEmptyParts);
        if (loaded != startRecord) {
            ++lostPages;
            ADD_FAILURE() << "the start of life " << life << " loaded " << loaded.join(u',').toStdString()
                          << " where the record lists " << startRecord.join(u',').toStdString();
        }
    }

    // The moment before a kill point: the action the application last began.
    QString LastAction() {
        while (app->canReadLine()) {
            const QByteArray line = app->readLine().trimmed();
            if (line.startsWith("action "))
                lastAction = QString::fromUtf8(line.mid(7));
        }
        return lastAction;
    }

    // What a kill at this moment leaves: each file the version it had before
    // the last write to it began, or the one that write commits.
    void CheckFiles(const QString& moment) {
        QHash<QString, QList<QByteArray>> history;
        for (auto it = start.Versions.cbegin(); it != start.Versions.cend(); ++it)
            history[it.key()].append(it.value());
        for (const auto& [path, sha256] : ReadCommitLog(commitLog)) {
            if (!history.contains(path))
                history[path].append(Absent);
            history[path].append(sha256);
        }
        const Files now = Scan(workBook, document);
        if (now.Temporaries > 0)
            ++duringWrites;
        for (auto it = now.Versions.cbegin(); it != now.Versions.cend(); ++it) {
            const QList<QByteArray> versions = history.value(it.key(), {Absent});
            const QList<QByteArray> oldOrNew = versions.mid(std::max<qsizetype>(0, versions.size() - 2));
            // A file a life creates is empty until its first write commits.
            if (oldOrNew.contains(it.value()) || (it.value() == EmptySha256() && oldOrNew.contains(Absent)))
                continue;
            ++corruptFiles;
            ADD_FAILURE() << "corrupt: " << it.key().toStdString() << " (" << QFileInfo(it.key()).size()
                          << " bytes) at " << moment.toStdString() << ", "
                          << (versions.contains(it.value()) ? "an older version" : "no version that was written");
        }
        for (auto it = start.Versions.cbegin(); it != start.Versions.cend(); ++it) {
            if (now.Versions.contains(it.key()))
                continue;
            ++corruptFiles;
            ADD_FAILURE() << "lost: " << it.key().toStdString() << " at " << moment.toStdString();
        }
    }

    // The book a start would load from what a kill at this moment leaves: every page of its record.
    void CheckBookLoads(const QString& snapshot, const QString& moment) {
        const QString snapshotBook = snapshot + QStringLiteral("/local/") + DrawingPersistence::WorkBookFolderName;
        const QStringList recorded = RecordedPageIds(snapshotBook);
        const QByteArray own = qgetenv("MQ_DATA_DIR");
        qputenv("MQ_DATA_DIR", snapshot.toUtf8());
        DrawingBookPtr book;
        QString failure;
        try {
            book = Await(DrawingPersistence::LoadDrawingBook());
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        Await(DrawingPersistence::Queue().Drain());
        qputenv("MQ_DATA_DIR", own);
        if (!failure.isEmpty())
            ADD_FAILURE() << "at " << moment.toStdString() << " the book does not load: " << failure.toStdString();
        QStringList loaded;
        if (book)
            for (const DrawingPagePtr& page : book->Pages)
                loaded.append(page->Id);
        bool lost = loaded != recorded;
        // Pages are never deleted here: a record that lists fewer than before has lost some.
        for (const QString& id : pagesSeen)
            lost = lost || !loaded.contains(id);
        if (lost) {
            ++lostPages;
            ADD_FAILURE() << "at " << moment.toStdString() << " the book loads " << loaded.join(u',').toStdString()
                          << "; its record lists " << recorded.join(u',').toStdString() << ", earlier records "
                          << pagesSeen.join(u',').toStdString();
        }
        for (const QString& id : recorded)
            if (!pagesSeen.contains(id))
                pagesSeen.append(id);
    }

    bool WriteUnderWay() const {
        for (const QString& folder : {workBook, QFileInfo(document).absolutePath()}) {
            QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext())
                if (Temporary.match(QFileInfo(it.next()).fileName()).hasMatch())
                    return true;
        }
        return false;
    }

    // Waits for the moment, a while at most; a write that never comes leaves a kill at any moment.
    void WaitFor(Moment moment) {
        std::uniform_int_distribution<int> wait(ShortestWaitMs, LongestWaitMs), early(0, 60), jitter(0, 2000);
        QElapsedTimer waited;
        switch (moment) {
        case Moment::Any:
            QThread::msleep(wait(random));
            return;
        case Moment::InAWrite:
            QThread::msleep(early(random));
            waited.start();
            while (!WriteUnderWay() && waited.elapsed() < WriteWaitMs)
                QThread::usleep(200);
            QThread::usleep(jitter(random));
            return;
        case Moment::AtACommit: {
            QThread::msleep(early(random));
            const qint64 logged = QFileInfo(commitLog).size();
            waited.start();
            while (QFileInfo(commitLog).size() == logged && waited.elapsed() < WriteWaitMs)
                QThread::usleep(200);
            return;
        }
        }
    }

    void KillPoint(bool last) {
        const pid_t pid = pid_t(app->processId());
        ++killPoints;
        const QString moment =
            QStringLiteral("kill point %1 (life %2, during \"%3\")").arg(killPoints).arg(life).arg(LastAction());
        ASSERT_EQ(app->state(), QProcess::Running)
            << "the application ended by itself before " << moment.toStdString() << ":\n"
            << app->readAllStandardError().right(3000).toStdString();
        QTemporaryDir snapshot;
        if (last) {
            ::kill(pid, SIGKILL);
            ASSERT_TRUE(app->waitForFinished(StartTimeoutMs));
        } else {
            ::kill(pid, SIGSTOP);
            while (!IsStopped(pid))
                QThread::usleep(100);
        }
        CheckFiles(moment);
        CopyFolder(workBook, snapshot.path() + QStringLiteral("/local/") + DrawingPersistence::WorkBookFolderName);
        if (last)
            commits += int(ReadCommitLog(commitLog).size());
        else
            ::kill(pid, SIGCONT);
        CheckBookLoads(snapshot.path(), moment);
    }

    std::mt19937 random{Seed};
    QString workBook;
    QString document;
    QString commitLog;
    QString script;
    std::unique_ptr<QProcess> app;
    Files start;
    QStringList startRecord;
    QStringList pagesSeen;
    QString lastAction;
    int life = 0;
    int killPoints = 0;
    int duringWrites = 0;
    int commits = 0;
    int corruptFiles = 0;
    int lostPages = 0;
};

TEST_F(CrashTest, AKillAtAnyMomentLeavesEveryFileOldOrNewAndEveryPageOfTheBook) {
    std::uniform_int_distribution<int> moment(0, 2);
    for (life = 1; life <= Lives; ++life) {
        ASSERT_NO_FATAL_FAILURE(StartLife());
        ASSERT_NO_FATAL_FAILURE(ExpectTheStartLoadsEveryPage());
        lastAction.clear();
        for (int point = 0; point <= FrozenPointsPerLife; ++point) {
            WaitFor(Moment(moment(random)));
            ASSERT_NO_FATAL_FAILURE(KillPoint(point == FrozenPointsPerLife));
        }
    }
    // The restart after the last kill.
    ASSERT_NO_FATAL_FAILURE(StartLife());
    ASSERT_NO_FATAL_FAILURE(ExpectTheStartLoadsEveryPage());

    std::printf("kill_points=%d corrupt_files=%d lost_pages=%d during_writes=%d commits=%d pages=%d\n", killPoints,
                corruptFiles, lostPages, duringWrites, commits, int(pagesSeen.size()));
    std::fflush(stdout);
    EXPECT_EQ(corruptFiles, 0);
    EXPECT_EQ(lostPages, 0);
    EXPECT_GE(killPoints, MinimumKillPoints);
    EXPECT_TRUE(QFileInfo::exists(document)) << "no save reached the document";
}

} // namespace
} // namespace mq::testing
