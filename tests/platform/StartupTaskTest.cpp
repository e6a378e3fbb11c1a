/*
 * Checks how StartupTask derives its state from desktop entry files and how it changes them. The
 * fixture points the XDG variables at folders inside the test's data folder, so the user's entry
 * and the system-wide ones can be written and removed freely. Tests place entries, fetch a task
 * with GetAsync, which reads the state, and then enable or disable it and look at both the task
 * and the files. Others make reading or writing fail, and the last ones check the text of the
 * entry, mainly the quoting of the program path.
 */
#include "platform/app/StartupTask.h"

#include "platform/core/Failure.h"
#include "platform/storage/AtomicWrite.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <optional>

namespace mq::platform {
namespace {

using mq::testing::Await;
using mq::testing::DataDir;
using mq::testing::ReadFile;
using mq::testing::WriteFile;

const QByteArray PlainEntry = "[Desktop Entry]\nType=Application\nName=Someone\nExec=marqueboard\n";
// Differs from the plain entry by its last line alone, so a different state can come from nothing
// but the Hidden key.
const QByteArray HiddenEntry = "[Desktop Entry]\nType=Application\nName=Someone\nExec=marqueboard\nHidden=true\n";

const char* StateName(StartupTaskState state) {
    switch (state) {
    case StartupTaskState::Disabled:
        return "Disabled";
    case StartupTaskState::DisabledByUser:
        return "DisabledByUser";
    case StartupTaskState::Enabled:
        return "Enabled";
    case StartupTaskState::DisabledByPolicy:
        return "DisabledByPolicy";
    case StartupTaskState::EnabledByPolicy:
        return "EnabledByPolicy";
    }
    return "?";
}

// The user's configuration folder and two system-wide ones, all in the test's folder.
class StartupTaskTest : public ::testing::Test {
protected:
    // An unset variable is kept as no value, apart from one set to an empty text, so TearDown can
    // restore either exactly. The order of the names here must match the order in TearDown, which
    // goes by index.
    void SetUp() override {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
            saved.append(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qputenv("XDG_CONFIG_HOME", UserConfig().toUtf8());
        // The list is separated by colons and ordered by precedence, so the first folder comes
        // before the second.
        qputenv("XDG_CONFIG_DIRS", (SystemConfig(1) + u':' + SystemConfig(2)).toUtf8());
    }
    void TearDown() override {
        // The write fault is shared by the whole process. Clearing it here keeps it from reaching
        // the next test even when a test stops halfway.
        SetAtomicWriteFaultForTesting({});
        const char* names[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"};
        for (int k = 0; k < 2; ++k) {
            if (saved[k])
                qputenv(names[k], *saved[k]);
            else
                qunsetenv(names[k]);
        }
    }

    static QString UserConfig() { return DataDir() + QStringLiteral("/config"); }
    static QString SystemConfig(int k) { return DataDir() + QStringLiteral("/system%1").arg(k); }
    static QString UserEntry() { return UserConfig() + QStringLiteral("/autostart/marqueboard.desktop"); }
    static QString SystemEntry(int k) { return SystemConfig(k) + QStringLiteral("/autostart/marqueboard.desktop"); }
    // Fetches a new task each time, so it tells what the files say now and not what an earlier
    // task object remembers.
    static StartupTaskState State() {
        return Await(StartupTask::GetAsync(QStringLiteral("MarqueboardStartupId"))).State();
    }
    // Everything in the user's autostart folder.
    static QStringList AutostartFiles() {
        return QDir(UserConfig() + QStringLiteral("/autostart"))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QList<std::optional<QByteArray>> saved;
};

TEST_F(StartupTaskTest, TheEntriesArePlacedWhereTheVariablesSay) {
    EXPECT_EQ(StartupTask::EntryFileName(), QStringLiteral("marqueboard.desktop"));
    EXPECT_EQ(StartupTask::UserEntryPath(), UserEntry());
    EXPECT_EQ(StartupTask::SystemEntryPaths(), QStringList({SystemEntry(1), SystemEntry(2)}));
    // Relative folders do not count: the defaults are used.
    qputenv("XDG_CONFIG_HOME", "relative/config");
    qputenv("XDG_CONFIG_DIRS", "relative:also/relative");
    EXPECT_EQ(StartupTask::UserEntryPath(),
              QDir::homePath() + QStringLiteral("/.config/autostart/marqueboard.desktop"));
    EXPECT_EQ(StartupTask::SystemEntryPaths(), QStringList({QStringLiteral("/etc/xdg/autostart/marqueboard.desktop")}));
}

// One row of the state table. An entry without a value is not written at all, which is different
// from an empty file.
struct StateCase {
    const char* Name;
    std::optional<QByteArray> User;
    std::optional<QByteArray> System1;
    std::optional<QByteArray> System2;
    StartupTaskState Expected;
};

class StartupTaskStates : public StartupTaskTest, public ::testing::WithParamInterface<StateCase> {};

// All the files have to be in place before GetAsync, because that call works out the state.
TEST_P(StartupTaskStates, FollowTheEntries) {
    const StateCase& c = GetParam();
    if (c.User)
        WriteFile(UserEntry(), *c.User);
    if (c.System1)
        WriteFile(SystemEntry(1), *c.System1);
    if (c.System2)
        WriteFile(SystemEntry(2), *c.System2);
    const StartupTask task = Await(StartupTask::GetAsync(QStringLiteral("MarqueboardStartupId")));
    EXPECT_EQ(task.TaskId(), QStringLiteral("MarqueboardStartupId"));
    EXPECT_EQ(task.State(), c.Expected) << StateName(task.State());
}

// The rows fix the order of precedence: the user's entry decides if there is one, then the first
// system folder, then the second. The search ends at the first file found and merges nothing: a
// hidden entry in folder 1 with a plain one in folder 2 gives DisabledByPolicy. Hidden counts in
// the main group alone, with spaces around key and value ignored.
INSTANTIATE_TEST_SUITE_P(
    StartupTask, StartupTaskStates,
    ::testing::Values(
        StateCase{"NoEntry", {}, {}, {}, StartupTaskState::Disabled},
        StateCase{"UsersEntry", PlainEntry, {}, {}, StartupTaskState::Enabled},
        StateCase{"UsersEntryHidden", HiddenEntry, {}, {}, StartupTaskState::DisabledByUser},
        StateCase{"UsersEntryHiddenFalse", "[Desktop Entry]\nHidden=false\n", {}, {}, StartupTaskState::Enabled},
        StateCase{"HiddenWithSpacesAndComments",
                  "# turned off\n[Desktop Entry]\n  Hidden = true  \n",
                  {},
                  {},
                  StartupTaskState::DisabledByUser},
        StateCase{"HiddenOfAnotherGroupCountsNot",
                  "[Desktop Entry]\nName=x\n[Desktop Action Other]\nHidden=true\n",
                  {},
                  {},
                  StartupTaskState::Enabled},
        StateCase{"SystemEntry", {}, PlainEntry, {}, StartupTaskState::EnabledByPolicy},
        StateCase{"SystemEntryHidden", {}, HiddenEntry, {}, StartupTaskState::DisabledByPolicy},
        StateCase{"SystemEntryInTheSecondFolder", {}, {}, PlainEntry, StartupTaskState::EnabledByPolicy},
        StateCase{"TheFirstSystemFolderWins", {}, HiddenEntry, PlainEntry, StartupTaskState::DisabledByPolicy},
        StateCase{"TheUsersEntryWinsOverAHiddenSystemOne", PlainEntry, HiddenEntry, {}, StartupTaskState::Enabled},
        StateCase{
            "TheUsersHiddenEntryWinsOverASystemOne", HiddenEntry, PlainEntry, {}, StartupTaskState::DisabledByUser}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(StartupTaskTest, EnablingWritesTheUsersEntryAndDisablingRemovesIt) {
    StartupTask task = Await(StartupTask::GetAsync(QStringLiteral("MarqueboardStartupId")));
    ASSERT_EQ(task.State(), StartupTaskState::Disabled);
    // The request returns the resulting state and also stores it in the task, so both are checked
    // before the file is.
    EXPECT_EQ(Await(task.RequestEnableAsync()), StartupTaskState::Enabled);
    EXPECT_EQ(task.State(), StartupTaskState::Enabled);
    EXPECT_EQ(ReadFile(UserEntry()),
              StartupTask::EntryText(QCoreApplication::applicationFilePath(), QCoreApplication::applicationName()));
    // The entry is the folder's sole content, so the write has left no temporary file beside it.
    EXPECT_EQ(AutostartFiles(), QStringList({QStringLiteral("marqueboard.desktop")}));
    EXPECT_EQ(State(), StartupTaskState::Enabled);

    task.Disable();
    EXPECT_EQ(task.State(), StartupTaskState::Disabled);
    EXPECT_FALSE(QFileInfo::exists(UserEntry()));
    EXPECT_EQ(State(), StartupTaskState::Disabled);

    // With a system-wide entry as well, the state then follows that one.
    WriteFile(SystemEntry(2), PlainEntry);
    WriteFile(UserEntry(), PlainEntry);
    // The task is fetched again because the two entries were written behind the old object's back.
    task = Await(StartupTask::GetAsync(QStringLiteral("MarqueboardStartupId")));
    task.Disable();
    // Disabling deletes the user's entry and writes no hidden one in its place. The system-wide
    // entry then decides, so the state is EnabledByPolicy and not Disabled.
    EXPECT_EQ(task.State(), StartupTaskState::EnabledByPolicy);
    EXPECT_TRUE(QFileInfo::exists(SystemEntry(2)));
}

// In these three states neither enabling nor disabling may do anything: the calls return normally,
// the state stays and the file keeps its exact bytes.
TEST_F(StartupTaskTest, StatesTheUserOrThePolicyChoseAreLeftAsTheyAre) {
    struct Case {
        QString Path;
        QByteArray Text;
        StartupTaskState Expected;
    };
    for (const Case& c : {Case{UserEntry(), HiddenEntry, StartupTaskState::DisabledByUser},
                          Case{SystemEntry(1), HiddenEntry, StartupTaskState::DisabledByPolicy},
                          Case{SystemEntry(1), PlainEntry, StartupTaskState::EnabledByPolicy}}) {
        // Each row starts from empty folders. Otherwise the user's hidden entry of the first row
        // would win over the system entries of the next two.
        for (const QString& folder : {UserConfig(), SystemConfig(1)})
            QDir(folder).removeRecursively();
        WriteFile(c.Path, c.Text);
        StartupTask task = Await(StartupTask::GetAsync(QStringLiteral("MarqueboardStartupId")));
        EXPECT_EQ(Await(task.RequestEnableAsync()), c.Expected);
        task.Disable();
        EXPECT_EQ(task.State(), c.Expected);
        EXPECT_EQ(ReadFile(c.Path), c.Text);
        EXPECT_EQ(State(), c.Expected);
    }
}

TEST_F(StartupTaskTest, AnEntryThatCannotBeReadIsAFailure) {
    // A folder where the entry should be, and an entry far too large.
    ASSERT_TRUE(QDir().mkpath(UserEntry()));
    EXPECT_THROW(State(), Failure);
    // The user's entry is looked at first, so the folder in its place must go before the system
    // entry can be the cause of the failure.
    QDir(UserEntry()).removeRecursively();
    // One byte over the limit. The content is a single comment line, so its size and not its
    // syntax is what makes it fail.
    WriteFile(SystemEntry(1), QByteArray(StartupTask::MaxEntryBytes + 1, '#'));
    EXPECT_THROW(State(), Failure);
}

TEST_F(StartupTaskTest, AnEntryThatCannotBeWrittenIsAFailureAndLeavesNothing) {
    // The autostart folder cannot be made: a file lies in its place.
    WriteFile(UserConfig() + QStringLiteral("/autostart"), "not a folder");
    // Reading still works with a file in place of the folder: there is no entry below it, which
    // counts as Disabled. The failure comes with the attempt to write.
    StartupTask task = Await(StartupTask::GetAsync(QStringLiteral("MarqueboardStartupId")));
    EXPECT_THROW(Await(task.RequestEnableAsync()), Failure);
    EXPECT_EQ(task.State(), StartupTaskState::Disabled);
    EXPECT_EQ(ReadFile(UserConfig() + QStringLiteral("/autostart")), "not a folder");
    // With this file still there the writes below would fail at the folder and never reach the
    // stage under test.
    QFile::remove(UserConfig() + QStringLiteral("/autostart"));

    // Every stage of the write failing in turn leaves no entry, whole or half.
    for (const AtomicWriteStage stage :
         {AtomicWriteStage::Open, AtomicWriteStage::Write, AtomicWriteStage::Sync, AtomicWriteStage::Rename}) {
        // The hook answers true at the stage that is to fail. It captures the stage by value,
        // since it stays installed after the loop variable of this round is gone.
        SetAtomicWriteFaultForTesting([stage](AtomicWriteStage at, const QString&) { return at == stage; });
        task = Await(StartupTask::GetAsync(QStringLiteral("MarqueboardStartupId")));
        EXPECT_THROW(Await(task.RequestEnableAsync()), Failure) << static_cast<int>(stage);
        EXPECT_EQ(task.State(), StartupTaskState::Disabled);
        // The list includes hidden files, so this also rules out a partly written temporary file.
        EXPECT_EQ(AutostartFiles(), QStringList()) << static_cast<int>(stage);
        EXPECT_EQ(State(), StartupTaskState::Disabled);
    }
}

struct ExecCase {
    const char* Name;
    QString Program;
    QString ExecLine;
};

// Needs no configuration folders, because EntryText gets the program and name as arguments and
// returns the text.
class StartupTaskExec : public ::testing::TestWithParam<ExecCase> {};

TEST_P(StartupTaskExec, QuotesTheProgramAsDesktopEntriesNeed) {
    const QString text =
        QString::fromUtf8(StartupTask::EntryText(GetParam().Program, QStringLiteral("Tavrel Marqueboard")));
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\nType=Application\nName=Tavrel Marqueboard\n")))
        << text.toStdString();
    // The line breaks on both sides make this match a whole line, so anything extra before or
    // after the expected text fails.
    EXPECT_TRUE(text.contains(u'\n' + GetParam().ExecLine + u'\n')) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Hidden")));
}

// In the row of reserved characters a double quote gets one backslash from the quoting, and the
// string escape doubles it, so two backslashes precede the quote in the file. A backslash becomes
// two and then four. A percent sign is doubled because a single one starts a field code in an Exec
// line.
INSTANTIATE_TEST_SUITE_P(
    StartupTask, StartupTaskExec,
    ::testing::Values(ExecCase{"Plain", QStringLiteral("/usr/bin/marqueboard"),
                               QStringLiteral("Exec=\"/usr/bin/marqueboard\"")},
                      ExecCase{"Space", QStringLiteral("/opt/my apps/marqueboard"),
                               QStringLiteral("Exec=\"/opt/my apps/marqueboard\"")},
                      // The quoting escapes come first, then the string value's own backslash escape.
                      ExecCase{"ReservedCharacters", QStringLiteral("/opt/a\"b`c$d\\e/marqueboard"),
                               QStringLiteral("Exec=\"/opt/a\\\\\"b\\\\`c\\\\$d\\\\\\\\e/marqueboard\"")},
                      ExecCase{"Percent", QStringLiteral("/opt/100%/marqueboard"),
                               QStringLiteral("Exec=\"/opt/100%%/marqueboard\"")}),
    [](const auto& info) { return std::string(info.param.Name); });

// The format is line based: unrefused, this path would put "Hidden=true/marqueboard" on a line of
// its own, where it reads as another key.
TEST(StartupTaskEntry, AProgramPathWithALineBreakIsRefused) {
    EXPECT_THROW(StartupTask::EntryText(QStringLiteral("/opt/a\nHidden=true/marqueboard"), QStringLiteral("x")),
                 Failure);
}

} // namespace
} // namespace mq::platform
