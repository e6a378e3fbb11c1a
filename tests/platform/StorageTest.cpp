/*
 * Checks the storage classes on real files: which names are accepted, that a write replaces a file
 * whole or not at all, how folders and files handle collisions and links, and where the
 * application's folders lie. Fixtures built on StorageFixture work in a "work" folder and clear
 * the write fault hook afterwards. State is mostly prepared and read back with plain Qt and POSIX
 * helpers, so an error in the tested classes cannot hide itself. Shared tables feed the
 * parameterized tests: unsafe names are reused against the folder methods, and the write stages
 * against copying. A refused call is expected to throw a Failure, usually naming the path.
 */
#include "platform/core/Failure.h"
#include "platform/storage/ApplicationData.h"
#include "platform/storage/AtomicWrite.h"
#include "platform/storage/SafeName.h"
#include "platform/storage/StorageItems.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Readable QString values in failure messages; internal, so no other test file can clash.
static void PrintTo(const QString& value, std::ostream* os) {
    *os << '"' << value.toStdString() << '"';
}
// Only the printed text is cut to 80 bytes, the comparison still sees everything. Without the cut,
// a mismatch in the multi-megabyte test would flood the log.
static void PrintTo(const QByteArray& value, std::ostream* os) {
    *os << '"' << (value.size() > 80 ? value.left(80) + "..." : value).toStdString() << '"';
}

namespace {

using namespace mq::platform;

// A failed ASSERT leaves only this helper: the test is marked as failed, but its body carries on.
// Opening follows links and empties an existing file.
void WriteRaw(const QString& path, const QByteArray& data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(data), data.size());
}

// The marker keeps a missing file apart from an empty one. The move test compares against it to
// show that the source is gone.
QByteArray ReadRaw(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

// Every entry, hidden ones and links included, so a stray temporary file shows.
QStringList Entries(const QString& folder) {
    // QDir::System brings in dangling links and pipes, which would otherwise be left out. Sorting
    // makes the result independent of the order the folder returns.
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// lstat looks at a link itself, not at its target. Zero means nothing is there, since the mode of
// an existing entry also carries its file type bits.
mode_t ModeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode;
}

// False for a missing path as well, because a mode of 0 is not a link.
bool IsSymLink(const QString& path) {
    return S_ISLNK(ModeOf(path));
}

// The message of the Failure f throws, or a marker when it throws none.
QString FailureText(const std::function<void()>& f) {
    // Only Failure is caught; another exception type escapes and fails the test. The marker
    // contains no path, so the usual check that the message names the path also fails when nothing
    // was thrown.
    try {
        f();
    } catch (const Failure& failure) {
        return failure.Message();
    }
    return QStringLiteral("<no failure>");
}

// The umask belongs to the whole process, so it has to be put back even when an ASSERT leaves the
// test early. umask returns the previous mask as it sets the new one, which is why one call does
// both.
class UmaskGuard {
public:
    explicit UmaskGuard(mode_t mask) : _old(::umask(mask)) {}
    ~UmaskGuard() { ::umask(_old); }

private:
    mode_t _old;
};

// Each test works in a folder of its own data folder; the fault hook is
// cleared whatever the test did.
class StorageFixture : public ::testing::Test {
protected:
    void SetUp() override {
        _root = mq::testing::DataDir() + QStringLiteral("/work");
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test runs without
        // its folder.
        ASSERT_TRUE(QDir().mkpath(_root));
    }
    // The hook outlives the test that set it, and one test's hook refers to its local variables.
    // Left in place, it would fail later writes or touch variables that no longer exist.
    void TearDown() override { SetAtomicWriteFaultForTesting({}); }

    QString Root() const { return _root; }
    // Creates missing parents too and accepts a folder that already exists. Returns the absolute
    // path even if creation failed, with the failure recorded.
    QString Make(const QString& relative) const {
        const QString path = _root + u'/' + relative;
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }

private:
    QString _root;
};

// ---- SafeName

struct SafeNameCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique in its table.
    const char* label;
    QString name;
    bool safe;
};

QString Repeat(const QString& unit, int count) {
    return unit.repeated(count);
}

const QString Emoji = QString::fromUtf8("\xF0\x9F\x93\x9D"); // one character, two UTF-16 units, four UTF-8 bytes

// The length limit is 255 bytes of UTF-8, not characters: 127 two-byte letters plus one make 255,
// 85 three-byte ones make 255, and 63 emoji plus one three-byte character make 252 + 3 = 255. One
// byte more is refused in each width. Unpaired surrogates have no valid UTF-8 form and are refused
// too. The table must stay below Emoji, since globals in one file are initialized in the order
// they are defined.
const SafeNameCase SafeNameCases[] = {
    {"PlainName", QStringLiteral("page-1.ink"), true},
    {"Spaces", QStringLiteral("My drawing 2.png"), true},
    {"NonAscii", QString::fromUtf8("Ünïcødé 文件.png"), true},
    {"SurrogatePair", Emoji + QStringLiteral(".txt"), true},
    {"LeadingDot", QStringLiteral(".hidden"), true},
    {"ThreeDots", QStringLiteral("..."), true},
    {"DotDotPrefix", QStringLiteral("..name"), true},
    {"Ascii255Bytes", Repeat(QStringLiteral("a"), 255), true},
    {"TwoByte255Bytes", Repeat(QString::fromUtf8("é"), 127) + QStringLiteral("a"), true},
    {"ThreeByte255Bytes", Repeat(QString::fromUtf8("文"), 85), true},
    {"FourByte255Bytes", Repeat(Emoji, 63) + QString::fromUtf8("文"), true},
    {"Empty", QString(), false},
    {"Dot", QStringLiteral("."), false},
    {"DotDot", QStringLiteral(".."), false},
    {"Slash", QStringLiteral("a/b"), false},
    {"OnlySlash", QStringLiteral("/"), false},
    {"ParentPath", QStringLiteral("../escape"), false},
    {"Backslash", QStringLiteral("a\\b"), false},
    {"ParentBackslash", QStringLiteral("..\\escape"), false},
    {"Nul", QString(QChar(0)), false},
    {"NulInside", QStringLiteral("a") + QChar(0) + QStringLiteral("b"), false},
    {"Control01", QStringLiteral("\x01"), false},
    {"Tab", QStringLiteral("a\tb"), false},
    {"Newline", QStringLiteral("name\n"), false},
    {"Control1F", QStringLiteral("a\x1f"), false},
    {"Delete7F", QStringLiteral("a\x7f"), false},
    {"Ascii256Bytes", Repeat(QStringLiteral("a"), 256), false},
    {"TwoByte256Bytes", Repeat(QString::fromUtf8("é"), 128), false},
    {"ThreeByte256Bytes", Repeat(QString::fromUtf8("文"), 85) + QStringLiteral("a"), false},
    {"FourByte256Bytes", Repeat(Emoji, 64), false},
    {"LoneHighSurrogate", QStringLiteral("a") + QChar(0xD83D), false},
    {"LoneHighSurrogateInside", QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b"), false},
    {"LoneLowSurrogate", QString(QChar(0xDCDD)) + QStringLiteral("a"), false},
    {"SwappedSurrogates", QString(QChar(0xDCDD)) + QChar(0xD83D), false},
};

class SafeNameTable : public ::testing::TestWithParam<SafeNameCase> {};

TEST_P(SafeNameTable, AcceptsOnlyOnePathComponent) {
    const SafeNameCase& c = GetParam();
    // Printing the byte count tells at once whether a failing case sits at the length limit.
    EXPECT_EQ(SafeName(c.name), c.safe) << "bytes: " << c.name.toUtf8().size();
}

INSTANTIATE_TEST_SUITE_P(Cases, SafeNameTable, ::testing::ValuesIn(SafeNameCases),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- AtomicWrite

class AtomicWriteTest : public StorageFixture {};

TEST_F(AtomicWriteTest, CreatesAndReplacesWholeFileLeavingNothingElse) {
    const QString path = Root() + QStringLiteral("/page.ink");
    // 3145745 bytes, deliberately not a round size, so a last partial block is written as well.
    // Random content makes a lost, repeated or misplaced block visible.
    QByteArray large(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char(QRandomGenerator::global()->generate());

    AtomicWrite(path, large);
    EXPECT_EQ(ReadRaw(path), large);
    // A shorter content must not keep the old tail.
    AtomicWrite(path, "short");
    EXPECT_EQ(ReadRaw(path), "short");
    // Writing nothing has to leave an empty file, not remove it; for a missing file ReadRaw would
    // return its marker.
    AtomicWrite(path, {});
    EXPECT_EQ(ReadRaw(path), "");
    // The only entry is the target, so none of the three writes left a temporary file.
    EXPECT_EQ(Entries(Root()), QStringList{QStringLiteral("page.ink")});
}

TEST_F(AtomicWriteTest, AsksTheHookBeforeEveryStageInOrder) {
    const QString path = Root() + QStringLiteral("/page.ink");
    std::vector<AtomicWriteStage> stages;
    QStringList paths;
    // Returning false lets each stage go ahead. The lambda holds references to the two local
    // lists, which is fine only because TearDown clears the hook before another test writes.
    SetAtomicWriteFaultForTesting([&](AtomicWriteStage stage, const QString& p) {
        stages.push_back(stage);
        paths.append(p);
        return false;
    });
    AtomicWrite(path, "content");
    const std::vector<AtomicWriteStage> expected{AtomicWriteStage::Open, AtomicWriteStage::Write,
                                                 AtomicWriteStage::Sync, AtomicWriteStage::Rename};
    EXPECT_EQ(stages, expected);
    // The hook is told the target's path at all four stages, not the name of the temporary file.
    EXPECT_EQ(paths, QStringList(4, path));
    EXPECT_EQ(ReadRaw(path), "content");
}

// Shared by the write and the copy fault tests. The text becomes part of the test name.
const std::pair<AtomicWriteStage, const char*> Stages[] = {
    {AtomicWriteStage::Open, "Open"},
    {AtomicWriteStage::Write, "Write"},
    {AtomicWriteStage::Sync, "Sync"},
    {AtomicWriteStage::Rename, "Rename"},
};

// The stage that fails, and whether there was a file before.
class AtomicWriteFault
    : public StorageFixture,
      public ::testing::WithParamInterface<std::tuple<std::pair<AtomicWriteStage, const char*>, bool>> {};

TEST_P(AtomicWriteFault, LeavesOldFileWholeAndNoTemporaryFile) {
    const auto [stage, label] = std::get<0>(GetParam());
    const bool existed = std::get<1>(GetParam());
    const QString path = Root() + QStringLiteral("/page.ink");
    if (existed)
        WriteRaw(path, "old content that must survive");
    // The stage is copied under a new capture because C++17 does not allow a structured binding to
    // be captured directly. Returning true makes exactly that stage fail.
    SetAtomicWriteFaultForTesting([stage = stage](AtomicWriteStage s, const QString&) { return s == stage; });

    const QString message = FailureText([&] { AtomicWrite(path, "new content"); });

    EXPECT_TRUE(message.contains(path)) << message.toStdString();
    // A failure forced by the hook is reported like a real input/output error, with the system's
    // text for EIO.
    EXPECT_TRUE(message.contains(qt_error_string(EIO))) << message.toStdString();
    if (existed) {
        EXPECT_EQ(ReadRaw(path), "old content that must survive");
        EXPECT_EQ(Entries(Root()), QStringList{QStringLiteral("page.ink")});
    } else {
        // With no earlier file the folder has to be empty: neither a partial target nor a
        // temporary file may remain.
        EXPECT_EQ(Entries(Root()), QStringList{});
    }
}

// Four stages, each with and without an old file, give eight tests with names such as
// Sync_OverOldFile.
INSTANTIATE_TEST_SUITE_P(Stages, AtomicWriteFault, ::testing::Combine(::testing::ValuesIn(Stages), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).second) +
                                    (std::get<1>(info.param) ? "_OverOldFile" : "_NewFile");
                         });

TEST_F(AtomicWriteTest, RealSystemRefusalsThrowAndLeaveNoTemporaryFile) {
    // A folder where the file should be: the rename itself is refused.
    const QString folderInTheWay = Make(QStringLiteral("page.ink"));
    WriteRaw(folderInTheWay + QStringLiteral("/inside"), "kept");
    // A file cannot be renamed onto a folder. By then the temporary file has been written, so it
    // has to be cleaned up after a real refusal, not only after one from the hook.
    const QString message = FailureText([&] { AtomicWrite(folderInTheWay, "new"); });
    EXPECT_TRUE(message.contains(folderInTheWay)) << message.toStdString();
    EXPECT_EQ(ReadRaw(folderInTheWay + QStringLiteral("/inside")), "kept");
    EXPECT_EQ(Entries(Root()), QStringList{QStringLiteral("page.ink")});

    // The parent folder is missing. The write must report that and not create the folder on its
    // own.
    const QString inMissingFolder = Root() + QStringLiteral("/missing/page.ink");
    const QString missing = FailureText([&] { AtomicWrite(inMissingFolder, "new"); });
    EXPECT_TRUE(missing.contains(inMissingFolder)) << missing.toStdString();
    EXPECT_TRUE(missing.contains(qt_error_string(ENOENT))) << missing.toStdString();
}

TEST_F(AtomicWriteTest, NewFilesFollowUmaskAndExistingFilesKeepTheirPermissions) {
    // Pins the mask so the expected mode does not depend on who runs the tests: 0666 without the
    // bits of 022 is 0644.
    const UmaskGuard umask(022);
    const QString fresh = Root() + QStringLiteral("/fresh");
    AtomicWrite(fresh, "a");
    // 07777 drops the file type bits and keeps the permissions together with the setuid, setgid
    // and sticky bits.
    EXPECT_EQ(ModeOf(fresh) & 07777, 0644u);

    const QString existing = Root() + QStringLiteral("/existing");
    // The rename puts a new file in place of the old one, so the old mode has to be carried over.
    // 0600 is stricter than the mask would give, 0755 has execute bits a new file would lack. All
    // three let the owner write, which WriteRaw needs in the next round.
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0755)}) {
        WriteRaw(existing, "old");
        ASSERT_EQ(::chmod(QFile::encodeName(existing).constData(), mode), 0);
        AtomicWrite(existing, "new");
        EXPECT_EQ(ModeOf(existing) & 07777, mode);
        EXPECT_EQ(ReadRaw(existing), "new");
    }
}

TEST_F(AtomicWriteTest, ReplacesALinkWithoutWritingWhereItPoints) {
    const QString outside = Make(QStringLiteral("outside")) + QStringLiteral("/target");
    WriteRaw(outside, "outside content");
    const QString link = Make(QStringLiteral("folder")) + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(outside, link));

    // Replacing acts on the entry in the folder, so the link itself gives way to a regular file
    // and its target stays untouched.
    AtomicWrite(link, "new");

    EXPECT_EQ(ReadRaw(outside), "outside content");
    EXPECT_FALSE(IsSymLink(link));
    EXPECT_EQ(ReadRaw(link), "new");
}

TEST_F(AtomicWriteTest, WritesNamesOfTheFullLength) {
    // The temporary name is longer than the target's and must still fit.
    for (const QString& name : {QStringLiteral("a").repeated(255), QString::fromUtf8("文").repeated(85),
                                QString::fromUtf8("é").repeated(127) + QStringLiteral("a")}) {
        ASSERT_TRUE(SafeName(name));
        const QString path = Root() + u'/' + name;
        AtomicWrite(path, "x");
        // The first write creates the file and the second replaces it, so both paths have to cope
        // with a 255-byte name.
        AtomicWrite(path, "long name");
        EXPECT_EQ(ReadRaw(path), "long name");
        EXPECT_EQ(Entries(Root()), QStringList{name});
        // Removed so that the next round's listing again holds a single name.
        QFile::remove(path);
    }
}

// ---- StorageFolder

class StorageFolderTest : public StorageFixture {};

// Reuses the SafeName cases, so the folder methods are tested with the same names as the plain
// check.
class StorageFolderUnsafeName : public StorageFixture, public ::testing::WithParamInterface<SafeNameCase> {};

// Every way a name reaches a path, so none can be used to step out of the folder.
TEST_P(StorageFolderUnsafeName, EveryMethodRefusesAndTouchesNothing) {
    const QString name = GetParam().name;
    const QString innerPath = Make(QStringLiteral("inner"));
    WriteRaw(Root() + QStringLiteral("/sentinel"), "parent content");
    // The source really exists, so CopyTo and MoveTo have nothing to complain about except the
    // name.
    WriteRaw(innerPath + QStringLiteral("/source.txt"), "source");
    const StorageFolder inner(innerPath);
    const StorageFile source(innerPath + QStringLiteral("/source.txt"));
    const QStringList rootBefore = Entries(Root());
    const QStringList innerBefore = Entries(innerPath);

    // Lookups are listed next to the changing calls: for an unusable name, TryGetFile,
    // TryGetFolder and ContainsItem also have to throw instead of answering that nothing is there.
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"CreateFolder OpenIfExists", [&] { inner.CreateFolder(name, CreationCollisionOption::OpenIfExists); }},
        {"CreateFolder ReplaceExisting", [&] { inner.CreateFolder(name, CreationCollisionOption::ReplaceExisting); }},
        {"CreateFolder FailIfExists", [&] { inner.CreateFolder(name, CreationCollisionOption::FailIfExists); }},
        {"CreateFile OpenIfExists", [&] { inner.CreateFile(name, CreationCollisionOption::OpenIfExists); }},
        {"CreateFile ReplaceExisting", [&] { inner.CreateFile(name, CreationCollisionOption::ReplaceExisting); }},
        {"CreateFile FailIfExists", [&] { inner.CreateFile(name, CreationCollisionOption::FailIfExists); }},
        {"TryGetFolder", [&] { inner.TryGetFolder(name); }},
        {"TryGetFile", [&] { inner.TryGetFile(name); }},
        {"ContainsItem", [&] { inner.ContainsItem(name); }},
        {"CopyTo ReplaceExisting", [&] { source.CopyTo(inner, name, NameCollisionOption::ReplaceExisting); }},
        {"CopyTo FailIfExists", [&] { source.CopyTo(inner, name, NameCollisionOption::FailIfExists); }},
        {"MoveTo ReplaceExisting", [&] { source.MoveTo(inner, name, NameCollisionOption::ReplaceExisting); }},
        {"MoveTo FailIfExists", [&] { source.MoveTo(inner, name, NameCollisionOption::FailIfExists); }},
    };
    for (const auto& [label, call] : calls) {
        SCOPED_TRACE(label);
        const QString message = FailureText(call);
        // This wording tells a refused name from a system error. A name such as "a/b" would also
        // fail on disk because the folder a is missing, and that must not count as a refusal.
        EXPECT_TRUE(message.contains(QStringLiteral("not a valid"))) << message.toStdString();
        // Compared after every call, so SCOPED_TRACE can point at the one that left something
        // behind. The parent folder is included because ".." or "../escape" would land there.
        EXPECT_EQ(Entries(Root()), rootBefore);
        EXPECT_EQ(Entries(innerPath), innerBefore);
    }
    EXPECT_EQ(ReadRaw(Root() + QStringLiteral("/sentinel")), "parent content");
    EXPECT_EQ(ReadRaw(innerPath + QStringLiteral("/source.txt")), "source");
}

// Filters the shared table, so an unsafe name added there is tested against every folder method
// without further work.
std::vector<SafeNameCase> UnsafeNames() {
    std::vector<SafeNameCase> cases;
    for (const SafeNameCase& c : SafeNameCases)
        if (!c.safe)
            cases.push_back(c);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Names, StorageFolderUnsafeName, ::testing::ValuesIn(UnsafeNames()),
                         [](const auto& info) { return std::string(info.param.label); });

// What occupies the path before the tested call. Prepare sets it up, and ExpectUnchanged confirms
// it after a call that had to fail.
enum class Before { Nothing, File, Folder };

// What is at the name before the call: a file holding "old", or a folder holding "keep.txt".
void Prepare(const QString& path, Before before) {
    if (before == Before::File)
        WriteRaw(path, "old");
    if (before == Before::Folder) {
        ASSERT_TRUE(QDir().mkpath(path));
        WriteRaw(path + QStringLiteral("/keep.txt"), "kept");
    }
}

// For a refused call. It checks content as well as presence, because an item that was deleted and
// created anew would still exist.
void ExpectUnchanged(const QString& path, Before before) {
    switch (before) {
    case Before::Nothing:
        EXPECT_EQ(ModeOf(path), 0u);
        break;
    case Before::File:
        EXPECT_TRUE(S_ISREG(ModeOf(path)));
        EXPECT_EQ(ReadRaw(path), "old");
        break;
    case Before::Folder:
        // The file inside shows that the folder was neither emptied nor replaced.
        EXPECT_EQ(ReadRaw(path + QStringLiteral("/keep.txt")), "kept");
        break;
    }
}

struct CreateCase {
    const char* label;
    CreationCollisionOption option;
    Before before;
    // When set, the call must throw a Failure naming the path, and whatever was there has to stay
    // as it was.
    bool fails;
    bool keepsOld; // when it succeeds
};

// Only a folder counts as existing for OpenIfExists, so a file of that name is an error.
// ReplaceExisting puts an empty folder in place of either a file or a folder with content.
const CreateCase CreateFolderCases[] = {
    {"OpenIfExists_Nothing", CreationCollisionOption::OpenIfExists, Before::Nothing, false, false},
    {"OpenIfExists_Folder", CreationCollisionOption::OpenIfExists, Before::Folder, false, true},
    {"OpenIfExists_File", CreationCollisionOption::OpenIfExists, Before::File, true, false},
    {"ReplaceExisting_Nothing", CreationCollisionOption::ReplaceExisting, Before::Nothing, false, false},
    {"ReplaceExisting_Folder", CreationCollisionOption::ReplaceExisting, Before::Folder, false, false},
    {"ReplaceExisting_File", CreationCollisionOption::ReplaceExisting, Before::File, false, false},
    {"FailIfExists_Nothing", CreationCollisionOption::FailIfExists, Before::Nothing, false, false},
    {"FailIfExists_Folder", CreationCollisionOption::FailIfExists, Before::Folder, true, false},
    {"FailIfExists_File", CreationCollisionOption::FailIfExists, Before::File, true, false},
};

class StorageFolderCreateFolder : public StorageFixture, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(StorageFolderCreateFolder, FollowsCollisionOption) {
    const CreateCase& c = GetParam();
    const StorageFolder root(Root());
    const QString path = Root() + QStringLiteral("/item");
    Prepare(path, c.before);

    // Filled inside the lambda and left empty when the call throws, so the ASSERT further down
    // also reports an unexpected failure with its message.
    std::optional<StorageFolder> created;
    const QString message = FailureText([&] { created = root.CreateFolder(QStringLiteral("item"), c.option); });

    if (c.fails) {
        EXPECT_TRUE(message.contains(path)) << message.toStdString();
        ExpectUnchanged(path, c.before);
        return;
    }
    ASSERT_TRUE(created) << message.toStdString();
    EXPECT_EQ(created->Path(), path);
    EXPECT_TRUE(created->Exists());
    // An opened folder still holds keep.txt, while a new or replaced one is empty.
    EXPECT_EQ(Entries(path), c.keepsOld ? QStringList{QStringLiteral("keep.txt")} : QStringList{});
}

INSTANTIATE_TEST_SUITE_P(Cases, StorageFolderCreateFolder, ::testing::ValuesIn(CreateFolderCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Differs from the folder table in one way: ReplaceExisting does not let a file take the place of
// a folder, so a folder's content is never lost to a file of the same name.
const CreateCase CreateFileCases[] = {
    {"OpenIfExists_Nothing", CreationCollisionOption::OpenIfExists, Before::Nothing, false, false},
    {"OpenIfExists_File", CreationCollisionOption::OpenIfExists, Before::File, false, true},
    {"OpenIfExists_Folder", CreationCollisionOption::OpenIfExists, Before::Folder, true, false},
    {"ReplaceExisting_Nothing", CreationCollisionOption::ReplaceExisting, Before::Nothing, false, false},
    {"ReplaceExisting_File", CreationCollisionOption::ReplaceExisting, Before::File, false, false},
    {"ReplaceExisting_Folder", CreationCollisionOption::ReplaceExisting, Before::Folder, true, false},
    {"FailIfExists_Nothing", CreationCollisionOption::FailIfExists, Before::Nothing, false, false},
    {"FailIfExists_File", CreationCollisionOption::FailIfExists, Before::File, true, false},
    {"FailIfExists_Folder", CreationCollisionOption::FailIfExists, Before::Folder, true, false},
};

class StorageFolderCreateFile : public StorageFixture, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(StorageFolderCreateFile, FollowsCollisionOption) {
    const CreateCase& c = GetParam();
    const StorageFolder root(Root());
    const QString path = Root() + QStringLiteral("/item");
    Prepare(path, c.before);

    std::optional<StorageFile> created;
    const QString message = FailureText([&] { created = root.CreateFile(QStringLiteral("item"), c.option); });

    if (c.fails) {
        EXPECT_TRUE(message.contains(path)) << message.toStdString();
        ExpectUnchanged(path, c.before);
        return;
    }
    ASSERT_TRUE(created) << message.toStdString();
    EXPECT_EQ(created->Path(), path);
    EXPECT_TRUE(S_ISREG(ModeOf(path)));
    // Opening keeps "old"; a created or replaced file starts out empty.
    EXPECT_EQ(ReadRaw(path), c.keepsOld ? QByteArray("old") : QByteArray());
    EXPECT_EQ(Entries(Root()), QStringList{QStringLiteral("item")});
}

INSTANTIATE_TEST_SUITE_P(Cases, StorageFolderCreateFile, ::testing::ValuesIn(CreateFileCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(StorageFolderTest, LooksUpOnlyRegularItemsButCountsAnyNameAsTaken) {
    const QString outside = Make(QStringLiteral("outside"));
    WriteRaw(outside + QStringLiteral("/file"), "outside");
    const QString folderPath = Make(QStringLiteral("folder"));
    WriteRaw(folderPath + QStringLiteral("/file"), "inside");
    Make(QStringLiteral("folder/sub"));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/file"), folderPath + QStringLiteral("/fileLink")));
    ASSERT_TRUE(QFile::link(outside, folderPath + QStringLiteral("/folderLink")));
    // The link's target never existed, so a check that follows links would call this name free.
    ASSERT_TRUE(QFile::link(folderPath + QStringLiteral("/gone"), folderPath + QStringLiteral("/danglingLink")));
    const StorageFolder folder(folderPath);

    // The first two flags say whether TryGetFile and TryGetFolder find the name, the last what
    // ContainsItem answers. Links are neither file nor folder here, yet they occupy the name.
    struct Lookup {
        const char* name;
        bool file;
        bool folder;
        bool taken;
    };
    const Lookup lookups[] = {
        {"file", true, false, true},        {"sub", false, true, true},           {"fileLink", false, false, true},
        {"folderLink", false, false, true}, {"danglingLink", false, false, true}, {"missing", false, false, false},
    };
    for (const Lookup& l : lookups) {
        SCOPED_TRACE(l.name);
        const QString name = QString::fromUtf8(l.name);
        const std::optional<StorageFile> file = folder.TryGetFile(name);
        const std::optional<StorageFolder> sub = folder.TryGetFolder(name);
        EXPECT_EQ(file.has_value(), l.file);
        EXPECT_EQ(sub.has_value(), l.folder);
        EXPECT_EQ(folder.ContainsItem(name), l.taken);
        // With nothing found, both sides become an empty string, so one comparison covers the
        // found and the missing case.
        EXPECT_EQ(file ? file->Path() : QString(), l.file ? folderPath + u'/' + name : QString());
        EXPECT_EQ(sub ? sub->Path() : QString(), l.folder ? folderPath + u'/' + name : QString());
    }
}

TEST_F(StorageFolderTest, ListsRegularItemsInByteOrder) {
    const QString path = Make(QStringLiteral("list"));
    for (const char* name : {"b", "B", "a10", "a2", ".hidden", "\xC3\xA9", "Z", "_"})
        WriteRaw(path + u'/' + QString::fromUtf8(name), name);
    for (const char* name : {"sub2", "Sub1", "sub10", ".dir"})
        Make(QStringLiteral("list/") + QString::fromUtf8(name));
    // None of these may be listed: links, a pipe, and names a path cannot carry safely.
    ASSERT_TRUE(QFile::link(path + QStringLiteral("/b"), path + QStringLiteral("/linkToFile")));
    ASSERT_TRUE(QFile::link(path + QStringLiteral("/sub2"), path + QStringLiteral("/linkToFolder")));
    // A pipe is neither a regular file nor a folder, so both lists have to leave it out.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path + QStringLiteral("/pipe")).constData(), 0600), 0);
    // Qt cannot name this one to remove it with the test's folder.
    const struct RemoveOnExit {
        // Built before the file is created, so the name is unlinked even if an ASSERT leaves the
        // test early.
        QByteArray path;
        ~RemoveOnExit() { ::unlink(path.constData()); }
    } undecodable{QFile::encodeName(path) + "/\xFF\xFE"};
    // Created through open with raw bytes because FF FE is not valid UTF-8 and would not survive a
    // trip through QString. O_EXCL makes sure each name is new.
    for (const QByteArray& raw : {QByteArray("bad\x01name"), QByteArray("\xFF\xFE"), QByteArray("tab\tname")}) {
        const int fd = ::open((QFile::encodeName(path) + '/' + raw).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    // The folder counterpart of the control characters above, for GetFolders.
    ASSERT_EQ(::mkdir((QFile::encodeName(path) + "/dir\x02").constData(), 0700), 0);
    const StorageFolder folder(path);

    QStringList files;
    for (const StorageFile& file : folder.GetFiles()) {
        EXPECT_EQ(file.Path(), path + u'/' + file.Name());
        files.append(file.Name());
    }
    QStringList folders;
    for (const StorageFolder& sub : folder.GetFolders()) {
        EXPECT_EQ(sub.Path(), path + u'/' + sub.Name());
        folders.append(sub.Name());
    }

    // Order by byte value, not by language or number: "." is 2E, "B" 42, "Z" 5A, "_" 5F, "a" 61,
    // and the accented letter begins with C3. "a10" comes before "a2" because "1" is below "2".
    // The same rule puts "Sub1" ahead of "sub10" and "sub10" ahead of "sub2".
    const QStringList expectedFiles{QStringLiteral(".hidden"), QStringLiteral("B"),          QStringLiteral("Z"),
                                    QStringLiteral("_"),       QStringLiteral("a10"),        QStringLiteral("a2"),
                                    QStringLiteral("b"),       QString::fromUtf8("\xC3\xA9")};
    EXPECT_EQ(files, expectedFiles);
    EXPECT_EQ(folders, (QStringList{QStringLiteral(".dir"), QStringLiteral("Sub1"), QStringLiteral("sub10"),
                                    QStringLiteral("sub2")}));
}

TEST_F(StorageFolderTest, ListingAMissingFolderFails) {
    const QString path = Root() + QStringLiteral("/missing");
    // A missing folder must not look like an empty one, so both listings have to throw.
    EXPECT_TRUE(FailureText([&] { StorageFolder(path).GetFiles(); }).contains(path));
    EXPECT_TRUE(FailureText([&] { StorageFolder(path).GetFolders(); }).contains(path));
}

TEST_F(StorageFolderTest, DeleteRemovesEverythingButNeverFollowsLinks) {
    const QString outside = Make(QStringLiteral("outside"));
    WriteRaw(outside + QStringLiteral("/precious"), "keep me");
    const QString doomed = Make(QStringLiteral("doomed/a/b/c"));
    WriteRaw(doomed + QStringLiteral("/deep"), "x");
    WriteRaw(Root() + QStringLiteral("/doomed/.hidden"), "x");
    // One link to a folder and one to a file, at different depths. Deleting has to remove the
    // links themselves; walking into the first would destroy the content outside.
    ASSERT_TRUE(QFile::link(outside, Root() + QStringLiteral("/doomed/a/linkToOutside")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/precious"), Root() + QStringLiteral("/doomed/linkToFile")));

    StorageFolder(Root() + QStringLiteral("/doomed")).Delete();

    // The listing includes hidden entries and links, so this also shows that .hidden and the deep
    // tree are gone.
    EXPECT_EQ(Entries(Root()), QStringList{QStringLiteral("outside")});
    EXPECT_EQ(ReadRaw(outside + QStringLiteral("/precious")), "keep me");
}

TEST_F(StorageFolderTest, DeleteRefusesALinkAMissingFolderAndAnEmptyFolder) {
    const QString outside = Make(QStringLiteral("outside"));
    WriteRaw(outside + QStringLiteral("/precious"), "keep me");
    const QString link = Root() + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(outside, link));

    EXPECT_TRUE(FailureText([&] { StorageFolder(link).Delete(); }).contains(link));
    EXPECT_EQ(ReadRaw(outside + QStringLiteral("/precious")), "keep me");
    // The refusal covers the link as well: neither it nor its target is removed.
    EXPECT_TRUE(IsSymLink(link));

    const QString missing = Root() + QStringLiteral("/missing");
    EXPECT_TRUE(FailureText([&] { StorageFolder(missing).Delete(); }).contains(missing));

    // An empty folder must not stand for the current folder.
    const QString current = QDir::currentPath();
    // If an empty path were taken as the current folder, the calls below would hit this test's own
    // files, where the loss shows, and not the folder the tests were started from.
    ASSERT_TRUE(QDir::setCurrent(Root()));
    EXPECT_THROW(StorageFolder().Delete(), Failure);
    EXPECT_THROW(StorageFolder().CreateFile(QStringLiteral("x"), CreationCollisionOption::OpenIfExists), Failure);
    EXPECT_THROW(StorageFolder().GetFiles(), Failure);
    // The current folder is shared by the whole process. Only EXPECT checks stand between the
    // change and this line, so it is reached even when one of them fails.
    QDir::setCurrent(current);
    EXPECT_EQ(ReadRaw(outside + QStringLiteral("/precious")), "keep me");
    EXPECT_TRUE(IsSymLink(link));
}

TEST_F(StorageFolderTest, DeleteFailsWhenSomethingCannotBeRemoved) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    const QString locked = Make(QStringLiteral("doomed/locked"));
    WriteRaw(locked + QStringLiteral("/stuck"), "x");
    // Without write permission on a folder nothing inside it can be removed, though it can still
    // be read and entered.
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0500), 0);

    const QString doomed = Root() + QStringLiteral("/doomed");
    // Permission is given back right after the call, before any check, so the test folder can be
    // cleaned up and "stuck" can be read.
    const QString message = FailureText([&] { StorageFolder(doomed).Delete(); });
    ::chmod(QFile::encodeName(locked).constData(), 0700);

    // The path of an entry below doomed also contains this text, so the message may name either
    // the folder or the item that got stuck.
    EXPECT_TRUE(message.contains(doomed)) << message.toStdString();
    EXPECT_EQ(ReadRaw(locked + QStringLiteral("/stuck")), "x");
}

// ---- StorageFile

class StorageFileTest : public StorageFixture {};

struct FileTypeCase {
    const char* name;
    const char* type;
};

// The type includes its dot and keeps its case. A name that ends in a dot has no type, while
// ".bashrc" is all type because its only dot comes first.
TEST_F(StorageFileTest, FileTypeIsTheTextFromTheLastDot) {
    const FileTypeCase cases[] = {
        {"clip.mp4", ".mp4"}, {"archive.tar.gz", ".gz"}, {"README", ""},  {".bashrc", ".bashrc"},
        {"name.", ""},        {"photo.JPEG", ".JPEG"},   {"a.b.c", ".c"}, {"\xC3\xA9t\xC3\xA9.png", ".png"},
        {"dir.d", ".d"},      {"no_extension_here", ""},
    };
    for (const FileTypeCase& c : cases) {
        // The dot in the folder's name must not count, or README would get a type starting at
        // ".folder". None of these files exists; the answer comes from the path alone.
        const StorageFile file(Root() + QStringLiteral("/some.folder/") + QString::fromUtf8(c.name));
        EXPECT_EQ(file.FileType(), QString::fromUtf8(c.type)) << c.name;
        EXPECT_EQ(file.Name(), QString::fromUtf8(c.name));
    }
}

TEST_F(StorageFileTest, PathsAreCleanedSoEqualFilesCompareEqual) {
    // Cleaning works on the text: the folder "a" need not exist for "a/.." to drop out, and
    // doubled or trailing slashes and "." vanish as well.
    EXPECT_EQ(StorageFile(Root() + QStringLiteral("/a/../b//c.txt")), StorageFile(Root() + QStringLiteral("/b/c.txt")));
    EXPECT_EQ(StorageFolder(Root() + QStringLiteral("/x/./y/")), StorageFolder(Root() + QStringLiteral("/x/y")));
    // An item built without a path has to stay recognizable as empty and not turn into "." through
    // cleaning.
    EXPECT_TRUE(StorageFile().IsEmpty());
    EXPECT_TRUE(StorageFolder().IsEmpty());
}

// The cap is inclusive: 10 bytes with a cap of 10 fit, 11 do not. A cap of 0 still allows an empty
// file.
struct ReadCase {
    qsizetype size;
    qint64 cap;
    bool fits;
};

TEST_F(StorageFileTest, ReadAllReturnsEverythingUpToTheCapAndFailsBeyondIt) {
    // The pairs sit right at the cap and one byte beyond it, also around 64 KiB and at 200000
    // bytes, where a reader working in blocks could miscount.
    const ReadCase cases[] = {
        {0, 0, true},         {1, 0, false},         {10, 10, true},         {11, 10, false},         {10, 1000, true},
        {65536, 65536, true}, {65537, 65536, false}, {200000, 200000, true}, {200000, 199999, false},
    };
    const QString path = Root() + QStringLiteral("/data.bin");
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size << " bytes, cap " << c.cap);
        QByteArray data(c.size, Qt::Uninitialized);
        // Gives 3, 10, 17 and so on, wrapping at 256. Neighbouring bytes differ, so shifted or
        // overwritten data is noticed.
        for (qsizetype i = 0; i < data.size(); ++i)
            data[i] = char(i * 7 + 3);
        WriteRaw(path, data);
        const StorageFile file(path);
        EXPECT_EQ(file.Size(), c.size);
        if (c.fits) {
            EXPECT_EQ(file.ReadAll(c.cap), data);
        } else {
            const QString message = FailureText([&] { file.ReadAll(c.cap); });
            EXPECT_TRUE(message.contains(path)) << message.toStdString();
            // Sets the cap apart from other read errors, which would name the path too.
            EXPECT_TRUE(message.contains(QStringLiteral("larger than"))) << message.toStdString();
        }
    }
}

TEST_F(StorageFileTest, ReadAllCapsWhatArrivesNotWhatTheSizeClaims) {
    // The system reports a size of 0 for this file, yet it holds more.
    const StorageFile claimsEmpty(QStringLiteral("/proc/self/status"));
    if (!claimsEmpty.Exists() || claimsEmpty.Size() != 0)
        GTEST_SKIP() << "no /proc";
    // With a reported size of 0, a check made only before reading would let this pass. The bytes
    // have to be counted as they arrive.
    EXPECT_THROW(claimsEmpty.ReadAll(8), Failure);
    // A megabyte is ample for this file. Reading only as much as the reported size would return
    // nothing.
    EXPECT_FALSE(claimsEmpty.ReadAll(1 << 20).isEmpty());
}

TEST_F(StorageFileTest, MissingFilesAndFoldersFailWithTheirPath) {
    const QString missing = Root() + QStringLiteral("/missing.txt");
    const StorageFile file(missing);
    EXPECT_FALSE(file.Exists());
    EXPECT_TRUE(FailureText([&] { file.ReadAll(100); }).contains(missing));
    EXPECT_TRUE(FailureText([&] { file.Size(); }).contains(missing));
    EXPECT_TRUE(FailureText([&] { file.Delete(); }).contains(missing));
    // The message has to name the missing source, not the copy that could not be made.
    EXPECT_TRUE(FailureText([&] {
                    file.CopyTo(StorageFolder(Root()), QStringLiteral("copy"), NameCollisionOption::ReplaceExisting);
                }).contains(missing));

    const QString folder = Make(QStringLiteral("folder"));
    // For a StorageFile, a folder at the path does not count as the file. Reading and deleting
    // have to fail, and the folder must still be there afterwards.
    EXPECT_FALSE(StorageFile(folder).Exists());
    EXPECT_TRUE(FailureText([&] { StorageFile(folder).ReadAll(100); }).contains(folder));
    EXPECT_TRUE(FailureText([&] { StorageFile(folder).Delete(); }).contains(folder));
    EXPECT_TRUE(QDir(folder).exists());
}

TEST_F(StorageFileTest, WriteAndDeleteRoundTrip) {
    const StorageFile file =
        StorageFolder(Root()).CreateFile(QStringLiteral("note.txt"), CreationCollisionOption::FailIfExists);
    // Each Write replaces the whole content, so the second leaves "second" and not both texts.
    file.Write("first");
    file.Write("second");
    EXPECT_EQ(file.ReadAll(100), "second");
    file.Delete();
    EXPECT_FALSE(file.Exists());
    EXPECT_EQ(Entries(Root()), QStringList{});
}

struct TransferCase {
    const char* label;
    NameCollisionOption option;
    Before before;
    bool fails;
};

// As with CreateFile, a file never takes the place of a folder, not even with ReplaceExisting.
const TransferCase TransferCases[] = {
    {"FailIfExists_Nothing", NameCollisionOption::FailIfExists, Before::Nothing, false},
    {"FailIfExists_File", NameCollisionOption::FailIfExists, Before::File, true},
    {"FailIfExists_Folder", NameCollisionOption::FailIfExists, Before::Folder, true},
    {"ReplaceExisting_Nothing", NameCollisionOption::ReplaceExisting, Before::Nothing, false},
    {"ReplaceExisting_File", NameCollisionOption::ReplaceExisting, Before::File, false},
    {"ReplaceExisting_Folder", NameCollisionOption::ReplaceExisting, Before::Folder, true},
};

// Whether the call moves, and the collision case.
class StorageFileTransfer : public StorageFixture,
                            public ::testing::WithParamInterface<std::tuple<bool, TransferCase>> {};

TEST_P(StorageFileTransfer, FollowsCollisionOption) {
    const bool move = std::get<0>(GetParam());
    const TransferCase& c = std::get<1>(GetParam());
    // Source and target lie in separate folders and have different names, so the destination's
    // listing shows only what the transfer put there.
    const QString sourcePath = Make(QStringLiteral("from")) + QStringLiteral("/source.bin");
    WriteRaw(sourcePath, "source content");
    const StorageFolder destination(Make(QStringLiteral("to")));
    const QString targetPath = destination.Path() + QStringLiteral("/target.bin");
    Prepare(targetPath, c.before);
    const StorageFile source(sourcePath);

    std::optional<StorageFile> result;
    const QString message = FailureText([&] {
        result = move ? source.MoveTo(destination, QStringLiteral("target.bin"), c.option)
                      : source.CopyTo(destination, QStringLiteral("target.bin"), c.option);
    });

    if (c.fails) {
        EXPECT_TRUE(message.contains(targetPath)) << message.toStdString();
        // Checked for moves too: a refused move must not have touched the original.
        EXPECT_EQ(ReadRaw(sourcePath), "source content");
        ExpectUnchanged(targetPath, c.before);
        return;
    }
    ASSERT_TRUE(result) << message.toStdString();
    EXPECT_EQ(result->Path(), targetPath);
    EXPECT_EQ(ReadRaw(targetPath), "source content");
    EXPECT_EQ(Entries(destination.Path()), QStringList{QStringLiteral("target.bin")});
    // After a move the source cannot be opened, so ReadRaw returns its marker; after a copy it
    // still has its content.
    EXPECT_EQ(ReadRaw(sourcePath), move ? QByteArray("<unreadable>") : QByteArray("source content"));
}

// Copy and move times six cases give twelve tests, with names such as Move_FailIfExists_File.
INSTANTIATE_TEST_SUITE_P(Cases, StorageFileTransfer,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(TransferCases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Move_" : "Copy_") +
                                    std::get<1>(info.param).label;
                         });

TEST_F(StorageFileTest, CopyOrMoveOntoItselfKeepsTheContent) {
    const QString path = Root() + QStringLiteral("/self.txt");
    WriteRaw(path, "self content");
    const StorageFile file(path);
    const StorageFolder folder(Root());

    // Source and target are the same file. Clearing the target first would destroy the only copy,
    // so the call has to leave it alone and return an equal item.
    EXPECT_EQ(file.CopyTo(folder, QStringLiteral("self.txt"), NameCollisionOption::ReplaceExisting), file);
    EXPECT_EQ(file.MoveTo(folder, QStringLiteral("self.txt"), NameCollisionOption::ReplaceExisting), file);
    // The name is taken, even if by the file itself, so FailIfExists still refuses.
    EXPECT_THROW(file.CopyTo(folder, QStringLiteral("self.txt"), NameCollisionOption::FailIfExists), Failure);
    EXPECT_THROW(file.MoveTo(folder, QStringLiteral("self.txt"), NameCollisionOption::FailIfExists), Failure);
    EXPECT_EQ(ReadRaw(path), "self content");
    EXPECT_EQ(Entries(Root()), QStringList{QStringLiteral("self.txt")});
}

TEST_F(StorageFileTest, CopyReplacesALinkInTheFolderWithoutWritingWhereItPoints) {
    const QString outside = Make(QStringLiteral("outside")) + QStringLiteral("/precious");
    WriteRaw(outside, "keep me");
    const QString folder = Make(QStringLiteral("folder"));
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/target")));
    WriteRaw(Root() + QStringLiteral("/source"), "source content");

    // The copy has to replace the link in the folder. Opening the target for writing would follow
    // the link and overwrite the file outside.
    StorageFile(Root() + QStringLiteral("/source"))
        .CopyTo(StorageFolder(folder), QStringLiteral("target"), NameCollisionOption::ReplaceExisting);

    EXPECT_EQ(ReadRaw(outside), "keep me");
    EXPECT_FALSE(IsSymLink(folder + QStringLiteral("/target")));
    EXPECT_EQ(ReadRaw(folder + QStringLiteral("/target")), "source content");
}

class StorageFileCopyFault : public StorageFixture,
                             public ::testing::WithParamInterface<std::pair<AtomicWriteStage, const char*>> {};

TEST_P(StorageFileCopyFault, LeavesNoPartialTarget) {
    const AtomicWriteStage stage = GetParam().first;
    // Well beyond a single 64 KiB block, so a copy that breaks off could leave a noticeable part
    // behind.
    WriteRaw(Root() + QStringLiteral("/source"), QByteArray(300000, 'n'));
    const StorageFolder destination(Make(QStringLiteral("to")));
    const StorageFile source(Root() + QStringLiteral("/source"));
    // A copy passes the same four stages as AtomicWrite, which is what lets this hook stop it at
    // each of them.
    SetAtomicWriteFaultForTesting([stage](AtomicWriteStage s, const QString&) { return s == stage; });

    EXPECT_THROW(source.CopyTo(destination, QStringLiteral("fresh"), NameCollisionOption::ReplaceExisting), Failure);
    EXPECT_EQ(Entries(destination.Path()), QStringList{});

    // WriteRaw uses QFile directly, so the hook that is still set does not affect it.
    WriteRaw(destination.Path() + QStringLiteral("/old"), "old");
    EXPECT_THROW(source.CopyTo(destination, QStringLiteral("old"), NameCollisionOption::ReplaceExisting), Failure);
    EXPECT_EQ(ReadRaw(destination.Path() + QStringLiteral("/old")), "old");
    EXPECT_EQ(Entries(destination.Path()), QStringList{QStringLiteral("old")});
    EXPECT_EQ(ReadRaw(Root() + QStringLiteral("/source")), QByteArray(300000, 'n'));
}

INSTANTIATE_TEST_SUITE_P(Stages, StorageFileCopyFault, ::testing::ValuesIn(Stages),
                         [](const auto& info) { return std::string(info.param.second); });

TEST_F(StorageFileTest, MoveToAnotherFileSystemCopiesThenRemovesTheOriginal) {
    struct stat here {
    }, there{};
    // Needs two different devices, because only then does the system refuse a plain rename and
    // force MoveTo to copy. Without a second one, the test is skipped.
    if (::stat("/dev/shm", &there) != 0 || ::stat(QFile::encodeName(Root()).constData(), &here) != 0 ||
        here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system to move to";
    // The X characters are replaced to give a unique name, and the folder is removed along with
    // this object, since it lies outside the test's own data folder.
    QTemporaryDir other(QStringLiteral("/dev/shm/mq-storage-XXXXXX"));
    ASSERT_TRUE(other.isValid());
    const StorageFolder destination(other.path());
    const QString sourcePath = Root() + QStringLiteral("/source");
    WriteRaw(sourcePath, "travels");

    // A copy that fails keeps the original where it was.
    SetAtomicWriteFaultForTesting([](AtomicWriteStage s, const QString&) { return s == AtomicWriteStage::Rename; });
    // Rename is the last stage, so the data has already been written in full when the copy fails.
    // The original may be removed only after that stage has succeeded.
    EXPECT_THROW(
        StorageFile(sourcePath).MoveTo(destination, QStringLiteral("moved"), NameCollisionOption::FailIfExists),
        Failure);
    EXPECT_EQ(ReadRaw(sourcePath), "travels");
    EXPECT_EQ(Entries(other.path()), QStringList{});
    // Cleared here and not left to TearDown, because the second move has to get through.
    SetAtomicWriteFaultForTesting({});

    const StorageFile moved =
        StorageFile(sourcePath).MoveTo(destination, QStringLiteral("moved"), NameCollisionOption::FailIfExists);
    EXPECT_EQ(moved.Path(), other.path() + QStringLiteral("/moved"));
    EXPECT_EQ(ReadRaw(moved.Path()), "travels");
    EXPECT_FALSE(QFile::exists(sourcePath));
}

// ---- ApplicationData

class EnvironmentGuard {
public:
    // Remembers separately whether the variable was set, since an empty value and no value are
    // different things to restore. The value is a copy, so later changes to the environment do not
    // affect it.
    explicit EnvironmentGuard(const char* name) : _name(name), _had(qEnvironmentVariableIsSet(name)) {
        if (_had)
            _value = qgetenv(name);
    }
    ~EnvironmentGuard() {
        if (_had)
            qputenv(_name, _value);
        else
            qunsetenv(_name);
    }

private:
    // Only the pointer is kept, so the name has to outlive the guard; the string literals used
    // here do.
    const char* _name;
    bool _had;
    QByteArray _value;
};

struct AppFolderCase {
    const char* label;
    // A plain function pointer, so one test body can call the getter again after changing the
    // environment.
    StorageFolder (*get)();
    // The folder's name below MQ_DATA_DIR. It differs from the label, for example "temp" for
    // Temporary, and the tests also use it to recognize the cache case.
    const char* redirected;
};

const AppFolderCase AppFolders[] = {
    {"Local", &ApplicationData::LocalFolder, "local"},
    {"Temporary", &ApplicationData::TemporaryFolder, "temp"},
    {"LocalCache", &ApplicationData::LocalCacheFolder, "cache"},
};

class StorageApplicationData : public StorageFixture, public ::testing::WithParamInterface<AppFolderCase> {};

TEST_P(StorageApplicationData, FollowsDataDirOnEveryCallAndCreatesPrivateFolders) {
    const AppFolderCase& c = GetParam();
    const EnvironmentGuard guard("MQ_DATA_DIR");
    // Under this mask a folder made in the ordinary way gets 0755. Finding 0700 therefore shows
    // that the permissions were set on purpose.
    const UmaskGuard umask(022);
    const QString sub = QString::fromUtf8(c.redirected);

    const StorageFolder first = c.get();
    EXPECT_EQ(first.Path(), mq::testing::DataDir() + u'/' + sub);
    EXPECT_TRUE(first.Exists());
    EXPECT_EQ(ModeOf(first.Path()) & 07777, 0700u);
    // Asking again when the folder already exists has to work and give the same path.
    EXPECT_EQ(c.get(), first);

    const QString elsewhere = mq::testing::DataDir() + QStringLiteral("/other/nested");
    // Changed between two calls: a getter that remembered its first answer would still return the
    // old path.
    qputenv("MQ_DATA_DIR", QFile::encodeName(elsewhere));
    const StorageFolder second = c.get();
    EXPECT_EQ(second.Path(), elsewhere + u'/' + sub);
    EXPECT_TRUE(second.Exists());
    EXPECT_EQ(ModeOf(second.Path()) & 07777, 0700u);
    // The data folder itself did not exist either, and it has to be created just as private as the
    // folder inside it.
    EXPECT_EQ(ModeOf(elsewhere) & 07777, 0700u);
}

TEST_P(StorageApplicationData, WithoutDataDirUsesTheUsersOwnLocations) {
    const AppFolderCase& c = GetParam();
    const EnvironmentGuard dataDir("MQ_DATA_DIR");
    const EnvironmentGuard dataHome("XDG_DATA_HOME");
    const EnvironmentGuard cacheHome("XDG_CACHE_HOME");
    const QString data = mq::testing::DataDir() + QStringLiteral("/xdg-data");
    const QString cache = mq::testing::DataDir() + QStringLiteral("/xdg-cache");
    qunsetenv("MQ_DATA_DIR");
    // With MQ_DATA_DIR unset the getters fall back to the user's folders. Pointing both XDG
    // variables into the test's data folder keeps the real ones untouched.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));

    const StorageFolder folder = c.get();

    const QString sub = QString::fromUtf8(c.redirected);
    // The cache is the platform's cache folder itself, without a folder of its own below it. Local
    // and temporary data share the application's data folder and so need "local" and "temp" to
    // stay apart.
    const QString expected = sub == u"cache"
                                 ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                                 : QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + u'/' + sub;
    EXPECT_EQ(folder.Path(), expected);
    // The expected path comes from Qt as well, so this separately makes sure that it really lies
    // in the redirected place.
    EXPECT_TRUE(folder.Path().startsWith((sub == u"cache" ? cache : data) + u'/')) << folder.Path().toStdString();
    EXPECT_TRUE(folder.Exists());
    EXPECT_EQ(ModeOf(folder.Path()) & 07777, 0700u);
}

INSTANTIATE_TEST_SUITE_P(Folders, StorageApplicationData, ::testing::ValuesIn(AppFolders),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
