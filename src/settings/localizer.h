#pragma once

#include "interfacelanguage.h"

#include <QObject>
#include <QString>

namespace parlendo {

// The localisation lookup as QML sees it, handed to QML as an instance. A view passes the locale
// property along so that its binding is re-evaluated when the locale changes:
//     text: Localizer.text("sidebar.models", Localizer.locale)
// (the key-coverage test finds keys written in this form). GUI thread only.
class Localizer : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString locale READ locale NOTIFY localeChanged)
public:
    explicit Localizer(AppSupportedLocale locale = AppSupportedLocale::en, QObject *parent = nullptr);

    QString locale() const { return rawValue(m_locale); }
    AppSupportedLocale supportedLocale() const { return m_locale; }
    void setLocale(AppSupportedLocale locale);

    // The text of a key in the given locale (a raw value); an unknown locale uses the current one.
    Q_INVOKABLE QString text(const QString &key, const QString &locale = {}) const;

signals:
    void localeChanged();

private:
    AppSupportedLocale m_locale;
};

}  // namespace parlendo
