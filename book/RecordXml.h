#pragma once

#include "book/DrawingBookData.h"
#include "book/PageData.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace mq {

// The XML form of the book and page records, compatible both ways with the
// files of the original serializer: UTF-8, an XML declaration, two-space
// indentation, the xsi and xsd prefixes on the root, elements in their fixed
// order, doubles in shortest round-trip form ("INF", "-INF", "NaN", "-0").
namespace RecordXml {

// Records larger than this are refused unread.
inline constexpr qsizetype MaxRecordBytes = 64 * 1024 * 1024;
// Caps on list entries, far above any real book.
inline constexpr int MaxListEntries = 100'000;

QByteArray WriteDrawingBookData(const DrawingBookData& record);
QByteArray WritePageData(const PageData& record);

// nullopt when the root element is marked nil. Characters XML 1.0 forbids,
// raw or as references, are dropped. Any fault (not XML, another root, a bad
// number, boolean or kind, a cap exceeded) throws Failure.
std::optional<DrawingBookData> ReadDrawingBookData(QByteArrayView xml);
std::optional<PageData> ReadPageData(QByteArrayView xml);

// The number forms of the records, shared with their tests.
QString FormatDouble(double value);
bool ParseDouble(QStringView text, double& value);
bool ParseInt(QStringView text, int& value);
bool ParseBool(QStringView text, bool& value);
// Removes the characters XML 1.0 forbids (control characters other than tab,
// line feed and carriage return, lone surrogates, U+FFFE and U+FFFF).
QString RemoveInvalidXmlChars(const QString& text);

} // namespace RecordXml

} // namespace mq
