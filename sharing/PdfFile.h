#pragma once

#include <QByteArray>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <vector>

namespace mq {

// A PDF document whose pages each show one picture filling the page: the
// catalog, the page tree, per page its content and its image (8-bit RGB,
// deflated), an information record and the cross-reference table. The
// pictures arrive already compressed, so the expensive work happens where
// they are made, not here.
class PdfFile {
public:
    // Pages of pageSize points (width x height, no margins); creator names
    // the program in the document's information.
    PdfFile(QSizeF pageSize, QString creator);

    // Adds a page after the others holding the picture: pixels of 8-bit red,
    // green and blue rows, top row first, as one zlib stream.
    void AddImagePage(QSize pixels, const QByteArray& deflatedRgb);

    // Sets room aside for a document of up to bytes, so it is not moved
    // while it grows; without the memory for that it grows as it goes.
    void Reserve(qsizetype bytes);

    int PageCount() const { return static_cast<int>(_pages.size()); }

    // The whole document; no page can be added after it.
    QByteArray Finish();

private:
    int StartObject();
    void EndObject();

    QSizeF _pageSize;
    QString _creator;
    QByteArray _bytes;
    // Where each object starts, by number less one.
    std::vector<qsizetype> _offsets;
    std::vector<int> _pages;
    bool _finished = false;
};

} // namespace mq
