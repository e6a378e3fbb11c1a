#pragma once

// Reads what a PDF reader needs of the files QPdfWriter writes: the pages of
// the page tree with their media boxes, and the image objects with their
// pixels inflated.
#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QRegularExpression>
#include <zlib.h>

namespace mq::testing {

struct PdfImage {
    int Width = 0;
    int Height = 0;
    QByteArray ColorSpace;
    QByteArray Filter;
    // The inflated samples, Width * Height * components bytes.
    QByteArray Samples;
};

struct PdfFile {
    QList<QRectF> PageBoxes;
    QList<PdfImage> Images;
    bool Valid = false;
};

inline QByteArray Inflate(const QByteArray& compressed, qsizetype expected) {
    QByteArray out(expected, '\0');
    uLongf length = static_cast<uLongf>(out.size());
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                   reinterpret_cast<const Bytef*>(compressed.constData()),
                   static_cast<uLong>(compressed.size())) != Z_OK)
        return {};
    out.resize(static_cast<qsizetype>(length));
    return out;
}

inline PdfFile ReadPdf(const QByteArray& bytes) {
    PdfFile file;
    file.Valid = bytes.startsWith("%PDF-") && bytes.trimmed().endsWith("%%EOF");
    const QString text = QString::fromLatin1(bytes);
    // Page objects of the tree, not the tree's /Pages nodes.
    static const QRegularExpression page(QStringLiteral(R"(/Type\s*/Page(?![a-zA-Z]))"));
    static const QRegularExpression box(
        QStringLiteral(R"(/MediaBox\s*\[\s*([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s*\])"));
    for (auto it = page.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // The page's own dictionary: up to its end.
        const qsizetype end = text.indexOf(QStringLiteral(">>"), m.capturedEnd());
        const qsizetype start = text.lastIndexOf(QStringLiteral("<<"), m.capturedStart());
        const QRegularExpressionMatch b = box.match(text.mid(start, end - start));
        file.PageBoxes.append(b.hasMatch() ? QRectF(QPointF(b.captured(1).toDouble(), b.captured(2).toDouble()),
                                                    QPointF(b.captured(3).toDouble(), b.captured(4).toDouble()))
                                           : QRectF());
    }
    static const QRegularExpression image(QStringLiteral(R"(/Subtype\s*/Image)"));
    for (auto it = image.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype start = text.lastIndexOf(QStringLiteral("<<"), m.capturedStart());
        const qsizetype streamAt = text.indexOf(QStringLiteral("stream"), m.capturedEnd());
        const QString dictionary = text.mid(start, streamAt - start);
        const auto value = [&](const char* key) {
            const QRegularExpression re(QStringLiteral("/%1\\s*/?([A-Za-z0-9]+)").arg(QLatin1String(key)));
            return re.match(dictionary).captured(1).toLatin1();
        };
        PdfImage found;
        found.Width = value("Width").toInt();
        found.Height = value("Height").toInt();
        found.ColorSpace = value("ColorSpace");
        found.Filter = value("Filter");
        qsizetype dataAt = streamAt + 6;
        if (bytes.at(dataAt) == '\r')
            ++dataAt;
        if (bytes.at(dataAt) == '\n')
            ++dataAt;
        // A direct length is the data's; an indirect one is not read here, and
        // the data then ends at "endstream", less the end of line before it.
        static const QRegularExpression directLength(QStringLiteral(R"(/Length\s+(\d+)\b(?!\s+\d+\s+R))"));
        const QRegularExpressionMatch declared = directLength.match(dictionary);
        qsizetype length = 0;
        if (declared.hasMatch()) {
            length = declared.captured(1).toLongLong();
        } else {
            length = bytes.indexOf("endstream", dataAt) - dataAt;
            while (length > 0 && (bytes.at(dataAt + length - 1) == '\n' || bytes.at(dataAt + length - 1) == '\r'))
                --length;
        }
        const int components = found.ColorSpace == "DeviceGray" ? 1 : 3;
        if (found.Filter == "FlateDecode" && length > 0)
            found.Samples = Inflate(bytes.mid(dataAt, length), qsizetype(found.Width) * found.Height * components);
        file.Images.append(found);
    }
    return file;
}

} // namespace mq::testing
