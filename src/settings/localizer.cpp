/*
 * Keeps the current interface locale for QML and looks texts up in it, unless the caller names
 * another locale by a known raw value.
 */
#include "localizer.h"

#include "localization.h"

namespace parlendo {

Localizer::Localizer(AppSupportedLocale locale, QObject *parent) : QObject(parent), m_locale(locale) {}

void Localizer::setLocale(AppSupportedLocale locale)
{
    // Setting the same locale again emits nothing, so bindings are not re-evaluated in vain.
    if (locale == m_locale)
        return;
    m_locale = locale;
    emit localeChanged();
}

QString Localizer::text(const QString &key, const QString &locale) const
{
    return localizedText(key, appSupportedLocaleFromRawValue(locale).value_or(m_locale));
}

}  // namespace parlendo
