#pragma once

#include "settings/interfacelanguage.h"
#include "settings/sharedmodels.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

namespace parlendo {

class ASRSettings;
class VoiceInputSessionController;

// The hotkey page: the key choices with their menu labels, the chosen key's short label and
// whether the Fn hint shows. Choosing a key, also the one already chosen, stores it, clears the
// session's held state and reinstalls the session's key monitors, so a key held across the change
// neither finishes nor starts anything. GUI thread.
class HotkeyPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the app")
    Q_PROPERTY(QString hotkeyType READ hotkeyType NOTIFY hotkeyChanged)
    Q_PROPERTY(QString shortLabel READ shortLabel NOTIFY hotkeyChanged)
    Q_PROPERTY(bool showsFnHint READ showsFnHint NOTIFY hotkeyChanged)
    Q_PROPERTY(QVariantList keyOptions READ keyOptions NOTIFY hotkeyChanged)
public:
    HotkeyPageModel(ASRSettings &settings, VoiceInputSessionController &session, QObject *parent = nullptr);

    QString hotkeyType() const;
    QString shortLabel() const;
    bool showsFnHint() const;
    // {value: raw value, text: menu label} per key, in the order of the key list.
    QVariantList keyOptions() const;

    // A hotkey raw value; anything else changes nothing.
    Q_INVOKABLE void setHotkeyType(const QString &hotkey);
    void setHotkeyType(HotkeyType hotkey);

signals:
    void hotkeyChanged();

private:
    AppSupportedLocale locale() const;

    ASRSettings &m_settings;
    VoiceInputSessionController &m_session;
};

}  // namespace parlendo
