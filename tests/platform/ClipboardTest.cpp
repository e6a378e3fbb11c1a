/*
 * Checks the clipboard wrapper from both sides: what SetContent leaves on Qt's clipboard for other
 * programs, and what GetContent makes of data the wrapper did not write. The tests put content
 * there through SetContent, SetForeign or QClipboard itself, then take a view and await its
 * getters, or look at the mime data directly through Raw. They share one piece of state, the
 * process-wide QClipboard, which the fixture empties around each test. The file-list cases are
 * table-driven: a UriCase prepares its files and names a path, and KindOf reduces the view's items
 * to one verdict on that path.
 */
#include "platform/core/Clipboard.h"

#include "platform/imaging/Bitmap.h"
#include "platform/imaging/Codecs.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMimeData>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace mq::platform {
namespace {

using mq::testing::Await;
using mq::testing::DataDir;
using mq::testing::WriteFile;

// Puts data on the clipboard as another application would, format by format.
void SetForeign(const QMap<QString, QByteArray>& formats) {
    auto data = std::make_unique<QMimeData>();
    for (auto it = formats.cbegin(); it != formats.cend(); ++it)
        data->setData(it.key(), it.value());
    // QClipboard takes ownership of the mime data, so the pointer is released here; keeping it in
    // the unique_ptr would free it twice.
    QGuiApplication::clipboard()->setMimeData(data.release());
}

// Looks past the wrapper at what is on the clipboard now. The object belongs to the clipboard and
// may be gone after the next change, so fetch it anew instead of keeping the pointer.
const QMimeData* Raw() {
    return QGuiApplication::clipboard()->mimeData();
}

// Keeping the encoded bytes lets a test compare the result byte for byte, not just pixel by pixel.
QByteArray Png(const QImage& image) {
    return EncodeImage(image, ImageFormat::Png, 96);
}

// The encoded form escapes characters that have a meaning in a URL, so the whole file name stays
// part of the path.
QByteArray FileUrl(const QString& path) {
    return QUrl::fromLocalFile(path).toEncoded();
}

// Dropped means that no item, file or folder, carries the path in question.
enum class Kind { File, Folder, Dropped };

// The first item with exactly this path decides. Paths are compared as plain strings, so an item
// reported under another spelling, such as a link's target, counts as Dropped.
Kind KindOf(const QList<StorageItem>& items, const QString& path) {
    for (const StorageItem& item : items) {
        if (const auto* file = std::get_if<StorageFile>(&item); file && file->Path() == path)
            return Kind::File;
        if (const auto* folder = std::get_if<StorageFolder>(&item); folder && folder->Path() == path)
            return Kind::Folder;
    }
    return Kind::Dropped;
}

// The clipboard outlives a single test, so it is cleared on both sides: before, against whatever
// was there already, and after, so that nothing leaks into the next test.
class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override { QGuiApplication::clipboard()->clear(); }
    void TearDown() override { QGuiApplication::clipboard()->clear(); }
};

TEST_F(ClipboardTest, AnEmptyClipboardHoldsNothing) {
    const DataPackageView view = Clipboard::GetContent();
    EXPECT_FALSE(view.Contains(StandardDataFormats::Text));
    EXPECT_FALSE(view.Contains(StandardDataFormats::Bitmap));
    EXPECT_FALSE(view.Contains(StandardDataFormats::StorageItems));
    EXPECT_TRUE(view.Properties().isEmpty());
    // The getters may be awaited even when Contains is false; they then finish with an empty
    // value.
    EXPECT_EQ(Await(view.GetTextAsync()), QString());
    EXPECT_TRUE(Await(view.GetBitmapAsync()).isEmpty());
    EXPECT_TRUE(Await(view.GetStorageItemsAsync()).isEmpty());
}

TEST_F(ClipboardTest, TextAndPropertiesComeBackAndTravelAsFormatsOfTheirOwn) {
    // The text has non-ASCII letters and a line break, and the second property name has a dot, an
    // underscore, a digit and a hyphen, all of which must get through unchanged.
    DataPackage package;
    package.SetText(QStringLiteral("Grüße; two\nlines"));
    package.Properties().insert(QStringLiteral("TavrelNote"), QStringLiteral("1,5;30;300;200;#FFFEE66E"));
    package.Properties().insert(QStringLiteral("Other.name_2-x"), QString());
    Clipboard::SetContent(package);

    ASSERT_NE(Raw(), nullptr);
    EXPECT_EQ(Raw()->text(), QStringLiteral("Grüße; two\nlines"));
    // A property travels beside the text under its own mime type, so programs that paste the text
    // never see it.
    EXPECT_EQ(Raw()->data(Clipboard::PropertyMimeType(QStringLiteral("TavrelNote"))),
              QByteArray("1,5;30;300;200;#FFFEE66E"));

    const DataPackageView view = Clipboard::GetContent();
    EXPECT_TRUE(view.Contains(StandardDataFormats::Text));
    EXPECT_FALSE(view.Contains(StandardDataFormats::Bitmap));
    EXPECT_FALSE(view.Contains(StandardDataFormats::StorageItems));
    EXPECT_EQ(Await(view.GetTextAsync()), QStringLiteral("Grüße; two\nlines"));
    // The whole map is compared, so the property with the empty value has to survive as well and
    // not vanish as if it had never been set.
    EXPECT_EQ(view.Properties(), package.Properties());
}

TEST_F(ClipboardTest, PropertiesWithUnusableNamesAreNotWrittenNorRead) {
    // Three names are unusable: one has a space, one a slash, and one is 65 characters long. The
    // fourth shows that a bad name costs only its own property and not the rest of the package.
    DataPackage package;
    package.SetText(QStringLiteral("x"));
    package.Properties().insert(QStringLiteral("with space"), QStringLiteral("1"));
    package.Properties().insert(QStringLiteral("slash/name"), QStringLiteral("1"));
    package.Properties().insert(QString(65, u'a'), QStringLiteral("1"));
    package.Properties().insert(QStringLiteral("Good"), QStringLiteral("2"));
    Clipboard::SetContent(package);
    // This round trip passes through both the writer and the reader. The foreign data below
    // bypasses the writer, so there the reader has to do the filtering by itself.
    EXPECT_EQ(Clipboard::GetContent().Properties(), (QMap<QString, QString>{{QStringLiteral("Good"), "2"}}));

    // Another application may name formats as it likes; only valid names are read, each value capped.
    SetForeign({{Clipboard::PropertyMimeType(QStringLiteral("bad name")), "1"},
                {Clipboard::PropertyMimeType(QString()), "1"},
                {Clipboard::PropertyMimeType(QStringLiteral("Huge")), QByteArray(Clipboard::MaxPropertyBytes + 1, '1')},
                {Clipboard::PropertyMimeType(QStringLiteral("Fine")), "3;4"}});
    // The value one byte over MaxPropertyBytes is left out altogether, not shortened to the limit,
    // and the empty name is rejected like the one with a space.
    EXPECT_EQ(Clipboard::GetContent().Properties(), (QMap<QString, QString>{{QStringLiteral("Fine"), "3;4"}}));
}

TEST_F(ClipboardTest, ABitmapGoesOutAsPngOtherApplicationsRead) {
    QImage picture = CreateBitmap(40, 20, QColor(10, 200, 30));
    const QByteArray png = Png(picture);
    DataPackage package;
    package.SetBitmap(png);
    package.Properties().insert(QStringLiteral("TavrelImage"), QStringLiteral("1.5;30"));
    Clipboard::SetContent(package);

    EXPECT_TRUE(Raw()->hasFormat(QStringLiteral("image/png")));
    const DataPackageView view = Clipboard::GetContent();
    EXPECT_TRUE(view.Contains(StandardDataFormats::Bitmap));
    EXPECT_FALSE(view.Contains(StandardDataFormats::Text));
    // The caller gets back exactly the bytes that were set, so whatever the encoder stored in the
    // PNG is kept.
    EXPECT_EQ(Await(view.GetBitmapAsync()), png);
    EXPECT_EQ(view.Properties().value(QStringLiteral("TavrelImage")), QStringLiteral("1.5;30"));
}

TEST_F(ClipboardTest, PicturesInOtherFormatsAndDecodedOnesAreGivenAsEncodedBytes) {
    const QImage picture = CreateBitmap(30, 10, QColor(200, 20, 20));
    QByteArray bmp = EncodeImage(picture, ImageFormat::Bmp, 96);
    SetForeign({{QStringLiteral("image/bmp"), bmp}});
    DataPackageView view = Clipboard::GetContent();
    ASSERT_TRUE(view.Contains(StandardDataFormats::Bitmap));
    // A foreign picture keeps its own encoding, so users of GetBitmapAsync must be ready to decode
    // more than PNG.
    EXPECT_EQ(Await(view.GetBitmapAsync()), bmp);

    // A picture this process put on the clipboard without encoding it.
    QGuiApplication::clipboard()->setImage(picture);
    view = Clipboard::GetContent();
    ASSERT_TRUE(view.Contains(StandardDataFormats::Bitmap));
    // Only an image object was put on the clipboard, so there are no original bytes to compare
    // with. The test decodes the result and compares pictures instead, which a lossy encoding
    // would fail.
    const QImage decoded = DecodeImage(Await(view.GetBitmapAsync()));
    EXPECT_EQ(decoded, picture);
}

TEST_F(ClipboardTest, OversizedContentCountsAsAbsent) {
    // One pixel over the limit in width but only one pixel high, so the side length is exceeded
    // while the image itself stays small.
    QGuiApplication::clipboard()->setImage(QImage(Clipboard::MaxBitmapSide + 1, 1, QImage::Format_ARGB32));
    EXPECT_FALSE(Clipboard::GetContent().Contains(StandardDataFormats::Bitmap));

    SetForeign({{QStringLiteral("text/plain"), QByteArray(Clipboard::MaxTextBytes + 1, 'a')}});
    // Text over the limit is not cut to size; the view acts as if no text had been offered.
    EXPECT_FALSE(Clipboard::GetContent().Contains(StandardDataFormats::Text));

    // An unreadable picture format is no bitmap.
    SetForeign({{QStringLiteral("image/x-made-up"), "abc"}});
    EXPECT_FALSE(Clipboard::GetContent().Contains(StandardDataFormats::Bitmap));
}

TEST_F(ClipboardTest, TheViewKeepsTheContentItWasTakenFrom) {
    DataPackage first;
    first.SetText(QStringLiteral("first"));
    first.Properties().insert(QStringLiteral("P"), QStringLiteral("1"));
    Clipboard::SetContent(first);
    // The view is taken before the second SetContent, which replaces the clipboard's mime data, so
    // it cannot rely on that object staying alive.
    const DataPackageView view = Clipboard::GetContent();

    DataPackage second;
    second.SetBitmap(Png(CreateBitmap(4, 4, Qt::red)));
    Clipboard::SetContent(second);

    // The second package has a bitmap but neither text nor properties, so a view that went back to
    // the clipboard on demand would fail all three checks.
    EXPECT_EQ(Await(view.GetTextAsync()), QStringLiteral("first"));
    EXPECT_FALSE(view.Contains(StandardDataFormats::Bitmap));
    EXPECT_EQ(view.Properties().value(QStringLiteral("P")), QStringLiteral("1"));
}

TEST_F(ClipboardTest, TheContentVersionGrowsWithEveryChangeFromAnywhere) {
    const quint64 start = Clipboard::ContentVersion();
    DataPackage package;
    package.SetText(QStringLiteral("ours"));
    Clipboard::SetContent(package);
    const quint64 afterOurs = Clipboard::ContentVersion();
    // Only growth is required, not a step of one: versions can be compared, but not used to count
    // changes.
    EXPECT_GT(afterOurs, start);
    // This change goes around the wrapper, so the version has to follow the clipboard itself and
    // not just calls of SetContent.
    QGuiApplication::clipboard()->setText(QStringLiteral("theirs"));
    EXPECT_GT(Clipboard::ContentVersion(), afterOurs);
    const quint64 settled = Clipboard::ContentVersion();
    Clipboard::GetContent();
    // Reading must leave the version alone, or code that watches it would take its own reads for
    // new content.
    EXPECT_EQ(Clipboard::ContentVersion(), settled);
}

TEST_F(ClipboardTest, StorageItemsGoOutAsAFileListAndComeBackInOrder) {
    const QString dir = DataDir();
    WriteFile(dir + "/b clip.MP4", "video");
    WriteFile(dir + "/a.png", "picture");
    QDir(dir).mkdir(QStringLiteral("folder"));

    // The order is file, folder, file, with b before a, so neither sorting by name nor grouping by
    // kind could produce the same list.
    DataPackage package;
    package.SetStorageItems(
        {StorageFile(dir + "/b clip.MP4"), StorageFolder(dir + "/folder"), StorageFile(dir + "/a.png")});
    Clipboard::SetContent(package);

    ASSERT_TRUE(Raw()->hasUrls());
    // On an empty list value(0) gives an empty URL, so a missing entry shows up as a mismatch and
    // not as an access out of range.
    EXPECT_EQ(Raw()->urls().value(0), QUrl::fromLocalFile(dir + "/b clip.MP4"));
    const DataPackageView view = Clipboard::GetContent();
    EXPECT_TRUE(view.Contains(StandardDataFormats::StorageItems));
    EXPECT_FALSE(view.Contains(StandardDataFormats::Text));
    const QList<StorageItem> items = Await(view.GetStorageItemsAsync());
    // A wrong count ends the test here because the next lines index the list. There std::get
    // throws if an item is of the other kind, so the kind is checked along with the path.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(std::get<StorageFile>(items[0]).Path(), dir + "/b clip.MP4");
    EXPECT_EQ(std::get<StorageFolder>(items[1]).Path(), dir + "/folder");
    EXPECT_EQ(std::get<StorageFile>(items[2]).Path(), dir + "/a.png");
}

TEST_F(ClipboardTest, AFileManagersListWithItsPathsAsTextIsStorageItemsNotText) {
    const QString path = DataDir() + "/clip.mp4";
    WriteFile(path, "video");
    SetForeign(
        {{QStringLiteral("text/uri-list"), FileUrl(path) + "\r\n"}, {QStringLiteral("text/plain"), path.toUtf8()}});
    const DataPackageView view = Clipboard::GetContent();
    EXPECT_TRUE(view.Contains(StandardDataFormats::StorageItems));
    // The plain text is on the clipboard, yet both Contains and the getter hide it. Otherwise a
    // caller that asks for text first would paste the path instead of the file.
    EXPECT_FALSE(view.Contains(StandardDataFormats::Text));
    EXPECT_EQ(Await(view.GetTextAsync()), QString());
}

TEST_F(ClipboardTest, ALinkListWithoutLocalFilesIsTheTextBesideIt) {
    SetForeign({{QStringLiteral("text/uri-list"), "https://example.org/a.png\r\n"},
                {QStringLiteral("text/plain"), "https://example.org/a.png"}});
    const DataPackageView view = Clipboard::GetContent();
    // The reverse of the test above: a list alone does not make storage items, and without a local
    // file in it the plain text counts again.
    EXPECT_FALSE(view.Contains(StandardDataFormats::StorageItems));
    ASSERT_TRUE(view.Contains(StandardDataFormats::Text));
    EXPECT_EQ(Await(view.GetTextAsync()), QStringLiteral("https://example.org/a.png"));
}

// One entry of another application's file list and what the view makes of it.
struct UriCase {
    // Becomes the last part of the test's name, so it must be unique in the table and consist of
    // letters, digits and underscores.
    const char* name;
    // Builds the fixture in the folder and gives the line for the list and
    // the path the view should report.
    std::function<std::pair<QByteArray, QString>(const QString& dir)> make;
    Kind expected;
};

// Inherits the clearing of the clipboard, so it happens around each table entry too.
class ForeignFileListTest : public ClipboardTest, public ::testing::WithParamInterface<UriCase> {};

TEST_P(ForeignFileListTest, OnlyLocalRegularFilesAndFoldersAreKept) {
    const QString dir = DataDir();
    const auto [line, path] = GetParam().make(dir);
    // A good file around the entry shows the entry is judged alone.
    const QString other = dir + "/other.png";
    WriteFile(other, "x");
    // Lines starting with # are comments in a uri-list and must not turn into items; the format
    // ends its lines with CR and LF.
    SetForeign({{QStringLiteral("text/uri-list"), "# comment\r\n" + line + "\r\n" + FileUrl(other) + "\r\n"}});
    const QList<StorageItem> items = Await(Clipboard::GetContent().GetStorageItemsAsync());
    EXPECT_EQ(KindOf(items, path), GetParam().expected);
    EXPECT_EQ(KindOf(items, other), Kind::File);
    // The count catches what KindOf cannot, an extra item under some other path. A dropped entry
    // leaves only other.png, so 1; a kept one makes 2.
    EXPECT_EQ(items.size(), GetParam().expected == Kind::Dropped ? 1 : 2);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ForeignFileListTest,
    ::testing::Values(
        UriCase{"RegularFile",
                [](const QString& dir) {
                    WriteFile(dir + "/clip.mp4", "v");
                    return std::pair(FileUrl(dir + "/clip.mp4"), dir + "/clip.mp4");
                },
                Kind::File},
        UriCase{"PercentEncodedName",
                [](const QString& dir) {
                    // Left unescaped, the # would start a URL fragment and the path would end at
                    // "a b".
                    WriteFile(dir + "/a b#c.png", "v");
                    return std::pair(FileUrl(dir + "/a b#c.png"), dir + "/a b#c.png");
                },
                Kind::File},
        UriCase{"LocalhostHost",
                [](const QString& dir) {
                    WriteFile(dir + "/h.png", "v");
                    // The host localhost means this machine, so the entry is local. The URL is put
                    // together by hand to get the host in, and the slash is exempt from escaping
                    // so that the path keeps its separators.
                    return std::pair(QByteArray("file://localhost") + QUrl::toPercentEncoding(dir + "/h.png", "/"),
                                     dir + "/h.png");
                },
                Kind::File},
        UriCase{"Folder",
                [](const QString& dir) {
                    QDir(dir).mkdir(QStringLiteral("pictures"));
                    return std::pair(FileUrl(dir + "/pictures"), dir + "/pictures");
                },
                Kind::Folder},
        UriCase{"LinkToAFile",
                [](const QString& dir) {
                    WriteFile(dir + "/target.png", "v");
                    // The link is followed to find out what it leads to, but the item keeps the
                    // link's own path, which is the one KindOf looks for.
                    QFile::link(dir + "/target.png", dir + "/link.png");
                    return std::pair(FileUrl(dir + "/link.png"), dir + "/link.png");
                },
                Kind::File},
        UriCase{"MissingFile",
                [](const QString& dir) { return std::pair(FileUrl(dir + "/gone.png"), dir + "/gone.png"); },
                Kind::Dropped},
        UriCase{"NamedPipe",
                [](const QString& dir) {
                    // The pipe exists and has a video's extension, so neither its name nor a test
                    // for existence would reject it. Opening a pipe for reading can block until
                    // someone writes to it.
                    const QString path = dir + "/pipe.mp4";
                    ::mkfifo(QFile::encodeName(path).constData(), 0600);
                    return std::pair(FileUrl(path), path);
                },
                Kind::Dropped},
        UriCase{"Device", [](const QString&) { return std::pair(FileUrl("/dev/null"), QStringLiteral("/dev/null")); },
                Kind::Dropped},
        UriCase{"OtherHost",
                [](const QString& dir) {
                    // The file does exist at this path on this machine, so the entry has to be
                    // dropped because of its host; looking at the path alone would keep it.
                    WriteFile(dir + "/remote.png", "v");
                    return std::pair(QByteArray("file://otherhost") + QUrl::toPercentEncoding(dir + "/remote.png", "/"),
                                     dir + "/remote.png");
                },
                Kind::Dropped},
        UriCase{
            "WebAddress",
            [](const QString&) { return std::pair(QByteArray("https://example.org/a.png"), QStringLiteral("/a.png")); },
            Kind::Dropped},
        UriCase{"RelativePath",
                [](const QString& dir) {
                    // The file exists, but the entry has no scheme and nothing says which folder
                    // it is relative to.
                    WriteFile(dir + "/rel.png", "v");
                    return std::pair(QByteArray("rel.png"), dir + "/rel.png");
                },
                Kind::Dropped}),
    [](const ::testing::TestParamInfo<UriCase>& info) { return std::string(info.param.name); });

TEST_F(ClipboardTest, AFileListIsCappedInLengthAndCount) {
    const QString path = DataDir() + "/clip.mp4";
    WriteFile(path, "v");
    QByteArray list;
    // The same path is repeated five times beyond the limit. A result of exactly MaxStorageItems
    // shows that the surplus is cut off and that duplicates are kept, not merged.
    for (int i = 0; i < Clipboard::MaxStorageItems + 5; ++i)
        list += FileUrl(path) + "\r\n";
    SetForeign({{QStringLiteral("text/uri-list"), list}});
    EXPECT_EQ(Await(Clipboard::GetContent().GetStorageItemsAsync()).size(), Clipboard::MaxStorageItems);

    QByteArray huge = FileUrl(path) + "\r\n";
    // The padding is a comment line, which adds bytes but no items, so the list is refused for its
    // size although it names just one existing file.
    huge += "#" + QByteArray(Clipboard::MaxUriListBytes, 'x') + "\r\n";
    SetForeign({{QStringLiteral("text/uri-list"), huge}});
    // Unlike too many entries, too many bytes are not trimmed: the whole list counts as absent.
    EXPECT_FALSE(Clipboard::GetContent().Contains(StandardDataFormats::StorageItems));
}

} // namespace
} // namespace mq::platform
