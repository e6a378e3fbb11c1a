/*
 * Turns colour texts and names into colours and brushes, and colours back into text. The named
 * colours and the solid brushes all go through ColorFromHex, so its fallback to white applies to
 * them too.
 */
#include "book/ColorUtils.h"

namespace mq::ColorUtils {

QColor ColorFromHex(const QString& hex) {
    if (hex.isNull())
        return Qt::white;
    QString digits = hex;
    digits.remove(QLatin1Char('#'));
    // Counted after the "#" signs are gone: "#FFF" leaves three digits and gives white, while
    // digits beyond the eighth are ignored.
    if (digits.size() < 8)
        return Qt::white;
    int channel[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const QStringView pair = QStringView(digits).mid(i * 2, 2);
        // toUInt would accept a sign or spaces; a channel is two hex digits and nothing else.
        for (QChar c : pair)
            if (!isxdigit(c.toLatin1()) || c.unicode() > 0x7F)
                return Qt::white;
        channel[i] = static_cast<int>(pair.toUInt(&ok, 16));
        if (!ok)
            return Qt::white;
    }
    // The text has alpha first but QColor takes it last: "#FF00B0F0" is read as 255, 0, 176, 240
    // and becomes red 0, green 176, blue 240, alpha 255.
    return QColor(channel[1], channel[2], channel[3], channel[0]);
}

QString ToHex(const QColor& color) {
    const QRgb argb = color.rgba();
    // Padding to eight digits keeps leading zeros, so a fully transparent black gives "#00000000"
    // and ColorFromHex can read it back.
    return QStringLiteral("#%1").arg(argb, 8, 16, QLatin1Char('0')).toUpper();
}

QColor NoteBackground(const QString& name) {
    if (name == QLatin1String("green"))
        return ColorFromHex(QStringLiteral("#FFA1EF98"));
    if (name == QLatin1String("pink"))
        return ColorFromHex(QStringLiteral("#FFFFAFDF"));
    if (name == QLatin1String("blue"))
        return ColorFromHex(QStringLiteral("#FF9EDFFF"));
    if (name == QLatin1String("gray"))
        return ColorFromHex(QStringLiteral("#FFE0E0E0"));
    return ColorFromHex(QStringLiteral("#FFFEE66E"));
}

QColor ColorFromName(const QString& name) {
    const QString lower = name.toLower();
    if (lower == QLatin1String("white"))
        return QColor(255, 255, 255, 255);
    if (lower == QLatin1String("blue"))
        return GetSolidColorBrush(QStringLiteral("#FF00B0F0")).Color;
    if (lower == QLatin1String("green"))
        return GetSolidColorBrush(QStringLiteral("#FF00B050")).Color;
    if (lower == QLatin1String("violet"))
        return GetSolidColorBrush(QStringLiteral("#FFFF66FF")).Color;
    if (lower == QLatin1String("red"))
        return GetSolidColorBrush(QStringLiteral("#FFFF0000")).Color;
    return QColor(0, 0, 0, 255);
}

platform::SolidColorBrush GetSolidColorBrush(const QString& hex) {
    // The brush opacity stays 1.0 whatever the text says; transparency from the text lives in the
    // colour's alpha.
    return {ColorFromHex(hex), 1.0};
}

platform::SolidColorBrush GetClearBrush() {
    return {Qt::transparent, 0.0};
}

} // namespace mq::ColorUtils
