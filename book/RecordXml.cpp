#include "book/RecordXml.h"

#include "platform/core/Failure.h"

#include <QXmlStreamReader>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <variant>

namespace mq::RecordXml {

using namespace Qt::Literals::StringLiterals;

namespace {

// Attributes are matched by this URI when reading, so a file may bind it to a prefix other than
// xsi.
constexpr auto XsiNamespace = "http://www.w3.org/2001/XMLSchema-instance"_L1;
constexpr auto RootNamespaces =
    R"( xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:xsd="http://www.w3.org/2001/XMLSchema")"_L1;
// Records nest four levels at most; refusing much deeper input keeps a hostile
// file from growing the parser's element stack with every byte.
constexpr int MaxDepth = 64;

// Only the four characters XML counts as white space; QChar::isSpace would also accept others,
// such as the no-break space.
bool IsXmlSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}
bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The result is a view into the caller's text and lives no longer than it. Text made up of spaces
// gives an empty view.
QStringView TrimXmlSpace(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsXmlSpace(text[begin]))
        ++begin;
    while (end > begin && IsXmlSpace(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

QLatin1StringView KindName(ImageLayerContentType kind) {
    switch (kind) {
    case ImageLayerContentType::Image:
        return "Image"_L1;
    case ImageLayerContentType::Note:
        return "Note"_L1;
    case ImageLayerContentType::AV:
        return "AV"_L1;
    case ImageLayerContentType::Unknown:
        return "Unknown"_L1;
    }
    // Reached by a value outside the enumeration, which is then written as Unknown.
    return "Unknown"_L1;
}

// Compares with the names KindName writes, so both directions agree. Case matters: " Note " is
// accepted and "note" is not, and kind keeps its value on failure.
bool ParseKind(QStringView text, ImageLayerContentType& kind) {
    const QStringView trimmed = TrimXmlSpace(text);
    for (auto candidate : {ImageLayerContentType::Image, ImageLayerContentType::Note, ImageLayerContentType::AV,
                           ImageLayerContentType::Unknown}) {
        if (trimmed == KindName(candidate)) {
            kind = candidate;
            return true;
        }
    }
    return false;
}

// Writes the text by hand, in the original serializer's exact layout: two-space
// indentation, "<Name />" for empty elements, no line break after the root's
// end tag. Lines end with "\n" where its files have "\r\n"; both read alike.
class Writer {
public:
    // The root name is kept as a view, so it must outlive the writer; the callers pass literals.
    // Each later line starts with its own line feed, which is why none follows the last one.
    explicit Writer(QLatin1StringView root) : _root(root) {
        Put(R"(<?xml version="1.0" encoding="utf-8"?>)"_L1, u'\n', u'<', _root, RootNamespaces, u'>');
    }

    // The writer keeps no stack of open elements, so callers must pair Open and Close with the
    // same name and depth.
    void Open(int depth, QLatin1StringView name) { Line(depth, u'<', name, u'>'); }
    void Close(int depth, QLatin1StringView name) { Line(depth, "</"_L1, name, u'>'); }
    void Empty(int depth, QLatin1StringView name) { Line(depth, u'<', name, " />"_L1); }
    void Nil(int depth, QLatin1StringView name) { Line(depth, u'<', name, R"( xsi:nil="true" />)"_L1); }
    void Text(int depth, QLatin1StringView name, const QString& value) {
        // Cleaning comes before the empty test, so a value made up of forbidden characters is also
        // written as an empty element.
        const QString clean = RemoveInvalidXmlChars(value);
        if (clean.isEmpty()) {
            Empty(depth, name);
            return;
        }
        Open(depth, name);
        for (QChar c : clean) {
            switch (c.unicode()) {
            case u'&':
                Put("&amp;"_L1);
                break;
            case u'<':
                Put("&lt;"_L1);
                break;
            case u'>':
                Put("&gt;"_L1);
                break;
            case u'\r':
                // A raw carriage return would be read back as a line feed.
                Put("&#xD;"_L1);
                break;
            default:
                Put(c);
            }
        }
        Put("</"_L1, name, u'>');
    }

    // Adds the root's end tag, so it is called once, after the last element.
    QByteArray Finish() {
        Put(u'\n', "</"_L1, _root, u'>');
        return _out.toUtf8();
    }

private:
    template <typename... Parts> void Put(const Parts&... parts) { (_out.append(parts), ...); }
    // Depth 0 is a child of the root.
    template <typename... Parts> void Line(int depth, const Parts&... parts) {
        // Depth 0 is indented by two spaces and depth 2 by six.
        Put(u'\n', QString(2 * (depth + 1), u' '), parts...);
    }

    QLatin1StringView _root;
    QString _out;
};

// An absent string writes no element at all, while an empty one writes an empty element.
void WriteValue(Writer& writer, int depth, QLatin1StringView name, const std::optional<QString>& value) {
    if (value)
        writer.Text(depth, name, *value);
}
void WriteValue(Writer& writer, int depth, QLatin1StringView name, bool value) {
    writer.Text(depth, name, value ? u"true"_s : u"false"_s);
}
void WriteValue(Writer& writer, int depth, QLatin1StringView name, double value) {
    writer.Text(depth, name, FormatDouble(value));
}
void WriteValue(Writer& writer, int depth, QLatin1StringView name, int value) {
    writer.Text(depth, name, QString::number(value));
}
void WriteValue(Writer& writer, int depth, QLatin1StringView name, ImageLayerContentType value) {
    writer.Text(depth, name, QString(KindName(value)));
}

// XML 1.0's Char production.
bool IsXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsHexDigit(char c) {
    return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The length of a character reference ("&#65;", "&#x41;") at the start of
// `rest`, with the character it names in `value` (saturated past Unicode); 0
// when `rest` starts with no well-formed one, which is left to the parser.
qsizetype CharacterReference(QByteArrayView rest, char32_t& value) {
    if (rest.size() < 4 || rest[0] != '&' || rest[1] != '#')
        return 0;
    const bool hex = rest[2] == 'x';
    const int base = hex ? 16 : 10;
    qsizetype i = hex ? 3 : 2;
    const qsizetype digitsStart = i;
    std::uint64_t number = 0;
    for (; i < rest.size() && (hex ? IsHexDigit(rest[i]) : IsAsciiDigit(rest[i])); ++i) {
        const char c = rest[i];
        const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        number = std::min<std::uint64_t>(number * base + digit, 0x110000);
    }
    if (i == digitsStart || i >= rest.size() || rest[i] != ';')
        return 0;
    value = static_cast<char32_t>(number);
    return i + 1;
}

// The parser refuses a whole record for one character XML 1.0 forbids (a
// control character, U+FFFE, U+FFFF, or a reference to one of those, to a
// surrogate or past U+10FFFF; older writers and hand edits leave them), which
// would cost a page every item. So those characters alone are dropped before
// parsing, raw anywhere and as references where references count; every other
// fault is still the parser's to find. Null when nothing was dropped. Records
// are UTF-8; text in another encoding is left as it is.
QByteArray DropForbiddenCharacters(QByteArrayView xml) {
    const qsizetype n = xml.size();
    const bool wide = n >= 2 && (xml[0] == '\0' || xml[1] == '\0' || (uchar(xml[0]) == 0xFE && uchar(xml[1]) == 0xFF) ||
                                 (uchar(xml[0]) == 0xFF && uchar(xml[1]) == 0xFE));
    if (wide)
        return {};
    QByteArray clean;
    bool dropped = false;
    qsizetype copied = 0; // xml up to here is in clean, once something was dropped
    const auto drop = [&](qsizetype from, qsizetype length) {
        if (!std::exchange(dropped, true))
            clean.reserve(n);
        clean.append(xml.sliced(copied, from - copied));
        copied = from + length;
    };
    // Inside comments, processing instructions and CDATA sections a reference is plain text.
    QByteArrayView literalEnd;
    for (qsizetype i = 0; i < n;) {
        const QByteArrayView rest = xml.sliced(i);
        const uchar b = uchar(xml[i]);
        if (b < 0x20 && b != 0x9 && b != 0xA && b != 0xD) {
            drop(i, 1);
            ++i;
        } else if (b == 0xEF && rest.size() >= 3 && uchar(rest[1]) == 0xBF && (uchar(rest[2]) & 0xFE) == 0xBE) {
            drop(i, 3);
            i += 3;
        } else if (!literalEnd.isEmpty()) {
            if (rest.startsWith(literalEnd)) {
                i += literalEnd.size();
                literalEnd = {};
            } else {
                ++i;
            }
        } else if (rest.startsWith("<!--")) {
            literalEnd = "-->";
            i += 4;
        } else if (rest.startsWith("<![CDATA[")) {
            literalEnd = "]]>";
            i += 9;
        } else if (rest.startsWith("<?")) {
            literalEnd = "?>";
            i += 2;
        } else if (char32_t value = 0; const qsizetype length = CharacterReference(rest, value)) {
            if (!IsXmlChar(value))
                drop(i, length);
            i += length;
        } else {
            ++i;
        }
    }
    if (!dropped)
        return {};
    clean.append(xml.sliced(copied));
    return clean;
}

// Pulls tokens from the parser, refusing DTDs, unresolved entities and too deep
// nesting, and turns every fault into a Failure naming the record.
class Reader {
public:
    Reader(QByteArrayView xml, QLatin1StringView root, const QString& record)
        : _clean(xml.size() > MaxRecordBytes ? QByteArray() : DropForbiddenCharacters(xml)),
          _xml(_clean.isNull() ? QByteArray::fromRawData(xml.data(), xml.size()) : _clean), _root(root),
          _record(record) {
        if (xml.size() > MaxRecordBytes)
            Fail(u"it is larger than %1 bytes"_s.arg(MaxRecordBytes));
    }

    [[noreturn]] void Fail(const QString& reason) const {
        // Before the first token there is no position worth reporting, so the line number is left
        // out.
        const QString where =
            _xml.tokenType() == QXmlStreamReader::NoToken ? QString() : u" (line %1)"_s.arg(_xml.lineNumber());
        // This form of arg fills the three markers in one pass, so a "%1" inside the reason, which
        // can quote the file, stays as it is.
        throw platform::Failure(u"The %1 could not be read: %2%3."_s.arg(_record, reason, where));
    }

    // Moves to the root element; false when it is marked nil.
    bool OpenRoot() {
        // The loop needs no test for the end of the document: input without a root element is a
        // parser error, and Next throws on it.
        for (;;) {
            if (Next() == QXmlStreamReader::StartElement)
                break;
        }
        if (!_xml.namespaceUri().isEmpty())
            Fail(u"the root element is in the namespace \"%1\""_s.arg(_xml.namespaceUri().left(80)));
        if (_xml.name() != _root)
            Fail(u"the root element is \"%1\", not \"%2\""_s.arg(_xml.name().left(80), _root));
        const QXmlStreamAttributes attributes = _xml.attributes();
        if (attributes.hasAttribute(XsiNamespace, "type"_L1) &&
            TrimXmlSpace(attributes.value(XsiNamespace, "type"_L1)) != _root)
            Fail(u"the root element is of another type"_s);
        // When this is false the root is still open, and the caller has to Skip it before calling
        // Finish.
        return !IsNil();
    }

    // Moves to the next child element of the current element; false at its end.
    bool NextChild() {
        // Each child returned must be read to its end tag, by Skip, Text or a nested read, before
        // the next call. Otherwise its own children would be taken for its siblings, and its end
        // tag for the parent's.
        for (;;) {
            switch (Next()) {
            case QXmlStreamReader::StartElement:
                return true;
            case QXmlStreamReader::EndElement:
                return false;
            default:
                break;
            }
        }
    }

    // An element in a namespace does not match, even when its local name does, and so ends up
    // skipped.
    bool Is(QLatin1StringView name) const { return _xml.namespaceUri().isEmpty() && _xml.name() == name; }

    // Call this while the start tag is the current token, since moving on replaces the attributes.
    // An element without the attribute is not nil.
    bool IsNil() {
        const QStringView text = _xml.attributes().value(XsiNamespace, "nil"_L1);
        bool nil = false;
        if (!text.isNull() && !ParseBool(text, nil))
            Fail(u"xsi:nil of \"%1\" is not a boolean"_s.arg(_xml.name()));
        return nil;
    }

    void Skip() {
        // The level starts at 1 for the element already open. With one child inside it runs 1, 2,
        // 1, 0 and stops on the element's own end tag. Tokens still go through Next, so skipped
        // content must be well formed and within the depth limit.
        for (int level = 1; level > 0;) {
            const auto token = Next();
            if (token == QXmlStreamReader::StartElement)
                ++level;
            else if (token == QXmlStreamReader::EndElement)
                --level;
        }
    }

    // The text of the current element, which must hold no elements.
    QString Text() {
        // Copied, because the parser's name is a view that changes with the next token.
        const QString name = _xml.name().toString();
        // Empty, yet not null, like the records' own empty defaults.
        QString text = u""_s;
        for (;;) {
            switch (Next()) {
            case QXmlStreamReader::Characters:
                // The text can arrive in several pieces, for instance on both sides of a comment,
                // so they are joined.
                text += _xml.text();
                break;
            case QXmlStreamReader::StartElement:
                Fail(u"\"%1\" holds an element inside its text"_s.arg(name));
            case QXmlStreamReader::EndElement:
                return text;
            default:
                break;
            }
        }
    }

    // A typed value: the element's text, trimmed and parsed, or the whole read fails.
    template <typename T> T Typed(bool (*parse)(QStringView, T&), const char* kind) {
        const QString name = _xml.name().toString();
        const QString text = Text();
        T value{};
        // The parsed value is returned only on success, so a field is never assigned from bad
        // text. The parsers used here refuse empty text too.
        if (!parse(text, value))
            Fail(u"\"%1\" does not hold %2"_s.arg(name, QLatin1StringView(kind)));
        return value;
    }

    // Counts one more entry of a list, failing past the cap.
    void CountEntry(qsizetype& entries) {
        // Entry 100000 is still accepted and the next one throws, before it is read or appended.
        if (++entries > MaxListEntries)
            Fail(u"a list holds more than %1 entries"_s.arg(MaxListEntries));
    }

    // Reads past the root's end tag, so that trailing garbage is refused too.
    void Finish() {
        while (Next() != QXmlStreamReader::EndDocument) {
        }
    }

private:
    // Every token passes through here, so the checks also cover skipped elements and whatever
    // follows the root.
    QXmlStreamReader::TokenType Next() {
        const auto token = _xml.readNext();
        if (_xml.hasError()) {
            QString error = _xml.errorString();
            // Fail ends the sentence itself, so the parser's own full stop is dropped.
            if (error.endsWith(u'.'))
                error.chop(1);
            Fail(u"the XML is not well formed: %1"_s.arg(error));
        }
        switch (token) {
        case QXmlStreamReader::DTD:
            Fail(u"a document type declaration is not allowed"_s);
        case QXmlStreamReader::EntityReference:
            Fail(u"the entity \"%1\" is not known"_s.arg(_xml.name().left(80)));
        case QXmlStreamReader::StartElement:
            // The root counts as 1, so 64 open elements are accepted and a 65th is refused.
            if (++_depth > MaxDepth)
                Fail(u"elements are nested too deeply"_s);
            break;
        case QXmlStreamReader::EndElement:
            --_depth;
            break;
        case QXmlStreamReader::Invalid:
            Fail(u"the XML is not well formed"_s);
        default:
            break;
        }
        return token;
    }

    // Before _xml, which reads from it.
    QByteArray _clean;
    QXmlStreamReader _xml;
    QLatin1StringView _root;
    QString _record;
    int _depth = 0;
};

void ReadValue(Reader& reader, std::optional<QString>& value) {
    // Nil is tested first, while the attributes are still current. A nil element clears the field,
    // and its content is ignored.
    if (reader.IsNil()) {
        reader.Skip();
        value.reset();
    } else {
        value = reader.Text();
    }
}
// The typed overloads do not look at the nil mark: a nil element without text fails the read,
// while a missing element leaves the field's default.
void ReadValue(Reader& reader, bool& value) {
    value = reader.Typed(&ParseBool, "a boolean");
}
void ReadValue(Reader& reader, double& value) {
    value = reader.Typed(&ParseDouble, "a number");
}
void ReadValue(Reader& reader, int& value) {
    value = reader.Typed(&ParseInt, "a whole number");
}
void ReadValue(Reader& reader, ImageLayerContentType& value) {
    value = reader.Typed(&ParseKind, "a layer content type");
}

// The single-valued elements of a record in the order they are written, with
// the field each one fills.
template <typename Record, typename... Types> struct Field {
    QLatin1StringView Name;
    // A pointer to member; its type decides which overload is called when the variant is visited.
    std::variant<Types Record::*...> Member;
};

using BookField = Field<DrawingBookData, std::optional<QString>>;
// PageOrder is a list and is handled apart from this table, after these four.
const std::array<BookField, 4> BookFields = {{
    {"Name"_L1, &DrawingBookData::Name},
    {"Path"_L1, &DrawingBookData::Path},
    {"BackGroundImage"_L1, &DrawingBookData::BackGroundImage},
    {"Version"_L1, &DrawingBookData::Version},
}};

using ItemField = Field<PageImageData, bool, std::optional<QString>, double, int, ImageLayerContentType>;
// The order of the rows is the order of the output. The size has to match the number of rows: one
// too large would leave an entry with an empty name and a null member pointer.
const std::array<ItemField, 19> ItemFields = {{
    {"IsPinned"_L1, &PageImageData::IsPinned},
    {"IsRotationDisabled"_L1, &PageImageData::IsRotationDisabled},
    {"Id"_L1, &PageImageData::Id},
    {"AvFileName"_L1, &PageImageData::AvFileName},
    {"NoteText"_L1, &PageImageData::NoteText},
    {"NoteBackgroundColor"_L1, &PageImageData::NoteBackgroundColor},
    {"Top"_L1, &PageImageData::Top},
    {"Left"_L1, &PageImageData::Left},
    {"Width"_L1, &PageImageData::Width},
    {"Height"_L1, &PageImageData::Height},
    {"Scale"_L1, &PageImageData::Scale},
    {"Rotation"_L1, &PageImageData::Rotation},
    {"TranslateX"_L1, &PageImageData::TranslateX},
    {"TranslateY"_L1, &PageImageData::TranslateY},
    {"ScaleCenterX"_L1, &PageImageData::ScaleCenterX},
    {"ScaleCenterY"_L1, &PageImageData::ScaleCenterY},
    {"Zindex"_L1, &PageImageData::Zindex},
    {"LayerContentType"_L1, &PageImageData::LayerContentType},
    {"ImageId"_L1, &PageImageData::ImageId},
}};

template <typename Record, std::size_t N, typename... Types>
void WriteFields(Writer& writer, int depth, const std::array<Field<Record, Types...>, N>& fields,
                 const Record& record) {
    for (const auto& field : fields)
        std::visit([&](auto member) { WriteValue(writer, depth, field.Name, record.*member); }, field.Member);
}

// Fills the field the current element names, once: true when it was one of
// the fields, whether read now or skipped as a repeat.
template <typename Record, std::size_t N, typename... Types>
bool ReadField(Reader& reader, const std::array<Field<Record, Types...>, N>& fields, std::array<bool, N>& seen,
               Record& record) {
    for (std::size_t i = 0; i < N; ++i) {
        if (!reader.Is(fields[i].Name))
            continue;
        // The first occurrence wins, even when it is nil: Top given as 5 and then as 9 stays 5.
        // The repeat is not parsed, so a bad number in it does no harm.
        if (std::exchange(seen[i], true))
            reader.Skip();
        else
            std::visit([&](auto member) { ReadValue(reader, record.*member); }, fields[i].Member);
        return true;
    }
    return false;
}

PageImageData ReadItem(Reader& reader) {
    // Fields whose elements are missing keep the defaults of PageImageData.
    PageImageData item;
    std::array<bool, ItemFields.size()> seen{};
    while (reader.NextChild()) {
        if (!ReadField(reader, ItemFields, seen, item))
            reader.Skip();
    }
    return item;
}

// Reads one list element, appending each entry named `entry` (nil entries as
// absent ones) and skipping anything else.
template <typename T, typename ReadEntry>
void ReadList(Reader& reader, QLatin1StringView entry, QList<std::optional<T>>& list, ReadEntry readEntry) {
    // A nil list adds nothing and leaves the entries already read.
    if (reader.IsNil()) {
        reader.Skip();
        return;
    }
    // Counting starts from what the list holds, because a repeated list element appends to it. The
    // cap thus covers the sum: 60000 entries and then 40001 more are refused.
    qsizetype entries = list.size();
    while (reader.NextChild()) {
        if (!reader.Is(entry)) {
            reader.Skip();
            continue;
        }
        reader.CountEntry(entries);
        if (reader.IsNil()) {
            reader.Skip();
            // Kept as an empty entry so that the later ones hold their positions, and so that
            // writing gives a nil entry again.
            list.append(std::nullopt);
        } else {
            list.append(readEntry(reader));
        }
    }
}

// Reads `text`, already checked to be an ASCII number, with std::from_chars;
// `value` is set only on success.
template <typename T> std::errc FromAscii(QStringView text, T& value) {
    std::string ascii;
    ascii.reserve(text.size());
    for (QChar c : text)
        ascii += char(c.unicode());
    const char* end = ascii.data() + ascii.size();
    T parsed{};
    const auto result = std::from_chars(ascii.data(), end, parsed);
    // Anything left after the number makes the text invalid, even though its beginning was parsed.
    if (result.ec == std::errc() && result.ptr != end)
        return std::errc::invalid_argument;
    // An out-of-range result is returned without touching value; ParseDouble relies on that code
    // to choose infinity or zero.
    if (result.ec == std::errc())
        value = parsed;
    return result.ec;
}

} // namespace

QByteArray WriteDrawingBookData(const DrawingBookData& record) {
    Writer writer("DrawingBookData"_L1);
    WriteFields(writer, 0, BookFields, record);
    if (record.PageOrder.isEmpty()) {
        writer.Empty(0, "PageOrder"_L1);
    } else {
        writer.Open(0, "PageOrder"_L1);
        for (const auto& id : record.PageOrder) {
            // A missing id is marked nil, which keeps it distinct from an empty id.
            if (id)
                writer.Text(1, "string"_L1, *id);
            else
                writer.Nil(1, "string"_L1);
        }
        writer.Close(0, "PageOrder"_L1);
    }
    return writer.Finish();
}

QByteArray WritePageData(const PageData& record) {
    Writer writer("PageData"_L1);
    if (record.pageImageData.isEmpty()) {
        writer.Empty(0, "pageImageData"_L1);
    } else {
        writer.Open(0, "pageImageData"_L1);
        for (const auto& item : record.pageImageData) {
            if (!item) {
                writer.Nil(1, "PageImageData"_L1);
                continue;
            }
            writer.Open(1, "PageImageData"_L1);
            WriteFields(writer, 2, ItemFields, *item);
            writer.Close(1, "PageImageData"_L1);
        }
        writer.Close(0, "pageImageData"_L1);
    }
    // Color follows the list here, whereas in the book record the single values come before the
    // list.
    WriteValue(writer, 0, "Color"_L1, record.Color);
    return writer.Finish();
}

std::optional<DrawingBookData> ReadDrawingBookData(QByteArrayView xml) {
    Reader reader(xml, "DrawingBookData"_L1, u"book record"_s);
    std::optional<DrawingBookData> record;
    if (reader.OpenRoot()) {
        // Created only for a root that is not nil, so an empty root gives a record of defaults and
        // a nil root gives nullopt.
        record.emplace();
        std::array<bool, BookFields.size()> seen{};
        while (reader.NextChild()) {
            if (ReadField(reader, BookFields, seen, *record))
                continue;
            if (reader.Is("PageOrder"_L1))
                ReadList(reader, "string"_L1, record->PageOrder, [](Reader& r) { return r.Text(); });
            else
                reader.Skip();
        }
    } else {
        reader.Skip();
    }
    // Runs for a nil root as well, so a fault after the root's end tag still fails the read.
    reader.Finish();
    return record;
}

std::optional<PageData> ReadPageData(QByteArrayView xml) {
    Reader reader(xml, "PageData"_L1, u"page record"_s);
    std::optional<PageData> record;
    if (reader.OpenRoot()) {
        record.emplace();
        bool colorSeen = false;
        while (reader.NextChild()) {
            // Not guarded against repeats as Color is: a second list adds to the first, while a
            // second Color is skipped.
            if (reader.Is("pageImageData"_L1))
                ReadList(reader, "PageImageData"_L1, record->pageImageData, &ReadItem);
            else if (reader.Is("Color"_L1) && !std::exchange(colorSeen, true))
                ReadValue(reader, record->Color);
            else
                reader.Skip();
        }
    } else {
        reader.Skip();
    }
    reader.Finish();
    return record;
}

QString FormatDouble(double value) {
    if (std::isnan(value))
        return u"NaN"_s;
    if (std::isinf(value))
        return value > 0 ? u"INF"_s : u"-INF"_s;
    // Zero is handled here because the sign test further down, value < 0, is false for negative
    // zero and would lose the minus.
    if (value == 0)
        return std::signbit(value) ? u"-0"_s : u"0"_s;

    // The shortest digits that read back to the same double, as d.ddde±x.
    char buffer[64];
    // The sign is left off and added later. 1234.5 gives "1.2345e+03", from which the digits
    // "12345" and the exponent 3 are taken.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific).ptr;
    const std::string_view scientific(buffer, end - buffer);
    const std::size_t e = scientific.find('e');
    std::string digits(1, scientific[0]);
    // A single digit comes without a point, as in "5e-01", and then there is nothing more to add.
    if (e > 1)
        digits += scientific.substr(2, e - 2);
    int exponent = 0;
    // Parsing starts after the exponent's sign, because from_chars does not accept a plus; the
    // sign is applied next.
    std::from_chars(scientific.data() + e + 2, end, exponent);
    if (scientific[e + 1] == '-')
        exponent = -exponent;

    std::string text = value < 0 ? "-" : "";
    const int count = int(digits.size());
    // Plain notation covers exponents -4 to 14: 0.0001 stays as it is, while 0.00001 becomes
    // "1E-05" and the fifteenth power of ten "1E+15".
    if (exponent > -5 && exponent < 15) {
        if (exponent < 0) {
            // For 0.00012 the exponent is -4, which puts three zeros between the point and "12".
            text += "0." + std::string(-exponent - 1, '0') + digits;
        } else if (count <= exponent + 1) {
            // For 1500 the digits are "15" and the exponent is 3, so two zeros are appended.
            text += digits + std::string(exponent + 1 - count, '0');
        } else {
            text += digits.substr(0, exponent + 1) + '.' + digits.substr(exponent + 1);
        }
    } else {
        text += digits.substr(0, 1);
        if (count > 1)
            text += '.' + digits.substr(1);
        const int magnitude = std::abs(exponent);
        text += exponent < 0 ? "E-" : "E+";
        // The exponent gets at least two digits.
        if (magnitude < 10)
            text += '0';
        text += std::to_string(magnitude);
    }
    return QString::fromLatin1(text);
}

// When this returns false, value is unchanged.
bool ParseDouble(QStringView text, double& value) {
    const QStringView t = TrimXmlSpace(text);
    if (t == u"INF" || t == u"+INF") {
        value = std::numeric_limits<double>::infinity();
        return true;
    }
    if (t == u"-INF") {
        value = -std::numeric_limits<double>::infinity();
        return true;
    }
    if (t == u"NaN") {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }

    // [+-]digits[.digits][(e|E)[+-]digits], with digits on at least one side
    // of the point, checked here so that from_chars sees nothing else.
    const qsizetype n = t.size();
    qsizetype i = 0;
    const bool negative = i < n && t[i] == u'-';
    if (i < n && (t[i] == u'+' || t[i] == u'-'))
        ++i;
    const qsizetype integerStart = i;
    while (i < n && IsDigit(t[i]))
        ++i;
    const QStringView integer = t.sliced(integerStart, i - integerStart);
    QStringView fraction;
    if (i < n && t[i] == u'.') {
        const qsizetype fractionStart = ++i;
        while (i < n && IsDigit(t[i]))
            ++i;
        fraction = t.sliced(fractionStart, i - fractionStart);
    }
    // "5." and ".5" are accepted, a lone point or sign is not.
    if (integer.isEmpty() && fraction.isEmpty())
        return false;
    // Saturated far beyond any double's range, yet safe to add a digit count to.
    constexpr qint64 ExponentLimit = qint64(1) << 40;
    qint64 exponent = 0;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        const bool negativeExponent = i < n && t[i] == u'-';
        if (i < n && (t[i] == u'+' || t[i] == u'-'))
            ++i;
        const qsizetype exponentStart = i;
        // Digits past the limit are still consumed but no longer raise the exponent, so a very
        // long one cannot overflow.
        for (; i < n && IsDigit(t[i]); ++i)
            exponent = std::min(ExponentLimit, exponent * 10 + (t[i].unicode() - u'0'));
        // An exponent mark without digits, as in "1e", is refused.
        if (i == exponentStart)
            return false;
        if (negativeExponent)
            exponent = -exponent;
    }
    // Anything left over, such as a unit or a space between digits, makes the text invalid.
    if (i != n)
        return false;

    // from_chars does not accept a leading plus, so it is removed.
    const std::errc result = FromAscii(t.startsWith(u'+') ? t.sliced(1) : t, value);
    if (result != std::errc::result_out_of_range)
        return result == std::errc();
    // Out of range: too large gives infinity and too small zero, told apart by
    // the decimal exponent of the first significant digit.
    const auto firstSignificant = [](QStringView digits) {
        return std::find_if(digits.begin(), digits.end(), [](QChar c) { return c != u'0'; }) - digits.begin();
    };
    const qsizetype k = firstSignificant(integer);
    // The power of ten of the first nonzero digit. "1e400" has magnitude 0, and 0 + 400 is
    // positive, giving infinity. "0.001e-400" has magnitude -3, and -403 gives zero.
    const qint64 magnitude = k < integer.size() ? integer.size() - 1 - k : -1 - firstSignificant(fraction);
    const double limit = magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    // The sign is kept for zero too, so "-1e-400" becomes negative zero.
    value = negative ? -limit : limit;
    return true;
}

bool ParseInt(QStringView text, int& value) {
    const QStringView t = TrimXmlSpace(text);
    const bool hasSign = t.startsWith(u'+') || t.startsWith(u'-');
    const QStringView digits = hasSign ? t.sliced(1) : t;
    // Checked before a plus is dropped, so "+-5" is refused, as are "1.0" and a lone sign.
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), IsDigit))
        return false;
    // from_chars takes a minus sign only.
    return FromAscii(t.startsWith(u'+') ? digits : t, value) == std::errc();
}

// Case matters, so "True" is refused; value is then left unchanged.
bool ParseBool(QStringView text, bool& value) {
    const QStringView t = TrimXmlSpace(text);
    if (t == u"true" || t == u"1")
        value = true;
    else if (t == u"false" || t == u"0")
        value = false;
    else
        return false;
    return true;
}

QString RemoveInvalidXmlChars(const QString& text) {
    const qsizetype n = text.size();
    QString result;
    bool changed = false;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            if (changed)
                result += QStringView(text).sliced(i, 2);
            ++i;
            continue;
        }
        const bool keep = !c.isSurrogate() && IsXmlChar(c.unicode());
        if (keep && changed) {
            result += c;
        } else if (!keep && !changed) {
            result.reserve(n);
            result += QStringView(text).first(i);
            changed = true;
        }
    }
    return changed ? result : text;
}

} // namespace mq::RecordXml
