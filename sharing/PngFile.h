#pragma once

#include <QByteArray>
#include <QSize>

namespace mq::PngFile {

// A PNG image of 8-bit red, green and blue from its image data already
// compressed: the zlib stream of the rows, each led by its filter type byte.
// dpi is written as the resolution both ways.
QByteArray FromDeflatedRows(QSize pixels, double dpi, const QByteArray& deflatedRows);

} // namespace mq::PngFile
