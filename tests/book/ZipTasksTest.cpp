/*
 * Exercises packing the working folder into a .mq zip document and unpacking it again, with real
 * files under the test data directory. MakeWorkBook and BuildArchive supply the input, one as a
 * folder and the other as raw archive bytes, and Export and Import wait for the operation so that
 * FailureOf can turn a thrown failure into text. Most tests take a Tree snapshot, run an operation
 * that succeeds or is made to fail, and compare a second snapshot with the first. Limits and
 * faults are process-wide test settings of ZipTasks, so their order relative to building archives
 * and taking snapshots matters. The last part recreates the states an interrupted import or file
 * write leaves behind and runs WorkingFolderLeftovers::Sweep on them.
 */
#include "book/ZipTasks.h"

#include "book/DrawingPersistence.h"
#include "book/RecordXml.h"
#include "book/WorkingFolderLeftovers.h"
#include "platform/core/Failure.h"
#include "platform/imaging/Bitmap.h"
#include "platform/ink/InkStrokeBuilder.h"
#include "platform/storage/ApplicationData.h"
#include "platform/storage/AtomicWrite.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

namespace mq {
namespace {

using platform::StorageFile;
using platform::StorageFolder;
using testing::Await;

// The global object registers the hook while statics are initialised, before a test body runs.
// Tests such as IsRefusedAndChangesNothing set limits and do not clear them themselves, so they
// depend on this hook to keep their settings out of later tests.
struct ZipResetHooks {
    ZipResetHooks() {
        testing::AddResetHook([] {
            ZipTasks::SetLimitsForTesting(std::nullopt);
            ZipTasks::SetFaultForTesting({});
        });
    }
} zipResetHooks;

QString LocalPath() {
    return platform::ApplicationData::LocalFolder().Path();
}

QString WorkBookPath() {
    return LocalPath() + "/WorkBook";
}

QString DocsPath() {
    return testing::DataDir() + "/docs";
}

// The size is also the seed, so equal sizes give equal bytes on each run and different sizes give
// different content. Random bytes hardly deflate, so an archive of them stays about as large as
// its input.
QByteArray Noise(qsizetype size) {
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(size);
    for (char& c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

// Every file (with its bytes) and every folder (ending in "/") under root,
// hidden ones included.
QMap<QString, QByteArray> Tree(const QString& root) {
    QMap<QString, QByteArray> tree;
    // QDir::System adds entries such as pipes and dangling links, so a stray one shows up as a
    // difference between two snapshots instead of being passed over.
    QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        // A link to a folder is recorded as a file, without the trailing slash, so replacing a
        // folder by a link changes the tree.
        if (it.fileInfo().isDir() && !it.fileInfo().isSymLink())
            tree.insert(relative + "/", {});
        else
            tree.insert(relative, testing::ReadFile(path));
    }
    return tree;
}

// The keys of a QMap come sorted, so a folder precedes its content: "p1/" comes before "p1/x".
// Expected lists compared with this result have to be written in that order.
QStringList Names(const QMap<QString, QByteArray>& tree) {
    return tree.keys();
}

// Texts of what the call threw; empty when it did not throw.
QString FailureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const platform::Failure& failure) {
        // A failure without text gets a placeholder, because an empty result has to mean that
        // nothing was thrown. Exceptions of other types are not caught and end the test as an
        // error.
        return failure.Message().isEmpty() ? QStringLiteral("(empty failure)") : failure.Message();
    }
    return {};
}

DrawingBookPtr BookWithPages(const QStringList& ids) {
    auto book = std::make_shared<DrawingBook>();
    for (const QString& id : ids) {
        auto page = std::make_shared<DrawingPage>();
        page->Id = id;
        book->Pages.Add(page);
    }
    // value(0) yields an empty string for an empty list instead of reading out of range.
    book->Data->BackGroundImage = ids.value(0);
    return book;
}

// A working folder as the app leaves it, through its own writers, with a
// media file, a nested folder, a non-ASCII name and an empty page folder.
void MakeWorkBook() {
    // The result is nine files: the book record, four in p1 and four in p2. Other tests rely on
    // that count, for example against a limit of five files, so adding a file here means updating
    // them.
    const auto book = BookWithPages({"p1", "p2", "p3"});
    auto p1 = book->Pages[0];
    platform::InkStrokeBuilder builder;
    p1->SetInkStrokes({builder.CreateStroke({{1, 2}, {30, 40}, {50, 60}})});
    p1->BackgroundImage = platform::CreateBitmap(64, 36, Qt::blue);
    Await(DrawingPersistence::SaveDrawingBookData(book));
    Await(DrawingPersistence::SaveDrawingPageInk(p1));
    Await(DrawingPersistence::SavePageImageData(p1));
    Await(DrawingPersistence::SavePageBackgroundImage(p1));
    Await(DrawingPersistence::SavePageImageData(book->Pages[1]));
    // At 307200 bytes of noise this is by far the largest file. The size limit tests depend on it
    // exceeding 100 KiB and 200 KiB while staying below 1 MiB, and the unreadable file test finds
    // it by the end of its name.
    testing::WriteFile(WorkBookPath() + "/p1/0123456789abcdef0123456789abcdef.mp4", Noise(300 * 1024));
    testing::WriteFile(WorkBookPath() + "/p2/Skizze-\u00e4\u00df.txt", "umlauts");
    testing::WriteFile(WorkBookPath() + "/p2/deep/er/leaf.bin", "leaf");
    testing::WriteFile(WorkBookPath() + "/p2/empty.bin", "");
    // Page p3 is never saved, so its folder stays empty. Archives carry no entry for it, which is
    // why Kept drops "p3/" before trees are compared.
    QDir().mkpath(WorkBookPath() + "/p3");
}

// Names of the entries in archive order, each with its compression method.
QList<std::pair<QString, int>> EntriesOf(const QString& path) {
    // A file that cannot be opened gives the same empty list as an archive without entries. The
    // empty folder test therefore checks the file size as well.
    QList<std::pair<QString, int>> entries;
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive, zip_uint64_t(i), 0, &st);
        entries.append({QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), 0)), int(st.comp_method)});
    }
    // Discarding closes the archive without writing, which suits a read-only look.
    zip_discard(archive);
    return entries;
}

// Name is raw bytes rather than a QString, so a test can give separators, control characters or an
// empty name exactly. It is handed on as a C string, so it ends at the first zero byte.
struct RawEntry {
    QByteArray Name;
    QByteArray Data;
    int Method = ZIP_CM_DEFLATE;
    bool Encrypted = false;
};

// An archive written by libzip itself, names exactly as given.
QByteArray BuildArchive(const QList<RawEntry>& entries) {
    // The archive is built in a scratch file because libzip writes to a path here. The file is
    // removed again before returning, so it does not appear in snapshots of the data directory
    // taken afterwards.
    const QString path = testing::DataDir() + "/build.zip";
    QFile::remove(path);
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_EXCL, &error);
    EXPECT_TRUE(archive);
    for (const RawEntry& entry : entries) {
        // With a last argument of 0 libzip neither copies nor frees the buffer. It reads the bytes
        // during zip_close, so the entries have to stay alive and unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, entry.Data.constData(), zip_uint64_t(entry.Data.size()), 0);
        // The raw flag stores the name without interpreting its encoding. Without an overwrite
        // flag libzip refuses a name that is already present, so an archive with the same name
        // twice needs its bytes edited afterwards.
        const zip_int64_t index = zip_file_add(archive, entry.Name.constData(), source, ZIP_FL_ENC_RAW);
        EXPECT_GE(index, 0) << zip_strerror(archive);
        zip_set_file_compression(archive, zip_uint64_t(index), entry.Method, 0);
        if (entry.Encrypted) {
            EXPECT_EQ(zip_file_set_encryption(archive, zip_uint64_t(index), ZIP_EM_TRAD_PKWARE, "secret"), 0);
        }
    }
    // Compression, encryption and writing happen in this call, so a problem with one of the
    // sources shows up here rather than when the entry was added.
    EXPECT_EQ(zip_close(archive), 0);
    const QByteArray bytes = testing::ReadFile(path);
    QFile::remove(path);
    return bytes;
}

QByteArray Record() {
    return RecordXml::WriteDrawingBookData(DrawingBookData{});
}

// Takes the lowest byte first: 0x12345678 in four bytes becomes 78 56 34 12, and 6 in two bytes
// becomes 06 00.
QByteArray LittleEndian(quint32 value, int bytes) {
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
    return out;
}

// Overwrites a field of the named entry's central header and, when
// localOffset >= 0, of its local header.
QByteArray Patched(QByteArray zip, const QByteArray& name, int centralOffset, int localOffset,
                   const QByteArray& value) {
    // Headers are found by signature. The entry name follows the 46 fixed bytes of a central
    // header and the 30 fixed bytes of a local one. The name is compared over its own length only,
    // so it must not be the beginning of another entry's name. The value replaces as many bytes as
    // it has, which keeps the offsets stored in the archive valid.
    for (qsizetype i = 0; i + 46 <= zip.size(); ++i) {
        if (zip.mid(i, 4) == QByteArray("PK\x01\x02", 4) && zip.mid(i + 46, name.size()) == name)
            zip.replace(i + centralOffset, value.size(), value);
        if (localOffset >= 0 && zip.mid(i, 4) == QByteArray("PK\x03\x04", 4) && zip.mid(i + 30, name.size()) == name)
            zip.replace(i + localOffset, value.size(), value);
    }
    return zip;
}

// The uncompressed size is a four-byte field at offset 24 of the central header and 22 of the
// local one. Changing both keeps the headers in agreement with each other while the data says
// something else.
QByteArray WithDeclaredSize(const QByteArray& zip, const QByteArray& name, quint32 size) {
    return Patched(zip, name, 24, 22, LittleEndian(size, 4));
}

// Replaces each occurrence, so a name changes in both the local and the central header. Both texts
// need the same length, or the offsets stored in the archive no longer fit.
QByteArray Replaced(QByteArray zip, const QByteArray& from, const QByteArray& to) {
    return zip.replace(from, to);
}

QString WriteDocument(const QByteArray& bytes, const QString& name = "Book.mq") {
    const QString path = DocsPath() + "/" + name;
    testing::WriteFile(path, bytes);
    return path;
}

// Waiting here brings a failure of the export out as an exception in the calling test, where
// FailureOf can catch it.
void Export(const QString& path) {
    Await(DrawingPersistence::ExportDrawingBook(StorageFile(path)));
}

void Import(const QString& path) {
    Await(DrawingPersistence::ImportDrawingbook(StorageFile(path)));
}

// What a round trip keeps: everything but the empty page folder.
QMap<QString, QByteArray> Kept(QMap<QString, QByteArray> tree) {
    tree.remove("p3/");
    return tree;
}

TEST(ZipTasksDocument, AWorkingFolderRoundTripsByteForByte) {
    MakeWorkBook();
    const auto before = Tree(WorkBookPath());
    // Guards the comparison at the end: without the empty folder in the snapshot, Kept would
    // remove nothing and the rule about empty folders would go untested.
    ASSERT_TRUE(before.contains("p3/"));
    const QString document = DocsPath() + "/Book.mq";
    QDir().mkpath(DocsPath());
    Export(document);

    // Files before subfolders, by name, at every depth; no folder entries.
    const QStringList expectedNames = {
        "WorkBookData.dat",
        "p1/0123456789abcdef0123456789abcdef.mp4",
        "p1/BackgroundImageFile.png",
        "p1/InkStrokes.gif",
        "p1/PageData.dat",
        "p2/PageData.dat",
        "p2/Skizze-\u00e4\u00df.txt",
        "p2/empty.bin",
        "p2/deep/er/leaf.bin",
    };
    QStringList names;
    for (const auto& [name, method] : EntriesOf(document)) {
        names << name;
        // The noise file and the empty file have to be deflated too, although neither gets smaller
        // by it.
        EXPECT_EQ(method, ZIP_CM_DEFLATE) << name.toStdString();
    }
    // Compared unsorted, since the order is part of the check. "p2/empty.bin" comes before
    // "p2/deep/er/leaf.bin" although "deep" sorts before "empty", because files of a folder
    // precede its subfolders.
    EXPECT_EQ(names, expectedNames);

    // The import replaces the whole folder: changes made since are gone.
    testing::WriteFile(WorkBookPath() + "/p1/PageData.dat", "changed");
    // Together with the edit above and the removal below this covers a changed, an added and a
    // missing file. An import that merged into the folder would leave p9 behind.
    testing::WriteFile(WorkBookPath() + "/p9/new.bin", "new");
    QFile::remove(WorkBookPath() + "/p2/deep/er/leaf.bin");
    Import(document);

    EXPECT_EQ(Tree(WorkBookPath()), Kept(before));
    // The local folder holds nothing but the working folder afterwards, so the staging folder and
    // the replaced working folder are both gone.
    EXPECT_EQ(QDir(LocalPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"WorkBook"});
}

// Many files, more than are deflated at once, read on the export's threads:
// the entries keep the listing's order and each holds its file's bytes and CRC.
TEST(ZipTasksDocument, FilesDeflatedInParallelKeepTheirOrderBytesAndCrc) {
    if (QThread::idealThreadCount() < 2)
        GTEST_SKIP() << "one core deflates on one thread";
    QStringList expected;
    QMap<QString, QByteArray> files;
    // Makes 120 files in the order the export should list them. Page numbers are padded to two
    // digits because "p10" would otherwise sort before "p2", and the three names are already in
    // order, capitals before small letters.
    for (int page = 0; page < 40; ++page) {
        for (const char* name : {"InkStrokes.gif", "PageData.dat", "noise.bin"}) {
            const QString entry = QStringLiteral("p%1/%2").arg(page, 2, 10, QLatin1Char('0')).arg(QLatin1String(name));
            // Length and content depend on the page, so an entry that received another page's
            // bytes is noticed. Page 3 gets 2003 times "d" for its two small files and 65539 bytes
            // of noise.
            const QByteArray bytes = QByteArray(name) == "noise.bin" ? Noise(64 * 1024 + page)
                                                                     : QByteArray(2000 + page, char('a' + page % 26));
            testing::WriteFile(WorkBookPath() + "/" + entry, bytes);
            expected << entry;
            files.insert(entry, bytes);
        }
    }
    std::mutex mutex;
    QSet<Qt::HANDLE> readers;
    // The hook runs on the threads that read files, hence the lock around the set. It returns
    // false each time, so it records the readers without making a read fail.
    ZipTasks::SetFaultForTesting([&](ZipTasks::Fault fault, const QString&) {
        if (fault == ZipTasks::Fault::ReadFile) {
            std::lock_guard lock(mutex);
            readers.insert(QThread::currentThreadId());
        }
        return false;
    });
    QDir().mkpath(DocsPath());
    const QString document = DocsPath() + "/Book.mq";
    Export(document);
    // Removed as soon as the export is done, because the hook refers to the local mutex and set,
    // which end with this test. After that the set can be read without the lock.
    ZipTasks::SetFaultForTesting({});
    EXPECT_GT(readers.size(), 1);

    int error = 0;
    // ZIP_CHECKCONS makes libzip compare the local headers with the central directory and reject
    // the archive if they disagree, which a plain open would not do as strictly.
    zip_t* archive = zip_open(QFile::encodeName(document).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    ASSERT_NE(archive, nullptr) << error;
    QStringList names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        ASSERT_EQ(zip_stat_index(archive, zip_uint64_t(i), 0, &st), 0);
        const QString name = QString::fromUtf8(st.name);
        names << name;
        const QByteArray want = files.value(name);
        EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE) << st.name;
        EXPECT_EQ(st.size, zip_uint64_t(want.size())) << st.name;
        EXPECT_EQ(st.crc, quint32(crc32(0, reinterpret_cast<const Bytef*>(want.data()), uInt(want.size())))) << st.name;
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        ASSERT_NE(file, nullptr);
        // The buffer has one byte more than expected. An entry that is too long would fill it and
        // fail the count, and asking beyond the end makes libzip reach the end of the data, where
        // it verifies the CRC. For 2003 expected bytes it asks for 2004 and should get 2003.
        QByteArray got(want.size() + 1, '\0');
        EXPECT_EQ(zip_fread(file, got.data(), zip_uint64_t(got.size())), want.size()) << st.name;
        got.chop(1);
        EXPECT_EQ(zip_fclose(file), 0) << st.name; // the CRC check
        EXPECT_EQ(got, want) << st.name;
    }
    zip_discard(archive);
    EXPECT_EQ(names, expected);
}

TEST(ZipTasksDocument, SavingOverALargerDocumentLeavesOnlyTheNewArchive) {
    MakeWorkBook();
    const auto before = Tree(WorkBookPath());
    // The old document is 2 MiB of noise, far larger than the new archive with its roughly 300
    // KiB. Writing over it in place without cutting it off would leave the old tail and the old
    // size.
    const QString document = WriteDocument(Noise(2 * 1024 * 1024));
    Export(document);

    EXPECT_LT(QFileInfo(document).size(), 2 * 1024 * 1024);
    EXPECT_EQ(QDir(DocsPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Book.mq"});
    EXPECT_EQ(EntriesOf(document).size(), 9);
    // With the working folder gone, the comparison below can only succeed through what the
    // document holds. It also covers an import that has no folder to replace.
    QDir(WorkBookPath()).removeRecursively();
    Import(document);
    EXPECT_EQ(Tree(WorkBookPath()), Kept(before));
}

TEST(ZipTasksDocument, AnEmptyWorkingFolderMakesAnEmptyArchiveThatIsNoBook) {
    QDir().mkpath(WorkBookPath());
    const QString document = DocsPath() + "/Empty.mq";
    QDir().mkpath(DocsPath());
    Export(document);
    EXPECT_TRUE(EntriesOf(document).isEmpty());
    // A zip archive without entries or comment consists of just the end of central directory
    // record, which is 22 bytes long.
    EXPECT_EQ(QFileInfo(document).size(), 22);
    EXPECT_TRUE(FailureOf([&] { Import(document); }).contains("holds no book record"));
}

TEST(ZipTasksDocument, OnlyMqFilesInAnyCaseAreOpened) {
    MakeWorkBook();
    QDir().mkpath(DocsPath());
    const QString upper = DocsPath() + "/Book.MQ";
    Export(upper);
    const QByteArray archive = testing::ReadFile(upper);
    // Marks the working folder, so that the last check can tell that the import of the upper-case
    // name really replaced it.
    testing::WriteFile(WorkBookPath() + "/p1/PageData.dat", "changed since");
    QDir().mkpath(DocsPath() + "/Folder.mq");

    const struct {
        QString path;
        QString failure;
    } refused[] = {
        {WriteDocument(archive, "Book.zip"), "Invalid argument"},
        {WriteDocument(archive, "Book"), "Invalid argument"},
        {WriteDocument(archive, "Book.mq.bak"), "Invalid argument"},
        {DocsPath() + "/Missing.mq", "Invalid argument"},
        {QString(), "Invalid argument"},
        {DocsPath() + "/Folder.mq", "Invalid argument"},
        {WriteDocument("this is no zip archive at all, only text", "Text.mq"), "Not a zip archive"},
    };
    // Taken after the table above has written its files, since building its rows calls
    // WriteDocument. An earlier snapshot would report those files as changes made by the import.
    const auto withRefused = Tree(testing::DataDir());
    for (const auto& row : refused) {
        const QString failure = FailureOf([&] { Import(row.path); });
        EXPECT_TRUE(failure.contains(row.failure)) << row.path.toStdString() << ": " << failure.toStdString();
        EXPECT_EQ(Tree(testing::DataDir()), withRefused) << row.path.toStdString();
    }

    Import(upper);
    EXPECT_NE(testing::ReadFile(WorkBookPath() + "/p1/PageData.dat"), "changed since");
}

// One archive that the import has to refuse. The failure text is a part of the expected message,
// not the whole of it.
struct HostileCase {
    const char* label;
    // A function rather than finished bytes, because BuildArchive needs the data directory and
    // reports through test checks. The table is filled during static initialisation, before a test
    // is running.
    std::function<QByteArray()> build;
    const char* failure;
    // The values are the number of entries, the bytes per entry and the bytes in total. Without a
    // value the test passes nullopt on, which is also what the reset hook does.
    std::optional<ZipLimits> limits = std::nullopt;
};

// Puts a readable book record first, so that a refusal comes from the entry under test and not
// from a missing record. The record counts as an entry: three entries given here make an archive
// of four.
QList<RawEntry> WithRecord(QList<RawEntry> entries) {
    entries.prepend({"WorkBookData.dat", Record()});
    return entries;
}

QByteArray Archive(const QList<RawEntry>& entries) {
    return BuildArchive(WithRecord(entries));
}

const HostileCase hostileCases[] = {
    {"ParentPart",
     [] {
         return Archive({{"../x", "evil"}});
     },
     R"(entry "../x" is refused: its name has a "." or ".." part)"},
    {"ParentPartDeeper",
     [] {
         // The path first goes down into "a" and then up twice, so it ends outside the target
         // folder although it does not begin with "..".
         return Archive({{"a/../../x", "evil"}});
     },
     R"(entry "a/../../x" is refused)"},
    {"AbsolutePath",
     [] {
         return Archive({{"/etc/x", "evil"}});
     },
     "its name is an absolute path"},
    {"DriveLetter",
     [] {
         return Archive({{"C:/x", "evil"}});
     },
     "its name starts with a drive letter"},
    {"DriveRelative",
     [] {
         // A drive letter counts without a slash after it and in lower case as well.
         return Archive({{"c:x", "evil"}});
     },
     "its name starts with a drive letter"},
    {"BackslashAbsolute",
     [] {
         // The name is \..\x. The leading backslash is taken as a separator, and the absolute path
         // is reported before the ".." part is.
         return Archive({{"\\..\\x", "evil"}});
     },
     "its name is an absolute path"},
    {"BackslashParent",
     [] {
         return Archive({{"p1\\..\\..\\x", "evil"}});
     },
     R"(its name has a "." or ".." part)"},
    {"EmptyName",
     [] {
         return Archive({{"", "evil"}});
     },
     R"(entry "" is refused: its name is empty)"},
    {"EmptyPart",
     [] {
         return Archive({{"a//b", "evil"}});
     },
     "its name has an empty part"},
    {"DotPart",
     [] {
         return Archive({{"./x", "evil"}});
     },
     R"(its name has a "." or ".." part)"},
    {"ControlCharacter",
     [] {
         // The letter z is no hexadecimal digit, so the escape ends after 01 and the name holds
         // one control character. The expected text is a raw string: the message has to show the
         // character as the four visible signs \x01.
         return Archive({{"p1/a\x01z", "evil"}});
     },
     R"(entry "p1/a\x01z" is refused: its name has a part that is not a valid file or folder name)"},
    {"OverlongPart",
     [] {
         // One byte more than the 255 that common Linux file systems allow for a file name.
         return Archive({{QByteArray(256, 'n'), "evil"}});
     },
     "not a valid file or folder name"},
    {"SameFileTwice",
     [] {
         // libzip does not add the same name twice, so the second entry is built as "p1/y" and
         // renamed in the finished bytes.
         return Replaced(Archive({{"p1/x", "first"}, {"p1/y", "second"}}), "p1/y", "p1/x");
     },
     R"(entry "p1/x" names the same file as another entry)"},
    {"SameFileBySeparator",
     [] {
         // To libzip these are two different names. They become the same file once backslashes are
         // read as separators.
         return Archive({{"p1/x", "first"}, {"p1\\x", "second"}});
     },
     "names the same file as another entry"},
    {"FileWhereAFolderIs",
     [] {
         return Archive({{"p1", "file"}, {"p1/x", "inside"}});
     },
     R"(entry "p1/x" lies inside "p1", which is a file)"},
    {"FolderWhereAFileIs",
     [] {
         return Archive({{"p1/x", "inside"}, {"p1", "file"}});
     },
     "names a file where other entries make a folder"},
    {"TooManyEntries",
     [] {
         // The record brings the count to four, one above the limit of three.
         return Archive({{"a", "1"}, {"b", "2"}, {"c", "3"}});
     },
     "it has more than 3 entries", ZipLimits{3, 1 << 20, 1 << 20}},
    {"EntryOverTheLimit",
     [] {
         // One MiB of zeros deflates to very little, so the size of the document gives no hint.
         // The entry limit is 65536 bytes, and the total limit of 1 GiB is not in play.
         return Archive({{"p1/bomb", QByteArray(1 << 20, '\0')}});
     },
     "larger than the 65536 bytes an entry may hold", ZipLimits{10, 64 * 1024, 1 << 30}},
    {"EntryOverTheLimitBehindASmallDeclaredSize",
     [] {
         // The declared 100 bytes pass the entry limit, so the refusal has to come from counting
         // what is actually unpacked.
         return WithDeclaredSize(Archive({{"p1/bomb", QByteArray(1 << 20, '\0')}}), "p1/bomb", 100);
     },
     "it is damaged: it holds more than the 100 bytes its header declares", ZipLimits{10, 64 * 1024, 1 << 30}},
    {"AllOverTheLimit",
     [] {
         // Each entry is 40960 bytes and within its own limit. Two make 81920, and the third
         // brings the total to 122880, above 102400.
         return Archive(
             {{"a", QByteArray(40 * 1024, 'a')}, {"b", QByteArray(40 * 1024, 'b')}, {"c", QByteArray(40 * 1024, 'c')}});
     },
     "unpacks to more than 102400 bytes", ZipLimits{10, 1 << 20, 100 * 1024}},
    {"AllOverTheLimitBehindSmallDeclaredSizes",
     [] {
         // After the change the three declare 40960, 40960 and 10 bytes, 81930 together. The third
         // is refused for exceeding its own declared size.
         const QByteArray zip = Archive(
             {{"a", QByteArray(40 * 1024, 'a')}, {"b", QByteArray(40 * 1024, 'b')}, {"c", QByteArray(40 * 1024, 'c')}});
         return WithDeclaredSize(zip, "c", 10); // the sizes declared add up to less than the limit
     },
     "it holds more than the 10 bytes its header declares", ZipLimits{10, 1 << 20, 100 * 1024}},
    {"DeclaredSizeTooSmall",
     [] {
         return WithDeclaredSize(Archive({{"p1/data", QByteArray(1000, 'd')}}), "p1/data", 10);
     },
     R"(entry "p1/data" could not be unpacked: it is damaged: it holds more than the 10 bytes its header declares)"},
    {"DeclaredSizeTooLarge",
     [] {
         return WithDeclaredSize(Archive({{"p1/data", QByteArray(1000, 'd')}}), "p1/data", 100000);
     },
     "it is damaged: it holds 1000 bytes, not the 100000 its header declares"},
    {"CorruptData",
     [] {
         // Storing without compression keeps the text readable in the archive, so it can be
         // changed there. The checksum in the headers still belongs to the old text.
         return Replaced(Archive({{"p1/data", "stored bytes", ZIP_CM_STORE}}), "stored bytes", "stored bytez");
     },
     "CRC error"},
    {"CorruptChecksum",
     [] {
         const QByteArray zip = Archive({{"p1/data", "stored bytes", ZIP_CM_STORE}});
         // The CRC is the four-byte field at offset 16 of the central header and 14 of the local
         // one. Both get the same wrong value, so the headers agree and only the data contradicts
         // them.
         return Patched(zip, "p1/data", 16, 14, LittleEndian(0x12345678, 4));
     },
     "CRC error"},
    {"CorruptDeflateStream",
     [] {
         QByteArray zip = Archive({{"p1/data", Noise(4096) + QByteArray(4096, 'x')}});
         // The first match is the local header, because local headers precede the central
         // directory. Seven is the length of the name.
         const qsizetype data = zip.indexOf("p1/data") + 7; // just past the local header's name
         // Flips bits in 40 bytes that lie within the roughly 4096 bytes of noise. Depending on
         // how the noise was encoded, this breaks the stream or only the decoded content, and the
         // expected text covers both.
         for (qsizetype i = data + 100; i < data + 140; ++i)
             zip[i] = char(zip[i] ^ 0x5A);
         return zip;
     },
     "could not be unpacked"},
    {"Truncated",
     [] {
         const QByteArray zip = Archive({{"p1/data", Noise(4096)}});
         // The central directory is at the end of a zip file, so the first half has none.
         return zip.left(zip.size() / 2);
     },
     "cannot be opened: Not a zip archive"},
    {"TruncatedEnd",
     [] {
         const QByteArray zip = Archive({{"p1/data", Noise(4096)}});
         // Drops one byte of the end record, which leaves 21 of its 22 bytes.
         return zip.left(zip.size() - 1);
     },
     "cannot be opened"},
    {"Encrypted",
     [] {
         return Archive({{"p1/data", "secret", ZIP_CM_DEFLATE, true}});
     },
     R"(entry "p1/data" is encrypted)"},
    {"UnknownCompression",
     [] {
         return Patched(Archive({{"p1/data", "data"}}), "p1/data", 10, 8, LittleEndian(6, 2)); // imploded
     },
     "is compressed in a way that is not supported"},
    {"NoBookRecord",
     [] {
         return BuildArchive({{"p1/PageData.dat", "page"}});
     },
     "holds no book record"},
    {"BookRecordIsAFolder",
     [] {
         // The trailing slash makes this a folder entry, so the right name alone does not count as
         // a book record.
         return BuildArchive({{"WorkBookData.dat/", ""}, {"p1/x", "x"}});
     },
     "holds no book record"},
    {"UnreadableBookRecord",
     [] {
         return BuildArchive({{"WorkBookData.dat", "<DrawingBookData><Name>"}});
     },
     "cannot be opened. The book record could not be read"},
    {"BookRecordOfAnotherKind",
     [] {
         // This record is written by the app's own writer but describes a page, so its being
         // readable is not enough.
         return BuildArchive({{"WorkBookData.dat", RecordXml::WritePageData({})}});
     },
     "cannot be opened. The book record could not be read"},
};

class HostileArchive : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileArchive, IsRefusedAndChangesNothing) {
    const HostileCase& row = GetParam();
    // Gives the refused import something to damage: a working folder with a record and a file that
    // the archive does not contain.
    Await(DrawingPersistence::SaveDrawingBookData(BookWithPages({"p1"})));
    testing::WriteFile(WorkBookPath() + "/p1/keep.bin", "kept");
    const QString document = WriteDocument(row.build());
    ZipTasks::SetLimitsForTesting(row.limits);
    // Taken after the document is built and written, because both steps change the data directory.
    const auto before = Tree(testing::DataDir());

    const QString failure = FailureOf([&] { Import(document); });
    EXPECT_TRUE(failure.contains(QString::fromUtf8(row.failure))) << failure.toStdString();
    // Byte for byte, with no staging folder left beside the working folder and nothing written outside it.
    EXPECT_EQ(Tree(testing::DataDir()), before);
}

// The label becomes part of the test's name, so it has to be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(ZipTasks, HostileArchive, ::testing::ValuesIn(hostileCases),
                         [](const auto& info) { return std::string(info.param.label); });

// One archive that the import has to accept. The tree lists the resulting paths in sorted order,
// with folders ending in "/".
struct AcceptedCase {
    const char* label;
    QList<RawEntry> entries;
    QStringList tree;
};

// The first four rows carry an empty book record, which is accepted, while the refused cases show
// that a cut-off record is not. Parent folders appear in the expected trees without an entry of
// their own, such as "nested/" for "nested/folder/".
const AcceptedCase acceptedCases[] = {
    {"NestedPathMakesItsFolders",
     {{"WorkBookData.dat", ""}, {"p/sub/x", "x"}},
     {"WorkBookData.dat", "p/", "p/sub/", "p/sub/x"}},
    {"FolderEntryOnlyMakesTheFolder",
     {{"WorkBookData.dat", ""}, {"dir/", ""}, {"nested/folder/", ""}},
     {"WorkBookData.dat", "dir/", "nested/", "nested/folder/"}},
    {"BackslashesAreSeparators",
     {{"WorkBookData.dat", ""}, {"p1\\InkStrokes.gif", "ink"}},
     {"WorkBookData.dat", "p1/", "p1/InkStrokes.gif"}},
    {"FolderEntryAfterItsFiles",
     {{"WorkBookData.dat", ""}, {"p1/x", "x"}, {"p1/", ""}},
     {"WorkBookData.dat", "p1/", "p1/x"}},
    {"ReadableRecordAndUnicodeNames",
     {{"WorkBookData.dat", RecordXml::WriteDrawingBookData(DrawingBookData{})}, {"p1/\u00e4\u00f6\u00fc.txt", "u"}},
     {"WorkBookData.dat", "p1/", "p1/\u00e4\u00f6\u00fc.txt"}},
};

class AcceptedArchive : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedArchive, ReplacesTheWorkingFolder) {
    const AcceptedCase& row = GetParam();
    Await(DrawingPersistence::SaveDrawingBookData(BookWithPages({"old"})));
    // A leftover from before the import. It would appear in the tree if the archive were merged
    // into the folder instead of replacing it.
    testing::WriteFile(WorkBookPath() + "/old/gone.bin", "gone");
    Import(WriteDocument(BuildArchive(row.entries)));

    const auto tree = Tree(WorkBookPath());
    EXPECT_EQ(Names(tree), row.tree);
    for (const RawEntry& entry : row.entries) {
        if (!entry.Name.endsWith('/')) {
            // The name is converted the way the import does it before the lookup. A missing file
            // would look like an empty one here, because value() returns an empty array, but the
            // comparison of names above has already ruled that out.
            EXPECT_EQ(tree.value(QString::fromUtf8(entry.Name).replace('\\', '/')), entry.Data) << entry.Name.data();
        }
    }
    EXPECT_EQ(QDir(LocalPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"WorkBook"});
}

INSTANTIATE_TEST_SUITE_P(ZipTasks, AcceptedArchive, ::testing::ValuesIn(acceptedCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ZipTasksDocument, AFailedSwapLeavesTheWorkingFolderAsItWas) {
    using Fault = ZipTasks::Fault;
    // Each row first makes the one-step exchange fail, so that the import falls back to two
    // renames, and then fails one of those. In the second row the working folder has already been
    // moved aside and has to be moved back.
    const QList<QList<Fault>> failing = {
        {Fault::ExchangeFolders, Fault::MoveAsideWorkBook},
        {Fault::ExchangeFolders, Fault::MoveInImport},
    };
    MakeWorkBook();
    QDir().mkpath(DocsPath());
    const QString document = DocsPath() + "/Book.mq";
    Export(document);
    testing::WriteFile(WorkBookPath() + "/p1/PageData.dat", "changed since");
    const auto before = Tree(testing::DataDir());

    for (const auto& faults : failing) {
        ZipTasks::SetFaultForTesting([faults](Fault fault, const QString&) { return faults.contains(fault); });
        const QString failure = FailureOf([&] { Import(document); });
        EXPECT_TRUE(failure.contains("could not replace the working folder")) << failure.toStdString();
        // The same snapshot serves both rounds, since each failed import has to leave the data
        // directory exactly as it found it, staging folders included.
        EXPECT_EQ(Tree(testing::DataDir()), before);
    }

    // Where folders cannot be exchanged in one step, the two renames do it.
    ZipTasks::SetFaultForTesting([](Fault fault, const QString&) { return fault == Fault::ExchangeFolders; });
    Import(document);
    EXPECT_NE(testing::ReadFile(WorkBookPath() + "/p1/PageData.dat"), "changed since");
    EXPECT_EQ(QDir(LocalPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"WorkBook"});
}

TEST(ZipTasksDocument, AFailedSwapWithoutAWorkingFolderLeavesNone) {
    MakeWorkBook();
    QDir().mkpath(DocsPath());
    const QString document = DocsPath() + "/Book.mq";
    Export(document);
    QDir(WorkBookPath()).removeRecursively();
    const auto before = Tree(testing::DataDir());

    // No exchange fault is needed here: without a working folder there is nothing to swap with,
    // and the move of the import is the step that fails.
    ZipTasks::SetFaultForTesting(
        [](ZipTasks::Fault fault, const QString&) { return fault == ZipTasks::Fault::MoveInImport; });
    EXPECT_TRUE(FailureOf([&] { Import(document); }).contains("could not replace the working folder"));
    EXPECT_EQ(Tree(testing::DataDir()), before);
    // The second import succeeds with the same document, so the failed one left nothing that
    // stands in its way.
    ZipTasks::SetFaultForTesting({});
    Import(document);
    EXPECT_TRUE(QFileInfo(WorkBookPath() + "/WorkBookData.dat").isFile());
}

TEST(ZipTasksDocument, WritesAskedForEarlierComeFirst) {
    const auto book = BookWithPages({"p1"});
    Await(DrawingPersistence::SaveDrawingBookData(book));
    QDir().mkpath(DocsPath());
    const QString document = DocsPath() + "/Book.mq";

    book->SetDrawingBookName("Asked before the export");
    // The save is only started here. The export has to wait for it, or the document would carry
    // the record from before the name was set.
    auto save = DrawingPersistence::SaveDrawingBookData(book); // not awaited yet
    Export(document);
    Await(std::move(save));
    // Removed so that the text searched for below can come only from the document.
    QDir(WorkBookPath()).removeRecursively();
    Import(document);
    EXPECT_TRUE(testing::ReadFile(WorkBookPath() + "/WorkBookData.dat").contains("Asked before the export"));

    // A write asked for before an import lands in the folder the import replaces.
    auto late = std::make_shared<DrawingPage>();
    late->Id = "late";
    // Started but not awaited before the import. If it ran after the swap, it would create the
    // folder "late" in the imported working folder, and the check below would find it.
    auto write = DrawingPersistence::SavePageImageData(late);
    Import(document);
    Await(std::move(write));
    EXPECT_FALSE(QFileInfo::exists(WorkBookPath() + "/late"));
}

TEST(ZipTasksDocument, ExportFailsNamingAFileThatCannotBeRead) {
    const QString victim = "/p1/0123456789abcdef0123456789abcdef.mp4";
    const struct {
        const char* label;
        // The rows that change the file return false once that has worked, so the real read goes
        // on and meets the changed file.
        std::function<bool(const QString& path)> onRead; // true: the read fails at once
    } cases[] = {
        {"refused", [](const QString&) { return true; }},
        {"vanished", [](const QString& path) { return !QFile::remove(path); }},
        {"replaced by a pipe",
         [](const QString& path) {
             QFile::remove(path);
             // mkfifo returns 0 on success, so the hook then lets the read continue. Opening a
             // pipe for reading normally blocks until a writer appears, so an export that opened
             // it like a plain file would hang here.
             return ::mkfifo(QFile::encodeName(path).constData(), 0600) != 0;
         }},
        {"replaced by a link",
         [](const QString& path) {
             QFile::remove(path);
             // The link leads to a file that exists and can be read, so the export has to fail
             // because of the link itself and not because of its target.
             return !QFile::link(WorkBookPath() + "/WorkBookData.dat", path);
         }},
    };
    for (const auto& row : cases) {
        // Three of the rows destroy the media file, so each round starts from a fresh working
        // folder.
        QDir(WorkBookPath()).removeRecursively();
        MakeWorkBook();
        const QString document = WriteDocument("the previous document");
        const auto before = Tree(DocsPath());
        // Acts only on the read of the media file. The hook refers to the loop's current row and
        // is removed before the round ends.
        ZipTasks::SetFaultForTesting([&row](ZipTasks::Fault fault, const QString& path) {
            return fault == ZipTasks::Fault::ReadFile && path.endsWith("abcdef.mp4") && row.onRead(path);
        });
        const QString failure = FailureOf([&] { Export(document); });
        ZipTasks::SetFaultForTesting({});
        EXPECT_TRUE(failure.contains(WorkBookPath() + victim)) << row.label << ": " << failure.toStdString();
        EXPECT_EQ(Tree(DocsPath()), before) << row.label; // the previous document whole, no temporary file
    }
}

TEST(ZipTasksDocument, ExportFailsNamingAFileWithoutReadPermission) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root; the fault hook cases cover the failure";
    MakeWorkBook();
    const QString file = WorkBookPath() + "/p2/empty.bin";
    // Leaves write permission but takes away reading. The file is empty, yet it still has to be
    // opened, so the export must name it rather than pack an empty entry.
    QFile::setPermissions(file, QFileDevice::WriteOwner);
    const QString document = WriteDocument("the previous document");
    const QString failure = FailureOf([&] { Export(document); });
    // Restored before the checks, so the file is readable again whatever they find.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_TRUE(failure.contains(file)) << failure.toStdString();
    EXPECT_EQ(testing::ReadFile(document), "the previous document");
}

TEST(ZipTasksDocument, AFailedReplaceLeavesThePreviousDocumentWhole) {
    MakeWorkBook();
    QDir().mkpath(DocsPath());
    const QString document = DocsPath() + "/Book.mq";
    Export(document);
    const auto before = Tree(DocsPath());
    // Makes the archive that would be written differ from the existing one, so a replacement that
    // went through despite the fault would be noticed.
    testing::WriteFile(WorkBookPath() + "/p1/PageData.dat", "changed since");

    ZipTasks::SetFaultForTesting(
        [](ZipTasks::Fault fault, const QString&) { return fault == ZipTasks::Fault::ReplaceDocument; });
    const QString failure = FailureOf([&] { Export(document); });
    EXPECT_TRUE(failure.contains("could not be written (replacing the file failed")) << failure.toStdString();
    EXPECT_EQ(Tree(DocsPath()), before);

    // The export does not create the missing folder, and the tree comparison below would show it
    // if it did.
    const QString missingFolder = DocsPath() + "/none/Book.mq";
    EXPECT_TRUE(FailureOf([&] { Export(missingFolder); }).contains("could not be written"));
    EXPECT_EQ(Tree(DocsPath()), before);
}

TEST(ZipTasksDocument, ExportRefusesWhatTheDocumentCouldNotHold) {
    MakeWorkBook();
    const QString document = WriteDocument("the previous document");
    // The working folder has nine files, above the limit of five. Its media file has 307200 bytes,
    // which exceeds 102400 for one entry in the second row. In the third row it fits the 1 MiB
    // allowed per entry but exceeds the total of 204800.
    const struct {
        ZipLimits limits;
        QString failure;
    } cases[] = {
        {{5, 1 << 20, 1 << 30}, "holds more than the 5 files a document may hold"},
        {{100, 100 * 1024, 1 << 30}, WorkBookPath() + "/p1/0123456789abcdef0123456789abcdef.mp4\" is larger than"},
        {{100, 1 << 20, 200 * 1024}, "holds more than the 204800 bytes a document may hold"},
    };
    // A document inside the working folder would lie among the files being packed, so the path is
    // refused before anything is created there.
    const QString inside = FailureOf([&] { Export(WorkBookPath() + "/p1/Inside.mq"); });
    EXPECT_TRUE(inside.startsWith("Invalid argument")) << inside.toStdString();
    EXPECT_FALSE(QFileInfo::exists(WorkBookPath() + "/p1/Inside.mq"));
    for (const auto& row : cases) {
        ZipTasks::SetLimitsForTesting(row.limits);
        const QString failure = FailureOf([&] { Export(document); });
        EXPECT_TRUE(failure.contains(row.failure)) << failure.toStdString();
        EXPECT_EQ(testing::ReadFile(document), "the previous document");
    }
}

TEST(ZipTasks, UnzipIntoAFolderReplacesLinksInsteadOfWritingThroughThem) {
    const QString outside = testing::DataDir() + "/outside.txt";
    testing::WriteFile(outside, "must stay");
    const QString target = testing::DataDir() + "/target";
    QDir().mkpath(target + "/p1");
    // The link sits exactly where the archive has the file "p1/x". Opening that path for writing
    // would follow it and overwrite the file outside the target folder.
    ASSERT_TRUE(QFile::link(outside, target + "/p1/x"));
    testing::WriteFile(target + "/WorkBookData.dat", "older");
    const QString document = WriteDocument(BuildArchive({{"WorkBookData.dat", "newer"}, {"p1/x", "from the archive"}}));

    Await(ZipTasks::UnZipFileAsync(StorageFile(document), StorageFolder(target)));
    EXPECT_EQ(testing::ReadFile(outside), "must stay");
    EXPECT_FALSE(QFileInfo(target + "/p1/x").isSymLink());
    EXPECT_EQ(testing::ReadFile(target + "/p1/x"), "from the archive");
    EXPECT_EQ(testing::ReadFile(target + "/WorkBookData.dat"), "newer");

    // A target folder that does not exist is an invalid argument and is not created, as the last
    // check confirms. The same holds for a source folder in ZipFolder.
    const QString missing = FailureOf(
        [&] { Await(ZipTasks::UnZipFileAsync(StorageFile(document), StorageFolder(testing::DataDir() + "/none"))); });
    EXPECT_TRUE(missing.startsWith("Invalid argument")) << missing.toStdString();
    const QString noFolder = FailureOf([&] {
        Await(ZipTasks::ZipFolder(StorageFolder(testing::DataDir() + "/none"), StorageFile(DocsPath() + "/x.mq")));
    });
    EXPECT_TRUE(noFolder.startsWith("Invalid argument")) << noFolder.toStdString();
    EXPECT_FALSE(QFileInfo::exists(testing::DataDir() + "/none"));
}

TEST(ZipTasks, FolderAndPathQuestionsNeverFail) {
    const StorageFolder folder(testing::DataDir());
    QDir().mkpath(testing::DataDir() + "/sub");
    testing::WriteFile(testing::DataDir() + "/file", "x");
    // The answer is yes only for an existing folder directly inside the given one: a file, a
    // missing name, a path with ".." and a default-constructed folder give false without throwing.
    EXPECT_TRUE(ZipTasks::IfFolderExistsAsync(folder, "sub"));
    EXPECT_FALSE(ZipTasks::IfFolderExistsAsync(folder, "file"));
    EXPECT_FALSE(ZipTasks::IfFolderExistsAsync(folder, "none"));
    EXPECT_FALSE(ZipTasks::IfFolderExistsAsync(folder, "../sub"));
    EXPECT_FALSE(ZipTasks::IfFolderExistsAsync(StorageFolder(), "sub"));

    EXPECT_FALSE(ZipTasks::IfPathContainDirectory(QString()));
    EXPECT_FALSE(ZipTasks::IfPathContainDirectory(""));
    EXPECT_FALSE(ZipTasks::IfPathContainDirectory("WorkBookData.dat"));
    EXPECT_TRUE(ZipTasks::IfPathContainDirectory("p1/InkStrokes.gif"));
}

// --- A lying entry ---

TEST(ZipTasksDocument, AnEntryHoldingMoreThanItDeclaresIsRefusedBeforeItFillsTheDisk) {
    Await(DrawingPersistence::SaveDrawingBookData(BookWithPages({"p1"})));
    testing::WriteFile(WorkBookPath() + "/p1/keep.bin", "kept");
    constexpr quint32 declared = 1000;
    // Deflated zeros: a few tens of kilobytes that unpack to 32 MiB, well within the entry limit.
    const QByteArray bomb = WithDeclaredSize(
        BuildArchive({{"WorkBookData.dat", Record()}, {"p1/InkStrokes.gif", QByteArray(32 << 20, '\0')}}),
        "p1/InkStrokes.gif", declared);
    // Written before the size limit below takes effect, because the document itself is larger than
    // 1000 bytes.
    const QString document = WriteDocument(bomb);
    const auto before = Tree(testing::DataDir());

    // Declared outside the block so that the limit ends with the block, and the checks and the
    // snapshot run without it.
    QString failure;
    {
        // Any write past the declared size fails as on a full disk, so an unpacker that went on would say so.
        const testing::FileSizeLimit limit(declared);
        failure = FailureOf([&] { Import(document); });
    }
    EXPECT_TRUE(failure.contains(R"(entry "p1/InkStrokes.gif" could not be unpacked: it is damaged: it holds more )"
                                 R"(than the 1000 bytes its header declares)"))
        << failure.toStdString();
    EXPECT_EQ(Tree(testing::DataDir()), before);
}

// --- Crash leftovers ---

// Copies every file and folder under from, hidden ones included, to to.
void CopyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + "/" + QDir(from).relativeFilePath(path);
        // Folders are created explicitly, so empty ones are copied too.
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else
            testing::WriteFile(target, testing::ReadFile(path));
    }
}

// The one entry of local whose name starts with prefix.
QString StagedPath(const QString& prefix) {
    // QDir::Hidden is needed for names that start with a dot. With no match the check fails, and
    // value(0) gives an empty name instead of reading out of range.
    const QStringList names = QDir(LocalPath()).entryList({prefix + "*"}, QDir::Dirs | QDir::Hidden);
    EXPECT_EQ(names.size(), 1) << prefix.toStdString();
    return LocalPath() + "/" + names.value(0);
}

// RENAME_EXCHANGE swaps the two names in one step. Both paths must exist and lie on the same file
// system. The assertion ends only this helper on failure, not the calling test.
void Exchange(const QString& a, const QString& b) {
    ASSERT_EQ(::renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD, QFile::encodeName(b).constData(),
                          RENAME_EXCHANGE),
              0);
}

// A crash state is described in two parts: the point where the local folder is copied during a
// real import, and what is then done to that copy by hand to reach later points.
struct ImportCrashCase {
    const char* label;
    ZipTasks::Fault crashBefore; // the local folder is left as it was when this step came
    std::function<void()> then;  // what the import did after that step before the crash
    bool documentIsTheBook;      // else the working folder from before the import
};

// While staging, and with the working folder set aside but the import not yet moved in, the
// previous book has to survive. Once the import has taken the name of the working folder, by
// exchange or by rename, the document counts as the book and the old folder is a leftover. The
// exchange is done by hand because the test switches it off in the import.
const ImportCrashCase importCrashCases[] = {
    {"WhileTheDocumentWasStaged", ZipTasks::Fault::MoveAsideWorkBook, [] {}, false},
    {"AfterTheFoldersWereExchanged", ZipTasks::Fault::MoveAsideWorkBook,
     [] { Exchange(StagedPath(WorkingFolderLeftovers::ImportFolderPrefix), WorkBookPath()); }, true},
    {"WithTheWorkingFolderSetAside", ZipTasks::Fault::MoveInImport, [] {}, false},
    {"BeforeTheSetAsideFolderWasRemoved", ZipTasks::Fault::MoveInImport,
     [] { ASSERT_TRUE(QDir().rename(StagedPath(WorkingFolderLeftovers::ImportFolderPrefix), WorkBookPath())); }, true},
};

class ImportCrash : public ::testing::TestWithParam<ImportCrashCase> {};

TEST_P(ImportCrash, TheSweepLeavesOneWholeWorkingFolder) {
    const ImportCrashCase& row = GetParam();
    MakeWorkBook();
    QDir().mkpath(DocsPath());
    const QString document = DocsPath() + "/Book.mq";
    Export(document);
    // Kept is applied because the imported folder lacks the empty p3. The previous tree below
    // keeps it, since that folder never passes through an archive.
    const auto documentTree = Kept(Tree(WorkBookPath()));
    testing::WriteFile(WorkBookPath() + "/p1/PageData.dat", "changed since");
    const auto previousTree = Tree(WorkBookPath());

    // The real import, stopped where a crash would stop it; the exchange in one step is not there.
    const QString crashed = testing::DataDir() + "/crashed";
    // The copy is made just before the chosen step. The hook then fails that step, and the import
    // cleans up after itself in the real folder, so only the copy still shows the state of a
    // crash.
    ZipTasks::SetFaultForTesting([&](ZipTasks::Fault fault, const QString&) {
        if (fault == row.crashBefore)
            CopyTree(LocalPath(), crashed);
        return fault == row.crashBefore || fault == ZipTasks::Fault::ExchangeFolders;
    });
    EXPECT_FALSE(FailureOf([&] { Import(document); }).isEmpty());
    ZipTasks::SetFaultForTesting({});
    const QString local = LocalPath();
    // The tidied local folder makes way for the copy, so the sweep sees the interrupted state
    // under the usual path.
    ASSERT_TRUE(QDir(local).removeRecursively());
    ASSERT_EQ(::rename(QFile::encodeName(crashed).constData(), QFile::encodeName(local).constData()), 0);
    row.then();
    // Makes sure there is something to sweep. With a single entry the test could pass without the
    // sweep doing anything.
    ASSERT_GT(QDir(LocalPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);

    Await(WorkingFolderLeftovers::Sweep());
    EXPECT_EQ(QDir(LocalPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"WorkBook"});
    EXPECT_EQ(Tree(WorkBookPath()), row.documentIsTheBook ? documentTree : previousTree);
}

INSTANTIATE_TEST_SUITE_P(ZipTasks, ImportCrash, ::testing::ValuesIn(importCrashCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The name the real atomic write gives its temporary file beside target.
QString InterruptedWrite(const QString& target) {
    const QDir folder = QFileInfo(target).absoluteDir();
    // Files present before the write, including temporaries from earlier calls for the same
    // folder. The name that is new at the rename stage is the one wanted.
    const QStringList earlier = folder.entryList(QDir::Files | QDir::Hidden);
    QString temporary;
    platform::SetAtomicWriteFaultForTesting([&](platform::AtomicWriteStage stage, const QString&) {
        if (stage != platform::AtomicWriteStage::Rename)
            return false;
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
            if (!earlier.contains(name))
                temporary = folder.filePath(name);
        return true; // the crash: the temporary stays, the target was never replaced
    });
    EXPECT_FALSE(FailureOf([&] { platform::AtomicWrite(target, "half of the new content"); }).isEmpty());
    platform::SetAtomicWriteFaultForTesting({});
    EXPECT_FALSE(temporary.isEmpty()) << target.toStdString();
    // Written again under the name that was found, so the file exists whatever the failing write
    // did with it.
    testing::WriteFile(temporary, "half of the new content");
    return temporary;
}

TEST(ZipTasksDocument, InterruptedWritesAreNeverPackedAndTheSweepRemovesOnlyThem) {
    MakeWorkBook();
    // Look-alikes that are the person's own files, and ink set aside as unreadable: all stay.
    testing::WriteFile(WorkBookPath() + "/p2/report.tmp-ABCDEF", "no leading dot");
    testing::WriteFile(WorkBookPath() + "/p2/.notes.tmp-ABC", "short suffix");
    testing::WriteFile(WorkBookPath() + "/p2/.WorkBook.import-ABCDEF", "not in the local folder");
    // Ink set aside stays in the working folder and survives the sweep, but it is not packed into
    // the document. That is why it is taken out of the expected entries below.
    const QString setAside = "p1/" + DrawingPersistence::UnreadableInkFilePrefix + "20240501T101500Z.gif";
    testing::WriteFile(WorkBookPath() + "/" + setAside, "ink that could not be read");
    const auto before = Tree(WorkBookPath());
    // Created after the snapshot, so after the sweep the tree has to equal the snapshot exactly.
    // The last target has a name of 250 letters, which leaves too little of the usual 255 bytes
    // for the added parts.
    const QStringList temporaries = {
        InterruptedWrite(WorkBookPath() + "/WorkBookData.dat"), InterruptedWrite(WorkBookPath() + "/p1/InkStrokes.gif"),
        InterruptedWrite(WorkBookPath() + "/p2/deep/er/leaf.bin"),
        InterruptedWrite(WorkBookPath() + "/p1/" + QString(250, u'n')), // a name cut to fit
    };

    QDir().mkpath(DocsPath());
    const QString document = DocsPath() + "/Book.mq";
    Export(document);
    QStringList entries;
    for (const auto& [name, method] : EntriesOf(document))
        entries.append(name);
    QStringList expected;
    for (const QString& name : Names(Kept(before)))
        if (!name.endsWith("/") && name != setAside)
            expected.append(name);
    // Both lists are sorted because their orders differ: the archive puts files before subfolders,
    // while the snapshot is ordered by the whole path.
    entries.sort();
    expected.sort();
    EXPECT_EQ(entries, expected);

    Await(WorkingFolderLeftovers::Sweep());
    EXPECT_EQ(Tree(WorkBookPath()), before);
    for (const QString& temporary : temporaries)
        EXPECT_FALSE(QFileInfo::exists(temporary)) << temporary.toStdString();
}

} // namespace
} // namespace mq
