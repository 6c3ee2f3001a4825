#pragma once

#include "settings/desktoproadnotices.h"
#include "settings/interfacelanguage.h"
#include "settings/sharedmodels.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

namespace parlendo {

class ASRSettings;
class DesktopKeyBinding;
class DesktopRoadsModel;
class VoiceInputSessionController;

// The hotkey page: the key choices with their menu labels, the chosen key's short label, whether
// the Fn hint shows, the hotkey road of the desktop session while it does not work or works with a
// note, and what the desktop bound where the desktop binds the key. Choosing a key, also the one
// already chosen, stores it, clears the session's held state and reinstalls the session's key monitors, so a key held
// across the change neither finishes nor starts anything. GUI thread.
class HotkeyPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the app")
    Q_PROPERTY(QString hotkeyType READ hotkeyType NOTIFY hotkeyChanged)
    Q_PROPERTY(QString shortLabel READ shortLabel NOTIFY hotkeyChanged)
    Q_PROPERTY(bool showsFnHint READ showsFnHint NOTIFY hotkeyChanged)
    Q_PROPERTY(QVariantList keyOptions READ keyOptions NOTIFY hotkeyChanged)
    Q_PROPERTY(QAbstractItemModel *hotkeyRoad READ hotkeyRoad CONSTANT)
    Q_PROPERTY(QString boundTrigger READ boundTrigger NOTIFY bindingChanged)
    Q_PROPERTY(QString bindingNote READ bindingNote NOTIFY bindingChanged)
    Q_PROPERTY(QString translatorKeyNote READ translatorKeyNote NOTIFY bindingChanged)
public:
    // The roads model and the binding must outlive the page model.
    HotkeyPageModel(ASRSettings &settings, VoiceInputSessionController &session, DesktopRoadsModel &roads,
                    const DesktopKeyBinding &binding, QObject *parent = nullptr);

    QString hotkeyType() const;
    QString shortLabel() const;
    bool showsFnHint() const;
    // {value: raw value, text: menu label} per key, in the order of the key list.
    QVariantList keyOptions() const;
    // One row with the roads model's roles while the hotkey does not work in this session or works
    // with a note, else none.
    QAbstractItemModel *hotkeyRoad() { return &m_hotkeyRoad; }
    // The triggers the desktop bound, as the desktop names them; empty while it binds none.
    QString boundTrigger() const;
    // Set only while what the desktop bound is not the chosen key: which key to press instead.
    QString bindingNote() const;
    // Set only while sway binds the keys and keeps the translator's double Super for itself: why.
    QString translatorKeyNote() const;

    // A hotkey raw value; anything else changes nothing.
    Q_INVOKABLE void setHotkeyType(const QString &hotkey);
    void setHotkeyType(HotkeyType hotkey);

signals:
    void hotkeyChanged();
    void bindingChanged();

private:
    AppSupportedLocale locale() const;

    ASRSettings &m_settings;
    VoiceInputSessionController &m_session;
    const DesktopKeyBinding &m_binding;
    DesktopRoadNotices m_hotkeyRoad;
};

}  // namespace parlendo
