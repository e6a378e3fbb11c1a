#pragma once

#include "platform/core/SolidColorBrush.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

namespace mq::platform {

// The application's resource table: values looked up by key, such as the
// brushes the platform's controls paint with. Controls read a value when they
// need it, so putting another value under a key changes what they show next.
class ApplicationResources : public QObject {
    Q_OBJECT
public:
    // The brush content dialogs dim the page behind them with.
    static constexpr char PageBackgroundMediumAltMediumBrush[] = "SystemControlPageBackgroundMediumAltMediumBrush";

    static ApplicationResources& Current();

    bool Contains(const QString& key) const { return _values.contains(key); }
    // An invalid value when the key is missing.
    QVariant Value(const QString& key) const { return _values.value(key); }
    // The brush under the key; `fallback` when the key is missing or holds no brush.
    SolidColorBrush Brush(const QString& key, const SolidColorBrush& fallback = {}) const;
    // Replaces what the key held; an invalid value removes the key.
    void Insert(const QString& key, const QVariant& value);

    // Puts the table back to what the application starts with.
    void ResetForTesting();

signals:
    void ResourceChanged(const QString& key);

private:
    ApplicationResources();
    void FillDefaults();

    QHash<QString, QVariant> _values;
};

} // namespace mq::platform
