/*
 * Checks the reading and writing of book and page records as XML, from whole documents down to
 * single numbers, booleans and characters. Sample records are compared with golden files in both
 * directions, and hand-written documents built by Document, Book, Page and OneItemPage cover what
 * the writer itself would not produce. The parsers for single values are tested apart, with tables
 * of accepted and rejected text. The last part feeds in damaged, oversized and random input, where
 * a reader may throw Failure and no other exception. Random data comes from fixed seeds, so each
 * run sees the same input.
 */
#include "book/RecordXml.h"

#include "platform/core/Failure.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <bit>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <random>

// Failures print strings as text and records as the XML they are written as.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
namespace mq {
// GoogleTest finds PrintTo through the namespace of the argument's type, so these overloads stand
// in mq and not in the unnamed namespace below. They call the writer under test, so a fault there
// also shows in the printed records.
static void PrintTo(const DrawingBookData& record, std::ostream* out) {
    *out << RecordXml::WriteDrawingBookData(record).toStdString();
}
static void PrintTo(const PageData& record, std::ostream* out) {
    *out << RecordXml::WritePageData(record).toStdString();
}
} // namespace mq

namespace {

using namespace mq;
using namespace mq::RecordXml;
using mq::platform::Failure;

const QString BookId = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString OtherId = QStringLiteral("fedcba9876543210fedcba9876543210");
const QString VideoId = QStringLiteral("00112233445566778899aabbccddeeff");

constexpr double Inf = std::numeric_limits<double>::infinity();
// NaN compares unequal to itself, so tests that expect it ask std::isnan instead of comparing.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Compares doubles by their stored bits. With == the values 0.0 and -0.0 are equal, while here
// they differ in the sign bit, so a lost minus sign is noticed.
quint64 Bits(double value) {
    return std::bit_cast<quint64>(value);
}

// Every code unit of a literal, embedded NULs and lone surrogates included.
template <std::size_t N> QString Utf16(const char16_t (&text)[N]) {
    return QString::fromUtf16(text, N - 1);
}

// A file that does not open marks the test as failed and gives an empty array, so the caller goes
// on with no data. Tests that loop over the content therefore check for emptiness first.
QByteArray Fixture(const QString& name) {
    QFile file(mq::testing::FixturePath(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

// The record a new book writes: one page, whose picture new pages take.
DrawingBookData NewBook() {
    // Name, Version and Path keep their defaults, which the test with reversed elements spells out
    // as Untitled, 2 and an empty string.
    DrawingBookData book;
    book.BackGroundImage = BookId;
    book.PageOrder = {BookId};
    return book;
}

PageImageData StickyNote() {
    PageImageData note;
    // A line break, an ampersand and angle brackets, so the golden page also covers escaping.
    note.NoteText = QStringLiteral("Buy milk\n& bread <today>");
    note.NoteBackgroundColor = QStringLiteral("#FFFEE66E");
    // The item's bounds are floats in memory.
    note.Top = 10.5f;
    note.Left = 20.25f;
    note.Width = 250.0f;
    note.Height = 250.0f;
    note.Scale = 1;
    note.ScaleCenterX = 125;
    note.ScaleCenterY = 125;
    // The three sample items carry 41, 42 and 43, so a mix-up between them shows in the
    // comparison.
    note.Zindex = 41;
    note.LayerContentType = ImageLayerContentType::Note;
    return note;
}

PageImageData PinnedImage() {
    PageImageData image;
    image.IsPinned = true;
    image.Id = OtherId;
    // Every item carries the note colour the app gives new items.
    image.NoteBackgroundColor = QStringLiteral("#FFFEE66E");
    // Every item the app writes carries a note colour, the default for images and media.
    image.NoteBackgroundColor = QStringLiteral("#FFFEE66E");
    // 0.1 has no exact float. Widened to double it is 0.10000000149011612, and the record has to
    // keep those digits for the value to read back unchanged.
    image.Top = 0.1f;
    image.Left = 300.75f;
    image.Width = 640.0f;
    image.Height = 480.0f;
    // Unlike the note, this item is scaled, rotated and moved, with a negative and a fractional
    // offset, so a swapped or dropped transform field would show.
    image.Scale = 0.5;
    image.Rotation = 30;
    image.TranslateX = -12.5;
    image.TranslateY = 8;
    image.ScaleCenterX = 320;
    image.ScaleCenterY = 240;
    image.Zindex = 42;
    image.LayerContentType = ImageLayerContentType::Image;
    return image;
}

PageImageData Video() {
    PageImageData video;
    video.IsRotationDisabled = true;
    video.Id = VideoId;
    video.AvFileName = QStringLiteral("8899aabbccddeeff0011223344556677.mp4");
    video.NoteBackgroundColor = QStringLiteral("#FFFEE66E");
    video.NoteBackgroundColor = QStringLiteral("#FFFEE66E");
    video.Top = 400.0f;
    video.Left = 900.0f;
    video.Width = 480.0f;
    video.Height = 270.0f;
    video.Scale = 1;
    video.ScaleCenterX = 240;
    video.ScaleCenterY = 135;
    video.Zindex = 43;
    video.LayerContentType = ImageLayerContentType::AV;
    return video;
}

PageData NoteImageVideoPage() {
    PageData page;
    // The note stays first: the tests for forbidden characters replace the text of item 0 and
    // expect the other two unchanged.
    page.pageImageData = {StickyNote(), PinnedImage(), Video()};
    page.Color = QStringLiteral("#FFFFFFFF");
    return page;
}

// A record document around `children`, declared as the writer declares it.
QByteArray Document(const char* root, const QByteArray& children) {
    // Both prefixes are declared on the root, so children may use xsi:nil and xsi:type freely.
    // Nothing is added between the tags, so a caller that compares with the writer's output
    // supplies the line breaks and indents itself.
    return QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<") + root +
           " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">" +
           children + "</" + root + ">";
}
QByteArray Book(const QByteArray& children) {
    return Document("DrawingBookData", children);
}
QByteArray Page(const QByteArray& children) {
    return Document("PageData", children);
}
QByteArray OneItemPage(const QByteArray& itemChildren) {
    return Page("<pageImageData><PageImageData>" + itemChildren + "</PageImageData></pageImageData>");
}
// Reads a page that must hold exactly one item, not nil. If it does not, the test is marked as
// failed and a default item comes back, so the caller never dereferences an empty optional. A
// Failure thrown by the reader passes through to the caller.
PageImageData ReadOneItem(const QByteArray& itemChildren) {
    const std::optional<PageData> page = ReadPageData(OneItemPage(itemChildren));
    EXPECT_TRUE(page && page->pageImageData.size() == 1 && page->pageImageData[0]);
    return page && page->pageImageData.size() == 1 && page->pageImageData[0] ? *page->pageImageData[0]
                                                                             : PageImageData();
}

TEST(RecordXmlGolden, NewBookIsWrittenByteForByteAndReadBack) {
    const QByteArray golden = Fixture(QStringLiteral("book-new.xml"));
    // Writing and reading are each compared with the file. A round trip alone would not notice a
    // mistake that the writer and the reader share.
    EXPECT_EQ(WriteDrawingBookData(NewBook()).toStdString(), golden.toStdString());
    EXPECT_EQ(ReadDrawingBookData(golden), NewBook());
}

TEST(RecordXmlGolden, NoteImageVideoPageIsWrittenByteForByteAndReadBack) {
    const QByteArray golden = Fixture(QStringLiteral("page-note-image-video.xml"));
    EXPECT_EQ(WritePageData(NoteImageVideoPage()).toStdString(), golden.toStdString());
    EXPECT_EQ(ReadPageData(golden), NoteImageVideoPage());
}

// Files of the original app carry a BOM and CRLF line ends, and write empty
// strings as "<Path />" and absent entries as nil.
TEST(RecordXmlCompatibility, ReadsBookWithBomCrlfAndNilEntries) {
    DrawingBookData expected;
    expected.Name = QStringLiteral("Physics & maths");
    expected.Path = QString(QStringLiteral(""));
    expected.BackGroundImage = BookId;
    // The second entry is nil and the third an empty string. Both keep their places in the list,
    // so the last page stays at index 3.
    expected.PageOrder = {BookId, std::nullopt, QString(QStringLiteral("")), OtherId};

    const std::optional<DrawingBookData> book =
        ReadDrawingBookData(Fixture(QStringLiteral("records/book-bom-crlf-nil.xml")));
    ASSERT_TRUE(book);
    EXPECT_EQ(*book, expected);
    ASSERT_TRUE(book->Path && book->PageOrder[2]);
    // QString treats a null and an empty string as equal, so the comparison above cannot tell them
    // apart and isNull is asked directly.
    EXPECT_FALSE(book->Path->isNull());
    EXPECT_FALSE(book->PageOrder[2]->isNull());
    // Written again, the record has to survive with its nil and empty entries still apart.
    EXPECT_EQ(ReadDrawingBookData(WriteDrawingBookData(*book)), book);
}

TEST(RecordXmlCompatibility, ReadsPageWithBomCrlfAndNilItem) {
    PageImageData note = StickyNote();
    note.NoteText = QStringLiteral("First line\nSecond line");
    // These two are values the writer puts in exponent form, as 1E-05 and 1.2345E+20.
    note.Top = 1e-05;
    note.Left = 1.2345e+20;
    note.Rotation = -0.0;
    note.Zindex = -3;
    PageImageData image = PinnedImage();
    image.IsRotationDisabled = true;
    image.NoteText = QString(QStringLiteral(""));
    image.NoteBackgroundColor.reset();
    image.LayerContentType = ImageLayerContentType::Unknown;
    image.NoteBackgroundColor.reset(); // this fixture's image entry carries no colour
    PageData expected;
    // The nil item stays in the list as an empty optional, so the image after it keeps index 2.
    expected.pageImageData = {note, std::nullopt, image};

    const std::optional<PageData> page = ReadPageData(Fixture(QStringLiteral("records/page-bom-crlf-nil.xml")));
    ASSERT_TRUE(page);
    EXPECT_EQ(*page, expected);
    // -0.0 == 0.0 holds, so the record comparison would accept a lost sign.
    EXPECT_TRUE(std::signbit(page->pageImageData[0]->Rotation));
    EXPECT_FALSE(page->Color);
    EXPECT_EQ(ReadPageData(WritePageData(*page)), page);
}

TEST(RecordXmlWrite, EmptyListsAbsentValuesAndNilEntries) {
    DrawingBookData book;
    book.Name.reset();
    book.Path.reset();
    book.BackGroundImage = QString(QStringLiteral(""));
    // Version has a default of 2, so it must be cleared to be absent. An absent value leaves no
    // element at all, while the empty BackGroundImage is written as an empty element.
    book.Version.reset();
    EXPECT_EQ(WriteDrawingBookData(book).toStdString(),
              Book("\n  <BackGroundImage />\n  <PageOrder />\n").toStdString());
    // The list is written in its own order, nil entry first, and the nil entry carries no text.
    book.PageOrder = {std::nullopt, BookId};
    EXPECT_EQ(WriteDrawingBookData(book).toStdString(),
              Book("\n  <BackGroundImage />\n  <PageOrder>\n    <string xsi:nil=\"true\" />\n    <string>" +
                   BookId.toUtf8() + "</string>\n  </PageOrder>\n")
                  .toStdString());

    PageData page;
    // An empty list still gets its element, whereas the unset Color leaves no trace.
    EXPECT_EQ(WritePageData(page).toStdString(), Page("\n  <pageImageData />\n").toStdString());
    page.pageImageData = {std::nullopt};
    EXPECT_EQ(WritePageData(page).toStdString(),
              Page("\n  <pageImageData>\n    <PageImageData xsi:nil=\"true\" />\n  </pageImageData>\n").toStdString());
    EXPECT_EQ(ReadPageData(WritePageData(page)), page);
}

TEST(RecordXmlWrite, ImageIdIsWrittenLastWhenPresent) {
    PageImageData item;
    item.ImageId = BookId;
    PageData page;
    page.pageImageData = {item};
    const QByteArray xml = WritePageData(page);
    // The expected piece runs from the element before ImageId to the closing tag of the item, so
    // it proves that nothing follows ImageId. It also shows Image as the default content type.
    EXPECT_TRUE(xml.contains("<LayerContentType>Image</LayerContentType>\n      <ImageId>" + BookId.toUtf8() +
                             "</ImageId>\n    </PageImageData>"));
    EXPECT_EQ(ReadPageData(xml), page);
}

struct TextCase {
    const char* Name;
    QString Written;
    // Differs from Written just where the text holds characters that XML forbids.
    QString ReadBack;
};

class RecordXmlText : public ::testing::TestWithParam<TextCase> {};

// Whatever a note holds, the record stays readable and gives the text back,
// less the characters XML cannot carry.
TEST_P(RecordXmlText, NoteTextSurvivesWriteAndRead) {
    PageImageData note = StickyNote();
    note.NoteText = GetParam().Written;
    PageData page;
    page.pageImageData = {note};
    const std::optional<PageData> read = ReadPageData(WritePageData(page));
    // Both checks must stop the test, as the lines below reach into the optional and its first
    // item.
    ASSERT_TRUE(read);
    ASSERT_EQ(read->pageImageData.size(), 1);
    EXPECT_EQ(read->pageImageData[0]->NoteText, GetParam().ReadBack);
}

// XML parsers turn a raw CR or CRLF into a single LF, so carriage returns survive only if the
// writer escapes them. Text of nothing but spaces must not be dropped as layout. When all
// characters are forbidden, an empty string remains. The lone surrogates are split over two
// literals because a hex escape takes all hex digits that follow: without the split, the b would
// become part of the number.
const TextCase TextCases[] = {
    {"Markup", QStringLiteral("a & b < c > d \"e\" 'f' ]]> &amp;"),
     QStringLiteral("a & b < c > d \"e\" 'f' ]]> &amp;")},
    {"CarriageReturn", QStringLiteral("one\rtwo"), QStringLiteral("one\rtwo")},
    {"CrLf", QStringLiteral("one\r\ntwo\n"), QStringLiteral("one\r\ntwo\n")},
    {"TabAndSpaces", QStringLiteral("\t  indented  "), QStringLiteral("\t  indented  ")},
    {"OnlySpaces", QStringLiteral("   "), QStringLiteral("   ")},
    {"ControlCharacters", Utf16(u"bell\u0007 nul\u0000 esc\u001B"), QStringLiteral("bell nul esc")},
    {"Emoji", Utf16(u"smile \U0001F600"), Utf16(u"smile \U0001F600")},
    {"LoneSurrogates",
     Utf16(u"a\xD800"
           u"b\xDC00"),
     QStringLiteral("ab")},
    {"Noncharacters", Utf16(u"x\uFFFEy\uFFFFz"), QStringLiteral("xyz")},
    {"OnlyForbidden", Utf16(u"\u0001\u0002"), QString(QStringLiteral(""))},
};
INSTANTIATE_TEST_SUITE_P(Cases, RecordXmlText, ::testing::ValuesIn(TextCases),
                         [](const auto& info) { return std::string(info.param.Name); });

struct FormatCase {
    const char* Name;
    // The table is used twice: for the exact text here, and as input for the round trip test
    // below.
    double Value;
    const char* Text;
};

class RecordXmlFormatDouble : public ::testing::TestWithParam<FormatCase> {};

TEST_P(RecordXmlFormatDouble, WritesShortestRoundTripForm) {
    EXPECT_EQ(FormatDouble(GetParam().Value).toStdString(), GetParam().Text);
}

// Plain notation holds from 0.0001 up to 15 digits before the point: 1e14 is written in full, 1e15
// as 1E+15, and 0.00001 as 1E-05. Exponents carry a sign and at least two digits. The digits are
// the fewest that read back as the same double, so a third takes sixteen of them and the widened
// float 0.1f seventeen. The infinities are INF and -INF, and negative zero keeps its sign.
const FormatCase FormatCases[] = {
    {"One", 1, "1"},
    {"Half", 0.5, "0.5"},
    {"Zero", 0.0, "0"},
    {"NegativeZero", -0.0, "-0"},
    {"Negative", -12.5, "-12.5"},
    {"Third", 1.0 / 3.0, "0.3333333333333333"},
    {"WidenedFloat", double(0.1f), "0.10000000149011612"},
    {"TenToThe14", 1e14, "100000000000000"},
    {"FifteenDigits", 123456789012345.0, "123456789012345"},
    {"SixteenDigits", 1234567890123456.0, "1.234567890123456E+15"},
    {"TenToThe15", 1e15, "1E+15"},
    {"Large", 1.2345e20, "1.2345E+20"},
    {"TenToThe100", 1e100, "1E+100"},
    {"TenToTheMinus4", 0.0001, "0.0001"},
    {"SmallFixed", 0.00012345, "0.00012345"},
    {"TenToTheMinus5", 0.00001, "1E-05"},
    {"NegativeSmall", -1.5e-7, "-1.5E-07"},
    {"DenormalMin", std::numeric_limits<double>::denorm_min(), "5E-324"},
    {"NormalMin", std::numeric_limits<double>::min(), "2.2250738585072014E-308"},
    {"Max", std::numeric_limits<double>::max(), "1.7976931348623157E+308"},
    {"Lowest", std::numeric_limits<double>::lowest(), "-1.7976931348623157E+308"},
    {"NaN", NaN, "NaN"},
    {"Infinity", Inf, "INF"},
    {"NegativeInfinity", -Inf, "-INF"},
};
INSTANTIATE_TEST_SUITE_P(Cases, RecordXmlFormatDouble, ::testing::ValuesIn(FormatCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(RecordXmlDoubleRoundTrip, EveryWrittenDoubleReadsBackBitExact) {
    std::vector<double> values;
    for (const FormatCase& c : FormatCases)
        values.push_back(c.Value);
    // Awkward values: 9007199254740993 is 2^53 + 1 and has no exact double, so the compiler
    // already rounds it, and 5e-310 is below the smallest normal double and holds fewer digits.
    for (double v : {0.1, 0.2, 0.3, 1e-300, 9007199254740993.0, 4.35, 2.675, 1e22, 1e23, 5e-310, 99999999999999.98})
        values.push_back(v);
    // The fixed seed gives the same values in each run, so a failing one comes up again.
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 20000; ++i) {
        // Random bits reach the whole range of exponents, tiny and huge values alike. NaN is left
        // out, since its many bit patterns share one text and cannot come back bit for bit.
        const double fromBits = std::bit_cast<double>(random());
        if (!std::isnan(fromBits))
            values.push_back(fromBits);
        // Widened floats, as the bounds of items are. Some of them are NaN, which the loop below
        // skips.
        values.push_back(double(std::bit_cast<float>(quint32(random()))));
        // Values of a more common size: up to about 14286, scaled by a power of two from -40 to
        // 39. Dividing by 7 gives most of them a long fraction.
        values.push_back(std::ldexp(double(random() % 100000) / 7.0, int(random() % 80) - 40));
    }
    for (double value : values) {
        if (std::isnan(value))
            continue;
        const QString text = FormatDouble(value);
        // A parse that reports success but stores nothing would leave 42 behind and fail the
        // comparison.
        double read = 42;
        ASSERT_TRUE(ParseDouble(text, read)) << text.toStdString();
        ASSERT_EQ(Bits(read), Bits(value)) << text.toStdString();
    }
}

struct ParseDoubleCase {
    const char* Name;
    // UTF-16, because the parsers take a QStringView. The view ends at the first null, so these
    // tables cannot hold text with a null inside.
    const char16_t* Text;
    double Value;
};

class RecordXmlParseDouble : public ::testing::TestWithParam<ParseDoubleCase> {};

TEST_P(RecordXmlParseDouble, Accepts) {
    double value = 42;
    ASSERT_TRUE(ParseDouble(QStringView(GetParam().Text), value));
    // NaN has more than one bit pattern, so it is checked by kind. The other values are compared
    // by bits, which tells -0 from 0.
    if (std::isnan(GetParam().Value))
        EXPECT_TRUE(std::isnan(value));
    else
        EXPECT_EQ(Bits(value), Bits(GetParam().Value)) << value;
}

// Spaces, tabs and line ends around a number are ignored. A value too large becomes infinity and
// one too small becomes zero with its sign kept; neither is an error. The smallest double is about
// 4.94e-324, so 3e-324 rounds up to it while 2e-324, less than half of it, gives 0. Exponents with
// more digits than an integer holds must not wrap around, and a zero mantissa stays zero whatever
// its exponent.
const ParseDoubleCase ParseDoubleCases[] = {
    {"Integer", u"250", 250},
    {"Fraction", u"10.5", 10.5},
    {"Spaces", u" \t\r\n-1.25 \n", -1.25},
    {"PlusSign", u"+3", 3},
    {"LeadingPoint", u".5", 0.5},
    {"NegativeLeadingPoint", u"-.5", -0.5},
    {"TrailingPoint", u"5.", 5},
    {"LeadingZeros", u"000123.4500", 123.45},
    {"Exponent", u"1e3", 1000},
    {"UpperExponent", u"1.2345E+20", 1.2345e20},
    {"NegativeExponent", u"1E-05", 1e-05},
    {"ExponentAfterPoint", u"2.e2", 200},
    {"NegativeZero", u"-0", -0.0},
    {"ManyDigits", u"123456789012345678901234567890", 123456789012345678901234567890.0},
    {"DenormalMin", u"4.9406564584124654E-324", std::numeric_limits<double>::denorm_min()},
    {"RoundsToDenormalMin", u"3e-324", std::numeric_limits<double>::denorm_min()},
    {"Max", u"1.7976931348623157E+308", std::numeric_limits<double>::max()},
    {"INF", u"INF", Inf},
    {"PlusINF", u"+INF", Inf},
    {"MinusINF", u" -INF ", -Inf},
    {"NaN", u"NaN", NaN},
    {"OverflowToInfinity", u"1.7976931348623159E+308", Inf},
    {"HugeExponent", u"-1e99999999999999999999999", -Inf},
    {"HugeIntegerPart", u"1000000000000000000000000000000000000000e300", Inf},
    {"UnderflowToZero", u"2e-324", 0.0},
    {"NegativeUnderflow", u"-1e-400", -0.0},
    {"TinyFractionTimesLargeExponent", u"0.0000000001e-320", 0.0},
    {"ZeroWithHugeExponent", u"0e99999999999999999999", 0.0},
};
INSTANTIATE_TEST_SUITE_P(Cases, RecordXmlParseDouble, ::testing::ValuesIn(ParseDoubleCases),
                         [](const auto& info) { return std::string(info.param.Name); });

struct RejectCase {
    const char* Name;
    const char16_t* Text;
};

class RecordXmlParseDoubleRejects : public ::testing::TestWithParam<RejectCase> {};

// A rejected text must leave the target as it was, with no half-read number in it. "1.5.2" for
// instance starts with a valid 1.5.
TEST_P(RecordXmlParseDoubleRejects, LeavesValueAlone) {
    double value = 42;
    EXPECT_FALSE(ParseDouble(QStringView(GetParam().Text), value));
    EXPECT_EQ(value, 42);
}

// The form is strict: a point and never a comma, INF and NaN in exactly that case, NaN without a
// sign, and digits from ASCII alone. A non-breaking space does not count as space around the
// number. Digits are required both in the mantissa and after an e.
const RejectCase DoubleRejects[] = {
    {"Empty", u""},
    {"Spaces", u"  "},
    {"Word", u"abc"},
    {"Comma", u"1,5"},
    {"TwoPoints", u"1.5.2"},
    {"OnlyPoint", u"."},
    {"OnlySign", u"-"},
    {"NoMantissa", u"e5"},
    {"NoExponentDigits", u"1e"},
    {"SignedNoExponentDigits", u"1e+"},
    {"TwoSigns", u"+-1"},
    {"DoubleMinus", u"--1"},
    {"LowerInf", u"inf"},
    {"Infinity", u"Infinity"},
    {"LowerNan", u"nan"},
    {"SignedNaN", u"-NaN"},
    {"Hex", u"0x10"},
    {"Inner space", u"1 2"},
    {"Suffix", u"1f"},
    {"TrailingText", u"INF x"},
    {"NonBreakingSpace", u"\u00A01"},
    {"ArabicDigit", u"\u0663"},
    {"FullwidthDigit", u"\uFF11"},
};
INSTANTIATE_TEST_SUITE_P(Cases, RecordXmlParseDoubleRejects, ::testing::ValuesIn(DoubleRejects), [](const auto& info) {
    // One label holds a space, which GoogleTest does not accept in a test name, so spaces are
    // removed.
    std::string name = info.param.Name;
    std::erase(name, ' ');
    return name;
});

TEST(RecordXmlParseInt, AcceptsAndRejects) {
    // Both ends of the int range are accepted, as are leading zeros, a plus sign and surrounding
    // spaces.
    const std::pair<const char16_t*, int> accepted[] = {
        {u"0", 0},
        {u"41", 41},
        {u" -7 ", -7},
        {u"+5", 5},
        {u"\t12\r\n", 12},
        {u"0007", 7},
        {u"-0", 0},
        {u"2147483647", std::numeric_limits<int>::max()},
        {u"-2147483648", std::numeric_limits<int>::min()},
    };
    for (const auto& [text, expected] : accepted) {
        // Set anew for each text, so a value stored by the round before cannot hide a parse that
        // stores nothing.
        int value = 42;
        EXPECT_TRUE(ParseInt(QStringView(text), value)) << QStringView(text).toString().toStdString();
        EXPECT_EQ(value, expected);
    }
    // One past either limit is refused, not wrapped or cut to the limit. "1.0" and "1e3" are whole
    // numbers in value, but their notation belongs to doubles.
    const char16_t* rejected[] = {u"",    u" ",   u"2147483648", u"-2147483649", u"99999999999999999999",
                                  u"1.0", u"1e3", u"abc",        u"+-1",         u"--1",
                                  u"-",   u"+",   u"1 2",        u"0x1F",        u"\uFF11"};
    for (const char16_t* text : rejected) {
        int value = 42;
        EXPECT_FALSE(ParseInt(QStringView(text), value)) << QStringView(text).toString().toStdString();
        EXPECT_EQ(value, 42);
    }
}

TEST(RecordXmlParseBool, AcceptsAndRejects) {
    const std::pair<const char16_t*, bool> accepted[] = {
        {u"true", true}, {u"false", false}, {u"1", true}, {u"0", false}, {u" true\n", true}, {u"\tfalse\r ", false},
    };
    for (const auto& [text, expected] : accepted) {
        // Starts as the opposite of the expected result, so a parse that stores nothing is caught
        // for true and false alike.
        bool value = !expected;
        EXPECT_TRUE(ParseBool(QStringView(text), value)) << QStringView(text).toString().toStdString();
        EXPECT_EQ(value, expected);
    }
    // The match is by exact text: other cases of the words fail, and so does "01", although its
    // number is 1.
    for (const char16_t* text : {u"True", u"TRUE", u"yes", u"2", u"", u" ", u"t", u"01", u"true false"}) {
        bool value = true;
        EXPECT_FALSE(ParseBool(QStringView(text), value)) << QStringView(text).toString().toStdString();
        // The value was true before, so falling back to false on bad text would show here.
        EXPECT_TRUE(value);
    }
}

TEST(RecordXmlRemoveInvalidXmlChars, KeepsExactlyWhatXmlAllows) {
    // XML 1.0 allows tab, line feed, carriage return, U+0020 to U+D7FF, U+E000 to U+FFFD and all
    // code points from U+10000 up. The cases sit on these borders. Surrogates count only as a high
    // one followed by a low one: D800 D83D DE00 loses its first unit, and the other two stay as
    // U+1F600. In the wrong order both are dropped.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("plain text"), QStringLiteral("plain text")},
        {QStringLiteral("\t\n\r"), QStringLiteral("\t\n\r")},
        {Utf16(u"a\u0000b"), QStringLiteral("ab")},
        {Utf16(u"\u0001\u0008\u000B\u000C\u001F|"), QStringLiteral("|")},
        {Utf16(u"\u007F\u0080\u0020"), Utf16(u"\u007F\u0080\u0020")},
        {Utf16(u"\uD7FF\uE000\uFFFD"), Utf16(u"\uD7FF\uE000\uFFFD")},
        {Utf16(u"\uFFFE\uFFFF"), QString(QStringLiteral(""))},
        {Utf16(u"\U0001F600\U0010FFFF\U00010000"), Utf16(u"\U0001F600\U0010FFFF\U00010000")},
        {Utf16(u"x\xD800"), QStringLiteral("x")},
        {Utf16(u"\xDC00x"), QStringLiteral("x")},
        {Utf16(u"\xDC00\xD800"), QString(QStringLiteral(""))},
        {Utf16(u"\xD800\xD83D\xDE00"), Utf16(u"\U0001F600")},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(RemoveInvalidXmlChars(text), expected) << text.toStdString();
}

struct ForbiddenCase {
    const char* Name;
    // Bytes placed in the document as they are, with no escaping, so they may hold references,
    // markup or raw control bytes.
    QByteArray NoteText;
    QString ReadBack;
};
// Prints the name alone, which keeps raw control bytes and nulls out of the test output.
void PrintTo(const ForbiddenCase& c, std::ostream* out) {
    *out << c.Name;
}

class RecordXmlForbiddenCharacters : public ::testing::TestWithParam<ForbiddenCase> {};

// A character XML 1.0 forbids, in a note of a page with more items, costs
// that character and nothing else: every item of the page is still read.
TEST_P(RecordXmlForbiddenCharacters, AreDroppedAndEveryItemIsKept) {
    PageData expected = NoteImageVideoPage();
    // The writer drops forbidden characters itself, so the page is written with a plain marker and
    // the bytes of the case are put in its place afterwards.
    expected.pageImageData[0]->NoteText = QStringLiteral("marker");
    QByteArray xml = WritePageData(expected);
    // Without this check a changed spelling of the element would make the replacement do nothing,
    // and the failure below would point at the reader.
    ASSERT_TRUE(xml.contains("<NoteText>marker</NoteText>"));
    xml.replace("<NoteText>marker</NoteText>", "<NoteText>" + GetParam().NoteText + "</NoteText>");
    expected.pageImageData[0]->NoteText = GetParam().ReadBack;

    EXPECT_EQ(ReadPageData(xml), expected);
}

// References count in decimal and hex, with leading zeros and in either case of the digits.
// 99999999999999999999 does not fit in 64 bits, so it must be taken as beyond Unicode and not wrap
// to some valid character. The array with a null gets its length, as it would otherwise end there.
// Inside CDATA a reference is ordinary text: "a&#x7;b" stays whole there, while the same reference
// after the section is dropped.
const ForbiddenCase ForbiddenCases[] = {
    {"BellReference", "a&#x7;b", QStringLiteral("ab")},
    {"NulReference", "a&#0;b", QStringLiteral("ab")},
    {"DecimalEscapeReference", "a&#27;b", QStringLiteral("ab")},
    {"ReferencesWithLeadingZeros", "a&#x001F;b&#0000011;c", QStringLiteral("abc")},
    {"NoncharacterReferences", "a&#xFFFE;b&#65535;c", QStringLiteral("abc")},
    {"LoneSurrogateReferences", "a&#xD800;b&#xdfff;c", QStringLiteral("abc")},
    {"ReferenceBeyondUnicode", "a&#x110000;b&#99999999999999999999;c", QStringLiteral("abc")},
    {"RawControlByte",
     "a\x01"
     "b",
     QStringLiteral("ab")},
    {"RawNul", QByteArray("a\0b", 3), QStringLiteral("ab")},
    {"RawNoncharacters",
     "a\xEF\xBF\xBE"
     "b\xEF\xBF\xBF"
     "c",
     QStringLiteral("abc")},
    {"OnlyForbidden", "&#x1;\x02", QString(QStringLiteral(""))},
    {"AllowedReferencesStay", "&#x9;&#xA;&#xD;&#x20;&#65;&#xD7FF;&#xE000;&#xFFFD;",
     Utf16(u"\t\n\r A\uD7FF\uE000\uFFFD")},
    {"ReferencesOutsideTheBasicPlaneStay", "&#x1F600;&#x10000;&#x10FFFF;", Utf16(u"\U0001F600\U00010000\U0010FFFF")},
    {"RawAllowedCharactersStay", "\t\x7F\xC2\x85\xF0\x9F\x98\x80\xEF\xBF\xBD",
     Utf16(u"\t\u007F\u0085\U0001F600\uFFFD")},
    {"EntitiesBesideAForbiddenReference", "&lt;&#x7;&amp;&#x41;", QStringLiteral("<&A")},
    {"ReferenceInCharacterDataIsText", "<![CDATA[a&#x7;b]]>&#x7;", QStringLiteral("a&#x7;b")},
};
INSTANTIATE_TEST_SUITE_P(Cases, RecordXmlForbiddenCharacters, ::testing::ValuesIn(ForbiddenCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The record a book names its pages in reads past such a character too.
TEST(RecordXmlForbiddenCharacters, BookRecordKeepsItsPages) {
    DrawingBookData expected = NewBook();
    expected.Name = QStringLiteral("Physics");
    // Both forms occur, references and a raw control byte. The id in PageOrder has to come out
    // exact, as a stray character would make it the name of a different page.
    const QByteArray xml = Book("<Name>Phys&#x8;ics\x1B</Name><BackGroundImage>" + BookId.toUtf8() +
                                "</BackGroundImage><Version>2</Version><PageOrder><string>" + BookId.toUtf8() +
                                "&#0;</string></PageOrder><Path />");
    EXPECT_EQ(ReadDrawingBookData(xml), expected);
}

TEST(RecordXmlRead, ElementsInReverseOrderGiveTheSameRecord) {
    // The elements are matched by name and not by position. This order is the reverse of the
    // writer's, and even the list may come before the single values.
    const QByteArray book = Book("<PageOrder><string>" + BookId.toUtf8() +
                                 "</string></PageOrder><Version>2</Version>"
                                 "<BackGroundImage>" +
                                 BookId.toUtf8() + "</BackGroundImage><Path /><Name>Untitled</Name>");
    EXPECT_EQ(ReadDrawingBookData(book), NewBook());

    const QByteArray item = "<ImageId>img</ImageId><LayerContentType>Note</LayerContentType><Zindex>41</Zindex>"
                            "<ScaleCenterY>125</ScaleCenterY><ScaleCenterX>125</ScaleCenterX>"
                            "<TranslateY>0</TranslateY><TranslateX>0</TranslateX><Rotation>0</Rotation>"
                            "<Scale>1</Scale><Height>250</Height><Width>250</Width><Left>20.25</Left><Top>10.5</Top>"
                            "<NoteBackgroundColor>#FFFEE66E</NoteBackgroundColor>"
                            "<NoteText>Buy milk\n&amp; bread &lt;today&gt;</NoteText>"
                            "<IsRotationDisabled>false</IsRotationDisabled><IsPinned>false</IsPinned>";
    PageImageData expected = StickyNote();
    // The sample note has no ImageId, so it is set here to cover that element too.
    expected.ImageId = QStringLiteral("img");
    const std::optional<PageData> page = ReadPageData(
        Page("<Color>#FFFFFFFF</Color><pageImageData><PageImageData>" + item + "</PageImageData></pageImageData>"));
    PageData expectedPage;
    expectedPage.pageImageData = {expected};
    expectedPage.Color = QStringLiteral("#FFFFFFFF");
    EXPECT_EQ(page, expectedPage);
}

TEST(RecordXmlRead, MissingElementsKeepTheDefaults) {
    // A root without children is a valid record and equals a default one.
    EXPECT_EQ(ReadDrawingBookData(Book("")), DrawingBookData());
    const std::optional<DrawingBookData> noVersion =
        ReadDrawingBookData(Book("<Name>Trip</Name><PageOrder><string>p</string></PageOrder>"));
    ASSERT_TRUE(noVersion);
    // A missing Version is read as 2, the same default a new record starts with.
    EXPECT_EQ(noVersion->Version, QStringLiteral("2"));
    EXPECT_EQ(noVersion->Path, QString(QStringLiteral("")));

    EXPECT_EQ(ReadPageData(Page("")), PageData());
    const PageImageData item = ReadOneItem("<Width>100</Width>");
    // A missing Scale gives 0, not 1, so an item without that element does not come back at its
    // natural size.
    EXPECT_EQ(item.Scale, 0);
    PageImageData expected;
    expected.Width = 100;
    EXPECT_EQ(item, expected);
}

TEST(RecordXmlRead, RepeatedSingleElementsKeepTheFirst) {
    // The later nil element must not clear the name either: the first one wins, whatever form the
    // repeat takes.
    const std::optional<DrawingBookData> book =
        ReadDrawingBookData(Book("<Name>First</Name><Version>3</Version><Name>Second</Name><Name xsi:nil=\"true\"/>"));
    ASSERT_TRUE(book);
    EXPECT_EQ(book->Name, QStringLiteral("First"));
    EXPECT_EQ(book->Version, QStringLiteral("3"));

    // A repeat is skipped unread, as the original reader skips it.
    const PageImageData item = ReadOneItem("<Zindex>7</Zindex><Zindex>not a number</Zindex><Top>1</Top><Top>2</Top>");
    EXPECT_EQ(item.Zindex, 7);
    EXPECT_EQ(item.Top, 1);

    const std::optional<PageData> page = ReadPageData(Page("<Color>#FF000000</Color><Color>#FFFFFFFF</Color>"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Color, QStringLiteral("#FF000000"));
}

TEST(RecordXmlRead, RepeatedListsAreAppendedInOrder) {
    // Unlike single values, lists may come in several pieces. The entries of each are added to
    // those before, and the empty list in between neither clears nor ends anything.
    const std::optional<DrawingBookData> book =
        ReadDrawingBookData(Book("<PageOrder><string>a</string><string>b</string></PageOrder><Name>N</Name>"
                                 "<PageOrder /><PageOrder><string xsi:nil=\"true\"/><string>c</string></PageOrder>"));
    ASSERT_TRUE(book);
    const QList<std::optional<QString>> expected = {QStringLiteral("a"), QStringLiteral("b"), std::nullopt,
                                                    QStringLiteral("c")};
    EXPECT_EQ(book->PageOrder, expected);

    const std::optional<PageData> page =
        ReadPageData(Page("<pageImageData><PageImageData><Zindex>1</Zindex></PageImageData></pageImageData>"
                          "<pageImageData><PageImageData xsi:nil=\"true\" /><PageImageData><Zindex>2</Zindex>"
                          "</PageImageData></pageImageData>"));
    ASSERT_TRUE(page);
    // The indexes below need all three items: one from the first list, then the nil one and the
    // last from the second.
    ASSERT_EQ(page->pageImageData.size(), 3);
    EXPECT_EQ(page->pageImageData[0]->Zindex, 1);
    EXPECT_FALSE(page->pageImageData[1]);
    EXPECT_EQ(page->pageImageData[2]->Zindex, 2);
}

TEST(RecordXmlRead, NilAndEmptyStringsDiffer) {
    // Nil means no value, and it replaces the default name instead of leaving it. An element
    // marked nil counts as absent even with text inside, and 1 works like true. With nil set to
    // false the element is read as usual.
    const std::optional<DrawingBookData> book = ReadDrawingBookData(
        Book("<Name xsi:nil=\"true\" /><Path></Path><BackGroundImage xsi:nil=\"1\">x</BackGroundImage>"
             "<Version xsi:nil=\"false\">5</Version>"));
    ASSERT_TRUE(book);
    EXPECT_FALSE(book->Name);
    ASSERT_TRUE(book->Path);
    EXPECT_TRUE(book->Path->isEmpty());
    EXPECT_FALSE(book->Path->isNull());
    EXPECT_FALSE(book->BackGroundImage);
    EXPECT_EQ(book->Version, QStringLiteral("5"));
}

TEST(RecordXmlRead, SkipsWhatItDoesNotKnow) {
    // The Name inside Unknown must not be taken for the book's own: a skipped element takes its
    // whole content with it. Neither an element of another namespace nor one in another case
    // matches. The text of Name comes in pieces around a comment and a CDATA section and is joined
    // as "Tri", "p" and " & <more>". In PageOrder just the string without a prefix counts.
    const QByteArray xml = "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!-- saved -->\r\n<?app hint?>"
                           "<DrawingBookData xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                           "xmlns:o=\"urn:other\" extra=\"1\" xsi:type=\"DrawingBookData\">\r\n"
                           "  stray text <Unknown><Name>inner</Name><Deeper><x/></Deeper></Unknown>\r\n"
                           "  <o:Name>other namespace</o:Name>\r\n"
                           "  <Name o:attr=\"x\">Tri<!-- note -->p<![CDATA[ & <more>]]></Name>\r\n"
                           "  <name>lower case</name>\r\n"
                           "  <PageOrder><o:string>skipped</o:string><!-- c --><string>p1</string><int>3</int>"
                           "</PageOrder>\r\n"
                           "</DrawingBookData>\r\n<!-- end -->\r\n";
    DrawingBookData expected;
    expected.Name = QStringLiteral("Trip & <more>");
    expected.PageOrder = {QStringLiteral("p1")};
    EXPECT_EQ(ReadDrawingBookData(xml), expected);

    // Attributes on a value are ignored, and the spaces around the number are trimmed.
    const PageImageData item = ReadOneItem("<Unknown>x</Unknown><Top xsi:type=\"xsd:double\" a=\"b\"> 5 </Top>");
    EXPECT_EQ(item.Top, 5);
}

TEST(RecordXmlRead, NilRootGivesNothing) {
    // A nil root is a valid document that holds no record, so the reader gives an empty optional
    // where damaged input throws.
    EXPECT_EQ(ReadDrawingBookData("<DrawingBookData xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                  "xsi:nil=\"true\" />"),
              std::nullopt);
    EXPECT_EQ(ReadPageData("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<PageData "
                           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:nil=\"true\" />"),
              std::nullopt);
}

TEST(RecordXmlRead, ListsUpToTheCapAreRead) {
    QByteArray entries;
    // Exactly the cap, which is still allowed. The corrupt cases add one more entry and expect a
    // Failure.
    for (int i = 0; i < MaxListEntries; ++i)
        entries += "<string />";
    const std::optional<DrawingBookData> book = ReadDrawingBookData(Book("<PageOrder>" + entries + "</PageOrder>"));
    ASSERT_TRUE(book);
    EXPECT_EQ(book->PageOrder.size(), MaxListEntries);
}

TEST(RecordXmlRead, FailureNamesTheRecordAndTheFault) {
    try {
        ReadDrawingBookData(Page(""));
        // FAIL records the failure and returns without throwing, so the catch below cannot swallow
        // it.
        FAIL() << "a page record was read as a book record";
    } catch (const Failure& failure) {
        // The message has to name both the kind of record asked for and the root element that was
        // found.
        EXPECT_TRUE(failure.Message().contains(QStringLiteral("book record"))) << failure.what();
        EXPECT_TRUE(failure.Message().contains(QStringLiteral("PageData"))) << failure.what();
    }
    try {
        // The Failure passes through ReadOneItem unchanged, so the element at fault can be looked
        // for in its message.
        ReadOneItem("<Zindex>4x</Zindex>");
        FAIL() << "a bad Zindex was accepted";
    } catch (const Failure& failure) {
        EXPECT_TRUE(failure.Message().contains(QStringLiteral("page record"))) << failure.what();
        EXPECT_TRUE(failure.Message().contains(QStringLiteral("Zindex"))) << failure.what();
    }
}

// Chooses which of the two readers a case goes to.
enum class Record { Book, Page };

struct CorruptCase {
    const char* Name;
    Record Kind;
    // A function and not the bytes themselves, so the very large documents are built when their
    // test runs and not while the table is set up at program start.
    std::function<QByteArray()> Xml;
};

class RecordXmlCorrupt : public ::testing::TestWithParam<CorruptCase> {};

// The record read is dropped, as the callers look only at whether and what the reader throws.
void Read(Record kind, const QByteArray& xml) {
    if (kind == Record::Book)
        ReadDrawingBookData(xml);
    else
        ReadPageData(xml);
}

TEST_P(RecordXmlCorrupt, ThrowsFailure) {
    EXPECT_THROW(Read(GetParam().Kind, GetParam().Xml()), Failure);
}

QByteArray Repeat(const QByteArray& part, int count) {
    QByteArray result;
    // Reserving the full size first avoids repeated growth, as some cases join 100000 parts or
    // more.
    result.reserve(part.size() * count);
    for (int i = 0; i < count; ++i)
        result += part;
    return result;
}

// Fixed seeds, so a failure can be replayed.
QByteArray RandomBytes(unsigned seed, int lowest = 0, int highest = 255) {
    std::mt19937 random(seed);
    // Both ends belong to the range, so 0x20 to 0x7E gives printable ASCII. The distribution works
    // on int because the standard does not define it for char.
    std::uniform_int_distribution<int> byte(lowest, highest);
    QByteArray bytes(4096, '\0');
    for (char& b : bytes)
        b = char(byte(random));
    return bytes;
}

// The cases go from no document at all, over wrong roots, bad values and broken markup, to
// documents that pass a limit. Some are well formed and fail for one reason alone: unknown
// elements would be skipped, so DeepNesting fails on its depth of 100000, and OverSizeCap on its
// length. Forbidden references are dropped only where the rest is sound: beside mismatched tags,
// or in a number that leaves "4x", the document still fails.
const CorruptCase CorruptCases[] = {
    {"Empty", Record::Book, [] { return QByteArray(); }},
    {"EmptyPage", Record::Page, [] { return QByteArray(); }},
    {"OnlyWhitespace", Record::Book, [] { return QByteArray(" \r\n\t"); }},
    {"OnlyDeclaration", Record::Page, [] { return QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>"); }},
    {"NotXml", Record::Book, [] { return QByteArray("Untitled,2,0123"); }},
    {"WrongRootForBook", Record::Book, [] { return Page(""); }},
    {"WrongRootForPage", Record::Page, [] { return Book(""); }},
    {"RootInANamespace", Record::Book, [] { return QByteArray("<DrawingBookData xmlns=\"urn:x\" />"); }},
    {"RootOfAnotherType", Record::Book,
     [] {
         // The root has the right name, but its type attribute claims a page record, and that is
         // an error here. On a single value the attribute is ignored.
         return QByteArray("<DrawingBookData xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                           "xsi:type=\"PageData\" />");
     }},
    {"NilNotBoolean", Record::Page,
     [] { return QByteArray("<PageData xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:nil=\"yes\" />"); }},
    {"LowerCaseKind", Record::Page, [] { return OneItemPage("<LayerContentType>note</LayerContentType>"); }},
    {"NumericKind", Record::Page, [] { return OneItemPage("<LayerContentType>1</LayerContentType>"); }},
    {"MalformedZindex", Record::Page, [] { return OneItemPage("<Zindex>4x</Zindex>"); }},
    {"OverflowingZindex", Record::Page, [] { return OneItemPage("<Zindex>2147483648</Zindex>"); }},
    {"EmptyZindex", Record::Page, [] { return OneItemPage("<Zindex />"); }},
    {"CommaDecimal", Record::Page, [] { return OneItemPage("<Top>1,5</Top>"); }},
    {"LowerCaseInf", Record::Page, [] { return OneItemPage("<Scale>inf</Scale>"); }},
    {"NilDouble", Record::Page, [] { return OneItemPage("<Top xsi:nil=\"true\" />"); }},
    {"WordBoolean", Record::Page, [] { return OneItemPage("<IsPinned>yes</IsPinned>"); }},
    {"ElementInsideText", Record::Book, [] { return Book("<Name>a<b/>c</Name>"); }},
    {"ElementInsideEntry", Record::Book, [] { return Book("<PageOrder><string>a<b>c</b></string></PageOrder>"); }},
    {"ElementInsideNumber", Record::Page, [] { return OneItemPage("<Top>1<x/></Top>"); }},
    {"Doctype", Record::Book, [] { return QByteArray("<!DOCTYPE DrawingBookData>") + Book(""); }},
    {"EntityExpansion", Record::Book,
     [] {
         QByteArray dtd = "<?xml version=\"1.0\"?><!DOCTYPE DrawingBookData [<!ENTITY a0 \"laugh\">";
         // Each entity holds ten of the one before, so a9 stands for 10^9 copies of a five-letter
         // word, about 5 GB. The document has to be refused without being expanded.
         for (int i = 1; i < 10; ++i)
             dtd += "<!ENTITY a" + QByteArray::number(i) + " \"" + Repeat("&a" + QByteArray::number(i - 1) + ";", 10) +
                    "\">";
         return dtd + "]><DrawingBookData><Name>&a9;</Name></DrawingBookData>";
     }},
    {"ExternalEntity", Record::Page,
     [] {
         // The entity points at a file on disk. Reading must fail instead of putting that file's
         // content into the record.
         return QByteArray("<!DOCTYPE PageData [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><PageData><Color>&e;"
                           "</Color></PageData>");
     }},
    {"UndeclaredEntity", Record::Book, [] { return Book("<Name>&unknown;</Name>"); }},
    {"EmptyCharacterReference", Record::Book, [] { return Book("<Name>a&#x;b</Name>"); }},
    {"CharacterReferenceWithoutDigits", Record::Book, [] { return Book("<Name>a&#;b</Name>"); }},
    {"UnterminatedCharacterReference", Record::Book, [] { return Book("<Name>a&#x7 b</Name>"); }},
    {"ForbiddenReferenceBesideMismatchedTags", Record::Page, [] { return OneItemPage("<NoteText>a&#x7;b</NoteTxt>"); }},
    {"ForbiddenReferenceInABadNumber", Record::Page, [] { return OneItemPage("<Zindex>4&#x7;x</Zindex>"); }},
    {"EncodedSurrogate", Record::Book, [] { return Book("<Name>a\xED\xA0\x80</Name>"); }},
    {"InvalidUtf8", Record::Book, [] { return Book("<Name>\xC3\x28</Name>"); }},
    {"Unclosed", Record::Book, [] { return QByteArray("<DrawingBookData><Name>x</Name>"); }},
    {"MismatchedTags", Record::Page, [] { return Page("<Color>x</Colour>"); }},
    {"TrailingGarbage", Record::Book, [] { return Book("") + "<extra/>"; }},
    {"TextAfterRoot", Record::Page, [] { return Page("") + "junk"; }},
    {"UndeclaredPrefix", Record::Book, [] { return Book("<a:Name>x</a:Name>"); }},
    {"DeepNesting", Record::Book, [] { return Book(Repeat("<x>", 100000) + Repeat("</x>", 100000)); }},
    {"PageOrderOverCap", Record::Book,
     [] { return Book("<PageOrder>" + Repeat("<string>p</string>", MaxListEntries + 1) + "</PageOrder>"); }},
    {"PageOrderOverCapAcrossLists", Record::Book,
     [] {
         // Each list alone stays within the cap, but repeated lists are appended and together they
         // pass it, so the count has to run across lists.
         const QByteArray half = "<PageOrder>" + Repeat("<string />", MaxListEntries / 2 + 1) + "</PageOrder>";
         return Book(half + half);
     }},
    {"ItemsOverCap", Record::Page,
     [] {
         // Nil items count toward the cap like any other.
         return Page("<pageImageData>" + Repeat("<PageImageData xsi:nil=\"true\"/>", MaxListEntries + 1) +
                     "</pageImageData>");
     }},
    {"OverSizeCap", Record::Book,
     [] {
         const QByteArray book = Book("");
         // Spaces after the root are valid XML, so the padding leaves the document sound. It is
         // exactly one byte over the limit, which makes size the only reason to fail.
         return book + QByteArray(MaxRecordBytes + 1 - book.size(), ' ');
     }},
    {"RandomBytes1", Record::Book, [] { return RandomBytes(1); }},
    {"RandomBytes2", Record::Page, [] { return RandomBytes(2); }},
    {"RandomBytesAfterRoot", Record::Page, [] { return "<PageData>" + RandomBytes(3); }},
    {"RandomAsciiAfterRoot", Record::Page, [] { return "<PageData>" + RandomBytes(4, 0x20, 0x7E); }},
    {"RandomAsciiInsideItem", Record::Page,
     [] { return "<PageData><pageImageData><PageImageData>" + RandomBytes(5, 0x20, 0x7E); }},
};
INSTANTIATE_TEST_SUITE_P(Cases, RecordXmlCorrupt, ::testing::ValuesIn(CorruptCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Every cut of a golden file before its last byte leaves the root unclosed.
TEST(RecordXmlCorruptTruncated, EveryTruncationOfTheGoldensThrows) {
    const std::pair<Record, QString> goldens[] = {{Record::Book, QStringLiteral("book-new.xml")},
                                                  {Record::Page, QStringLiteral("page-note-image-video.xml")},
                                                  {Record::Book, QStringLiteral("records/book-bom-crlf-nil.xml")},
                                                  {Record::Page, QStringLiteral("records/page-bom-crlf-nil.xml")}};
    for (const auto& [kind, name] : goldens) {
        const QByteArray golden = Fixture(name);
        // An empty fixture would let the loop run zero times and the test pass without checking
        // anything.
        ASSERT_FALSE(golden.isEmpty());
        // Starts with the empty document and ends with just the last byte missing. The whole file
        // is left out, because it must read without error.
        for (qsizetype size = 0; size < golden.size(); ++size)
            EXPECT_THROW(Read(kind, golden.first(size)), Failure) << name.toStdString() << " cut at " << size;
    }
}

// A damaged file either still reads or fails with Failure; nothing else escapes.
TEST(RecordXmlCorruptMutated, RandomByteChangesReadOrThrowFailure) {
    const std::pair<Record, QString> goldens[] = {{Record::Book, QStringLiteral("book-new.xml")},
                                                  {Record::Page, QStringLiteral("page-note-image-video.xml")}};
    // Mostly characters with a meaning in markup or numbers, plus a null and two bytes that are
    // not valid UTF-8 on their own. They break documents far more often than arbitrary letters
    // would.
    const char replacements[] = {'<', '>', '&', '/', '"', '=', ' ', '\0', '\r', 'x', '9', '.', '-', '\x80', '\xFF'};
    std::mt19937 random(7);
    for (const auto& [kind, name] : goldens) {
        const QByteArray golden = Fixture(name);
        ASSERT_FALSE(golden.isEmpty());
        for (int round = 0; round < 2000; ++round) {
            // Each round starts from the whole file and changes one to three bytes, so damage does
            // not build up and many documents stay almost intact.
            QByteArray damaged = golden;
            for (int change = 0; change < 1 + round % 3; ++change)
                damaged[random() % damaged.size()] = replacements[random() % std::size(replacements)];
            try {
                Read(kind, damaged);
            } catch (const Failure&) {
            } catch (...) {
                // The damaged document is printed in full, so the input that let another exception
                // escape can be tried again by itself.
                ADD_FAILURE() << "not a Failure: " << damaged.toStdString();
            }
        }
    }
}

} // namespace
