#pragma once

#include "settings/sharedmodels.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <optional>

namespace parlendo {

class ASRSettings;
class RecordingStatus;
class Localizer;
class ThemeColors;

// The name QML uses for a page: the case's own name ("dashboard", "voiceInput", …).
QString sidebarItemId(SidebarItem item);
std::optional<SidebarItem> sidebarItemFromId(const QString &id);

struct SidebarSection {
    QString headerKey;  // empty: no header
    QList<SidebarItem> items;
    bool operator==(const SidebarSection &) const = default;
};

// The four sections in order; the translator row only while the translator is enabled, the
// debug-log row only in developer mode.
QList<SidebarSection> sidebarSections(bool translatorEnabled, bool developerMode);

// How one row looks for a session state text (compared exactly with the state raw values).
struct SidebarRowLook {
    QString symbol;  // symbol name of the icon
    QColor iconColor;
    QString titleKey;
    bool recording = false;  // the voice-input row while "Recording"
    bool active = false;     // the voice-input row while "Recording", "Armed" or "Finalizing"
    QColor dotColor;         // valid only while active
};
SidebarRowLook sidebarRowLook(SidebarItem item, const QString &stateText, const QColor &accent);

// The sidebar's state for QML: sections, row looks, the footer and the pulse. The pulse turns on
// once, when the sidebar is first shown; values tied to it swing only for a row that was already
// recording then, and only until that recording ends, so the animation runs only while something
// swings. GUI thread only; the references must outlive the model.
class SidebarModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString stateText READ stateText WRITE setStateText NOTIFY stateTextChanged)
    Q_PROPERTY(QVariantList sections READ sections NOTIFY sectionsChanged)
    Q_PROPERTY(QString engineName READ engineName NOTIFY footerChanged)
    Q_PROPERTY(QString languageFlag READ languageFlag NOTIFY footerChanged)
    Q_PROPERTY(QString languageCode READ languageCode NOTIFY footerChanged)
    Q_PROPERTY(bool pulse READ pulse NOTIFY pulseChanged)
    Q_PROPERTY(bool swinging READ swinging NOTIFY pulseChanged)
public:
    SidebarModel(const ASRSettings &settings, const Localizer &localizer, const ThemeColors &colors,
                 QObject *parent = nullptr);

    QString stateText() const { return m_stateText; }
    void setStateText(const QString &text);
    // From now on the voice-input row shows the session's state as `status` reports it.
    void follow(const RecordingStatus &status);

    // [{ headerKey, items: [id, …] }, …]
    QVariantList sections() const;
    QString engineName() const;
    QString languageFlag() const;
    QString languageCode() const;
    bool pulse() const { return m_pulse; }
    bool swinging() const { return m_swinging; }

    // { symbol, iconColor, titleKey, recording, active, dotColor } of a row, for the current state.
    Q_INVOKABLE QVariantMap row(const QString &id) const;
    // The sidebar appeared; only the first call after creation or reset() counts.
    Q_INVOKABLE void shown();
    // A new window's sidebar: no pulse until it is shown.
    void reset();

signals:
    void stateTextChanged();
    void sectionsChanged();
    void footerChanged();
    void pulseChanged();
    // Row looks depend on the state and the colours.
    void rowsChanged();

private:
    const ASRSettings &m_settings;
    const Localizer &m_localizer;
    const ThemeColors &m_colors;
    QString m_stateText = QStringLiteral("Idle");
    bool m_pulse = false;
    bool m_swinging = false;
};

}  // namespace parlendo
