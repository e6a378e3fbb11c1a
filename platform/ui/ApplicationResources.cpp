/*
 * Keeps one process-wide table of values, seeded with the dialog dimming brush on first use. Brush
 * lookups match the stored type exactly and otherwise give the caller's fallback. Changes reach
 * the table before their signal goes out, so a directly connected slot reads the new state.
 */
#include "platform/ui/ApplicationResources.h"

namespace mq::platform {

namespace {
// The light theme's page background at 60 %: what lies under a dialog stays
// readable but steps back.
constexpr QRgb DialogDimming = 0x99FFFFFF;
} // namespace

ApplicationResources::ApplicationResources() {
    FillDefaults();
}

ApplicationResources& ApplicationResources::Current() {
    static ApplicationResources resources;
    return resources;
}

void ApplicationResources::FillDefaults() {
    _values.clear();
    _values.insert(QString::fromLatin1(PageBackgroundMediumAltMediumBrush),
                   QVariant::fromValue(SolidColorBrush{QColor::fromRgba(DialogDimming), 1.0}));
}

SolidColorBrush ApplicationResources::Brush(const QString& key, const SolidColorBrush& fallback) const {
    const QVariant value = _values.value(key);
    if (value.metaType() == QMetaType::fromType<SolidColorBrush>())
        return value.value<SolidColorBrush>();
    // A bare colour counts as a fully opaque brush; text naming a colour is not converted.
    if (value.metaType() == QMetaType::fromType<QColor>())
        return {value.value<QColor>(), 1.0};
    return fallback;
}

void ApplicationResources::Insert(const QString& key, const QVariant& value) {
    if (!value.isValid()) {
        if (_values.remove(key))
            emit ResourceChanged(key);
        return;
    }
    // Types are compared first because QVariant finds int 1 equal to double 1.0, and that
    // replacement must still be stored and announced.
    const auto existing = _values.constFind(key);
    if (existing != _values.cend() && existing->metaType() == value.metaType() && *existing == value)
        return;
    _values.insert(key, value);
    emit ResourceChanged(key);
}

void ApplicationResources::ResetForTesting() {
    // Taken before the refill clears the table, so keys about to vanish are announced too.
    const QStringList keys = _values.keys();
    FillDefaults();
    for (const QString& key : keys)
        emit ResourceChanged(key);
}

} // namespace mq::platform
