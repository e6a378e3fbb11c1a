#include "sharing/PdfFile.h"

#include "platform/core/Failure.h"

#include <algorithm>
#include <new>

namespace mq {

namespace {

// Objects 1 and 2 are the catalog and the page tree; pages follow.
constexpr int CatalogObject = 1;
constexpr int PagesObject = 2;

QByteArray Number(double value) {
    return QByteArray::number(value, 'g', 10);
}

// A text string with the characters that end or escape one escaped.
QByteArray TextString(const QString& text) {
    QByteArray out = "(";
    for (const char c : text.toLatin1()) {
        if (c == '(' || c == ')' || c == '\\')
            out.append('\\');
        out.append(c);
    }
    out.append(')');
    return out;
}

} // namespace

PdfFile::PdfFile(QSizeF pageSize, QString creator) : _pageSize(pageSize), _creator(std::move(creator)) {
    // The binary comment tells transfer programs the file is not text.
    _bytes.append("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    // Numbers 1 and 2 are written last, when the pages are known.
    _offsets.resize(2, 0);
}

void PdfFile::Reserve(qsizetype bytes) {
    // Beyond this, memory that is set aside but never touched may still be refused.
    constexpr qsizetype MaxReserved = qsizetype(1) << 30;
    try {
        _bytes.reserve(std::min(bytes, MaxReserved));
    } catch (const std::bad_alloc&) {
        _bytes.squeeze();
    }
}

int PdfFile::StartObject() {
    _offsets.push_back(_bytes.size());
    const int number = static_cast<int>(_offsets.size());
    _bytes.append(QByteArray::number(number) + " 0 obj\n");
    return number;
}

void PdfFile::EndObject() {
    _bytes.append("endobj\n");
}

void PdfFile::AddImagePage(QSize pixels, const QByteArray& deflatedRgb) {
    if (_finished)
        throw platform::Failure(QStringLiteral("The PDF document is already finished."));
    if (pixels.isEmpty() || deflatedRgb.isEmpty())
        throw platform::Failure(QStringLiteral("A PDF page has no picture."));
    // The page, its content and its image take three numbers in a row.
    const int page = static_cast<int>(_offsets.size()) + 1;
    const int content = page + 1;
    const int image = page + 2;
    const QByteArray width = Number(_pageSize.width());
    const QByteArray height = Number(_pageSize.height());

    StartObject();
    _bytes.append("<< /Type /Page /MediaBox [0 0 " + width + " " + height + "] /Parent " +
                  QByteArray::number(PagesObject) + " 0 R /Resources << /XObject << /Im0 " + QByteArray::number(image) +
                  " 0 R >> >> /Contents " + QByteArray::number(content) + " 0 R >>\n");
    EndObject();

    // The image space (a unit square) scaled over the whole page.
    const QByteArray draw = "q " + width + " 0 0 " + height + " 0 0 cm /Im0 Do Q\n";
    StartObject();
    _bytes.append("<< /Length " + QByteArray::number(draw.size()) + " >>\nstream\n" + draw + "endstream\n");
    EndObject();

    StartObject();
    _bytes.append("<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(pixels.width()) + " /Height " +
                  QByteArray::number(pixels.height()) +
                  " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /Length " +
                  QByteArray::number(deflatedRgb.size()) + " >>\nstream\n");
    _bytes.append(deflatedRgb);
    _bytes.append("\nendstream\n");
    EndObject();
    _pages.push_back(page);
}

QByteArray PdfFile::Finish() {
    if (_finished)
        throw platform::Failure(QStringLiteral("The PDF document is already finished."));
    if (_pages.empty())
        throw platform::Failure(QStringLiteral("The PDF document has no pages."));
    _finished = true;

    _offsets[CatalogObject - 1] = _bytes.size();
    _bytes.append(QByteArray::number(CatalogObject) + " 0 obj\n<< /Type /Catalog /Pages " +
                  QByteArray::number(PagesObject) + " 0 R >>\n");
    EndObject();

    _offsets[PagesObject - 1] = _bytes.size();
    QByteArray kids;
    for (const int page : _pages)
        kids.append(QByteArray::number(page) + " 0 R ");
    _bytes.append(QByteArray::number(PagesObject) + " 0 obj\n<< /Type /Pages /Kids [ " + kids + "] /Count " +
                  QByteArray::number(_pages.size()) + " >>\n");
    EndObject();

    const int info = StartObject();
    _bytes.append("<< /Creator " + TextString(_creator) + " /Producer " + TextString(_creator) + " >>\n");
    EndObject();

    // Each entry is exactly 20 bytes, as readers count on.
    const qsizetype table = _bytes.size();
    const int size = static_cast<int>(_offsets.size()) + 1;
    _bytes.append("xref\n0 " + QByteArray::number(size) + "\n0000000000 65535 f \n");
    for (const qsizetype offset : _offsets)
        _bytes.append(QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n");
    _bytes.append("trailer\n<< /Size " + QByteArray::number(size) + " /Root " + QByteArray::number(CatalogObject) +
                  " 0 R /Info " + QByteArray::number(info) + " 0 R >>\nstartxref\n" + QByteArray::number(table) +
                  "\n%%EOF\n");
    return std::move(_bytes);
}

} // namespace mq
