/*
 * Runs CompanionLink against child processes and checks the line protocol between them, in which a
 * message is a JSON object with a single string member on a line of its own. Most tests write a
 * shell script that plays the companion, start it, send requests, watch MessageReceived through a
 * QSignalSpy and await Stop. Scripts that record their process id let a test check that the
 * process is gone and not just forgotten. If MQ_COMPANION_PROGRAM is defined, further tests drive
 * that program, through the link or directly with QProcess.
 */
#include "platform/app/CompanionLink.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <sys/types.h>

namespace {

using mq::platform::CompanionLink;
using mq::testing::Await;

using Message = std::pair<QString, QString>;

// A shell stand-in for the companion, written to the test's data folder.
QString WriteScript(const QString& name, const QByteArray& body) {
    const QString path = QDir(mq::testing::DataDir()).filePath(name);
    mq::testing::WriteFile(path, "#!/bin/sh\n" + body);
    // The script is started as a program, which takes both the #! line and the execute permission.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    return path;
}

// Handed to a script as its first argument, and read back by WaitForPid.
QString PidPath() {
    return QDir(mq::testing::DataDir()).filePath(QStringLiteral("companion.pid"));
}

// The id the script wrote, once it is there.
qint64 WaitForPid() {
    QByteArray text;
    // The shell creates the file before echo fills it, so an empty read means to go on waiting.
    // After a time-out the result is 0, which kill takes as the caller's own process group;
    // ProcessExists is then true, and the test fails instead of passing by luck.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        text = mq::testing::ReadFile(PidPath()).trimmed();
        return !text.isEmpty();
    }));
    return text.toLongLong();
}

// Signal 0 delivers nothing and only checks the target. Errors other than ESRCH, such as a lack of
// permission, still mean that the process exists. So does a dead child that has not been reaped,
// so false also shows that the link collected it.
bool ProcessExists(qint64 pid) {
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

std::vector<Message> Received(const QSignalSpy& spy) {
    std::vector<Message> messages;
    for (const QList<QVariant>& arguments : spy)
        messages.emplace_back(arguments.at(0).toString(), arguments.at(1).toString());
    return messages;
}

// Answers a screenshot request with everything a confused companion might say,
// with the one well-formed message last.
const QByteArray NoisyCompanion = R"(while IFS= read -r line; do
  case "$line" in
    *screenshot*)
      printf 'garbage\n{"content":1}\n{"content":"importimage","more":"x"}\n["content","importimage"]\n\n'
      head -c 70000 /dev/zero | tr '\0' 'a'; printf '\n'
      printf '{"content":"importimage"}\n' ;;
    *exit*) exit 0 ;;
  esac
done
)";

TEST(CompanionLinkTest, ScreenshotRequestIsAnsweredAndNoiseIgnored) {
    CompanionLink link;
    ASSERT_TRUE(Await(link.Start(WriteScript(QStringLiteral("noisy.sh"), NoisyCompanion))));
    // This script is silent until asked, so attaching the spy after Start misses nothing.
    QSignalSpy spy(&link, &CompanionLink::MessageReceived);
    link.Send(QStringLiteral("screenshot"), QString());
    ASSERT_TRUE(spy.wait(10000));
    // Whatever arrives later must not be one of the rejected lines.
    QTest::qWait(100);
    // Rejected are plain garbage, a number as value, an object with two members, an array, an
    // empty line and a line of 70000 letters. Only the last line sent has the right form.
    EXPECT_EQ(Received(spy), (std::vector<Message>{{QStringLiteral("content"), QStringLiteral("importimage")}}));
    Await(link.Stop());
    EXPECT_FALSE(link.IsRunning());
}

TEST(CompanionLinkTest, SplitAndOverlongLinesFromTheCompanion) {
    // A message split across writes arrives whole; an overlong line written in
    // pieces is dropped without taking the next message with it.
    const QByteArray script = R"(printf '{"content":'; sleep 0.2; printf '"first"}\n'
head -c 40000 /dev/zero | tr '\0' 'a'; sleep 0.2; head -c 40000 /dev/zero | tr '\0' 'b'
printf '{"content":"hidden"}\n{"content":"second"}\n'
exec sleep 30
)";
    CompanionLink link;
    // Attached before Start, because this script writes without being asked and its first message
    // could arrive while Start is still awaited.
    QSignalSpy spy(&link, &CompanionLink::MessageReceived);
    ASSERT_TRUE(Await(link.Start(WriteScript(QStringLiteral("split.sh"), script))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.size() >= 2; }, 10000));
    // The 80000 letters are not followed by a newline, so the "hidden" object is the tail of the
    // same overlong line and must go with it. Emptying the buffer at the limit and parsing
    // whatever comes next would report it as a message.
    EXPECT_EQ(Received(spy), (std::vector<Message>{{QStringLiteral("content"), QStringLiteral("first")},
                                                   {QStringLiteral("content"), QStringLiteral("second")}}));
    // The script ends in a sleep that ignores its input, so Stop has to wait out its time-out; a
    // short one keeps the test quick.
    link.SetStopTimeout(100);
    Await(link.Stop());
}

TEST(CompanionLinkTest, CompanionThatNeverAnswersIsKilledByStop) {
    CompanionLink link;
    link.SetStopTimeout(200);
    // With exec the sleep takes over the shell's process, so the recorded id is that of the
    // process the link started, and killing it leaves no child behind.
    ASSERT_TRUE(
        Await(link.Start(WriteScript(QStringLiteral("silent.sh"), "echo $$ > \"$1\"\nexec sleep 60\n"), {PidPath()})));
    const qint64 pid = WaitForPid();
    QSignalSpy spy(&link, &CompanionLink::MessageReceived);
    link.Send(QStringLiteral("screenshot"), QString());
    QTest::qWait(100);
    EXPECT_TRUE(spy.isEmpty());
    // The sleep neither reads the exit message nor notices that its input closes, so without a
    // kill it would live for the full 60 seconds.
    Await(link.Stop());
    EXPECT_FALSE(link.IsRunning());
    EXPECT_FALSE(ProcessExists(pid));
}

TEST(CompanionLinkTest, DestroyingTheLinkEndsAHungCompanion) {
    auto link = std::make_unique<CompanionLink>();
    ASSERT_TRUE(
        Await(link->Start(WriteScript(QStringLiteral("silent.sh"), "echo $$ > \"$1\"\nexec sleep 60\n"), {PidPath()})));
    const qint64 pid = WaitForPid();
    // Stop is not called first, and the check follows directly, so the destructor itself must end
    // the process and reap it before it returns.
    link.reset();
    EXPECT_FALSE(ProcessExists(pid));
}

TEST(CompanionLinkTest, CompanionThatDiesLeavesTheLinkUsable) {
    CompanionLink link;
    // The script waits for a line before it kills itself, so the death comes after a successful
    // start and without an orderly exit.
    ASSERT_TRUE(Await(link.Start(WriteScript(QStringLiteral("dies.sh"), "read line\nkill -9 $$\n"))));
    link.Send(QStringLiteral("screenshot"), QString());
    // Waiting until the link has noticed the death makes sure that the sends below meet a dead
    // companion and not a dying one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !link.IsRunning(); }, 10000));
    // Sending to a dead companion writes nothing and raises no SIGPIPE; stopping it is immediate.
    link.Send(QStringLiteral("screenshot"), QString());
    link.Send(QStringLiteral("exit"), QStringLiteral("exit"));
    Await(link.Stop());
    // A new companion can be started on the same link.
    QSignalSpy spy(&link, &CompanionLink::MessageReceived);
    ASSERT_TRUE(Await(link.Start(WriteScript(QStringLiteral("noisy.sh"), NoisyCompanion))));
    link.Send(QStringLiteral("screenshot"), QString());
    EXPECT_TRUE(spy.wait(10000));
    Await(link.Stop());
}

TEST(CompanionLinkTest, ProgramThatCannotStart) {
    CompanionLink link;
    // The failure must be reported at once, not when this time-out runs out.
    link.SetStartTimeout(600000);
    // A failed start is reported as a false result.
    EXPECT_FALSE(Await(link.Start(QDir(mq::testing::DataDir()).filePath(QStringLiteral("missing")))));
    EXPECT_FALSE(link.IsRunning());
    // Send and Stop must also return normally when nothing was ever started, so callers need not
    // check IsRunning first.
    link.Send(QStringLiteral("screenshot"), QString());
    Await(link.Stop());
}

TEST(CompanionLinkTest, StopSendsExitAndClosesInput) {
    // Records what it was sent, then leaves only on "exit".
    const QByteArray script = R"(while IFS= read -r line; do
  printf '%s\n' "$line" >> "$1"
  [ "$line" = '{"exit":"exit"}' ] && exit 0
done
exit 7
)";
    const QString log = QDir(mq::testing::DataDir()).filePath(QStringLiteral("sent.txt"));
    CompanionLink link;
    // Long enough that the script leaves because of the exit message and is not killed while still
    // writing its log.
    link.SetStopTimeout(10000);
    ASSERT_TRUE(Await(link.Start(WriteScript(QStringLiteral("record.sh"), script), {log})));
    link.Send(QStringLiteral("screenshot"), QString());
    // The line break must be escaped within the JSON; sent as it is, it would split the message
    // into two lines for the reader.
    link.Send(QStringLiteral("note"), QStringLiteral("a \"quoted\"\nline"));
    Await(link.Stop());
    EXPECT_FALSE(link.IsRunning());
    // The log is read after Stop, when the script has finished writing. It holds both messages in
    // the order sent, then the exit message that Stop adds.
    EXPECT_EQ(mq::testing::ReadFile(log),
              QByteArray("{\"screenshot\":\"\"}\n{\"note\":\"a \\\"quoted\\\"\\nline\"}\n{\"exit\":\"exit\"}\n"));
}

#ifdef MQ_COMPANION_PROGRAM

// The real companion, with its screen replaced by a picture file.
class RealCompanionTest : public ::testing::Test {
protected:
    void SetUp() override {
        _picture = QDir(mq::testing::DataDir()).filePath(QStringLiteral("screen.png"));
        QImage image(64, 48, QImage::Format_ARGB32);
        image.fill(Qt::red);
        // A fatal failure in SetUp keeps the test body from running without its picture.
        ASSERT_TRUE(image.save(_picture));
    }

    // A companion run directly, to see how it ends.
    std::unique_ptr<QProcess> StartDirect(const QString& picture) {
        auto process = std::make_unique<QProcess>();
        // Starting from the current environment keeps variables such as PATH; a new one would hold
        // only the two added here.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("MQ_COMPANION_SCREEN_SOURCE"), picture);
        // Lets a Qt program run without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process->setProcessEnvironment(environment);
        // Errors go to the test's own output, while standard output stays apart because it carries
        // the messages the tests read.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(MQ_COMPANION_PROGRAM), QStringList{});
        // ASSERT_TRUE returns without a value, so it cannot be used in a function that has a
        // result.
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }

    QString _picture;
};

TEST_F(RealCompanionTest, ScreenshotThroughTheLink) {
    qputenv("MQ_COMPANION_SCREEN_SOURCE", _picture.toLocal8Bit());
    CompanionLink link;
    // The child inherits the environment at its start, so the variable is needed only around this
    // call. The result is checked after the variable is removed, so a failed start does not leave
    // it set for later tests.
    const bool started = Await(link.Start(QStringLiteral(MQ_COMPANION_PROGRAM)));
    qunsetenv("MQ_COMPANION_SCREEN_SOURCE");
    ASSERT_TRUE(started);
    QSignalSpy spy(&link, &CompanionLink::MessageReceived);
    link.Send(QStringLiteral("screenshot"), QString());
    ASSERT_TRUE(spy.wait(10000));
    EXPECT_EQ(Received(spy), (std::vector<Message>{{QStringLiteral("content"), QStringLiteral("importimage")}}));
    Await(link.Stop());
    EXPECT_FALSE(link.IsRunning());
}

TEST_F(RealCompanionTest, IgnoresNoiseAndAnswersOncePerScreenshot) {
    auto process = StartDirect(_picture);
    // None of these lines may have an effect: the first is not JSON, the second has a number as
    // value, and the third has two members, so its exit must not count either.
    QByteArray input = "garbage\n{\"screenshot\":1}\n{\"screenshot\":\"\",\"exit\":\"exit\"}\n";
    // The overlong line ends in a well-formed exit message. A reader that dropped only the first
    // part would quit here and never answer the request that follows.
    input += QByteArray(70000, 'x') + "{\"exit\":\"exit\"}\n";
    input += "{\"screenshot\":\"\"}\n";
    process->write(input);
    ASSERT_TRUE(QTest::qWaitFor([&] { return process->canReadLine(); }, 10000));
    EXPECT_EQ(process->readLine(), QByteArray("{\"content\":\"importimage\"}\n"));
    // Still running after the overlong line that ended in "exit".
    EXPECT_EQ(process->state(), QProcess::Running);
    process->write("{\"exit\":\"exit\"}\n");
    ASSERT_TRUE(process->waitForFinished(10000));
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process->exitCode(), 0);
    // Nothing is left after the one answer, so the noise produced no output and the request was
    // answered once.
    EXPECT_TRUE(process->readAll().isEmpty());
}

TEST_F(RealCompanionTest, EndOfInputQuits) {
    auto process = StartDirect(_picture);
    // The companion sees the end of its input, as it would if the program that started it were
    // gone, and must not live on alone.
    process->closeWriteChannel();
    ASSERT_TRUE(process->waitForFinished(10000));
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process->exitCode(), 0);
}

TEST_F(RealCompanionTest, NoPictureNoAnnouncement) {
    auto process = StartDirect(QDir(mq::testing::DataDir()).filePath(QStringLiteral("missing.png")));
    process->write("{\"screenshot\":\"\"}\n{\"exit\":\"exit\"}\n");
    // The exit request comes after the screenshot request, so once the process has ended, the
    // output is complete and can be checked for the missing answer.
    ASSERT_TRUE(process->waitForFinished(10000));
    // A picture that cannot be loaded does not count as a failure of the program; it just stays
    // silent.
    EXPECT_EQ(process->exitCode(), 0);
    EXPECT_TRUE(process->readAllStandardOutput().isEmpty());
}

#endif

} // namespace
