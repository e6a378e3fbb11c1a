#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace mq {

// The book record, "WorkBookData.dat". An absent string (nullopt) is left
// out of the file; an empty one is written as an empty element.
struct DrawingBookData {
    std::optional<QString> Name = QStringLiteral("Untitled");
    // Nothing sets or reads it; a value read from a file is written back.
    std::optional<QString> Path = QString(QStringLiteral(""));
    // The id of the page whose background picture new pages take.
    std::optional<QString> BackGroundImage = QString(QStringLiteral(""));
    std::optional<QString> Version = QStringLiteral("2");
    // Page ids in book order; an entry read as nil is absent.
    QList<std::optional<QString>> PageOrder;

    friend bool operator==(const DrawingBookData&, const DrawingBookData&) = default;
};

} // namespace mq
