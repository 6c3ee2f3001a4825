/*
 * Builds what QML shows in the sidebar out of a fixed style table, the settings, the theme colours
 * and one session state text. The free functions hold the rules and keep no state: they turn ids
 * into items and back, choose the sections and work out one row's look. SidebarModel feeds them
 * its current inputs whenever QML reads a property or calls row(), and caches no result. Its
 * signals therefore only tell QML to read again, and a new input needs a connection to the
 * matching signal.
 */
#include "app/sidebarmodel.h"

#include "app/recordingstatus.h"
#include "settings/asrsettings.h"
#include "settings/localization.h"
#include "settings/localizer.h"
#include "settings/recognitionlanguage.h"
#include "settings/themecolors.h"

#include <QVariantMap>

#include <array>
#include <utility>

namespace parlendo {

namespace {

// Pointers rather than QString, so the strings must outlive the table; string literals do.
struct RowStyle {
    SidebarItem item;
    const char *id;
    const char *symbol;
    QColor iconColor;  // invalid: the accent colour
    const char *titleKey;
};

// Channels run from 0 to 1, not 0 to 255: rgb(0, 0.48, 1) is a blue with its green channel near
// 122.
QColor rgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); }

// styleOf() uses an item's numeric value as the index, so the rows must stand in the order of the
// SidebarItem values. A new item needs its row at the same position and a larger array size;
// otherwise rows take each other's icon and title.
const std::array<RowStyle, 11> &rowStyles()
{
    static const std::array<RowStyle, 11> styles{{
        {SidebarItem::dashboard, "dashboard", "house.fill", QColor(), textKey("sidebar.dashboard")},
        {SidebarItem::voiceInput, "voiceInput", "mic.fill", rgb(0.35, 0.34, 0.84), textKey("sidebar.voice_input")},
        {SidebarItem::translator, "translator", "character.bubble.fill", rgb(0.69, 0.42, 0.87),
         textKey("translator.title")},
        {SidebarItem::history, "history", "clock.fill", rgb(0, 0.48, 1), textKey("sidebar.history")},
        {SidebarItem::models, "models", "cpu", rgb(0.2, 0.78, 0.35), textKey("sidebar.models")},
        {SidebarItem::laboratory, "laboratory", "flask.fill", rgb(1, 0.58, 0), textKey("sidebar.laboratory")},
        {SidebarItem::hotkey, "hotkey", "keyboard", rgb(0.19, 0.69, 0.79), textKey("sidebar.hotkey")},
        {SidebarItem::appearance, "appearance", "sparkles", rgb(0.69, 0.42, 0.87), textKey("sidebar.appearance")},
        {SidebarItem::privacy, "privacy", "lock.shield.fill", rgb(0.19, 0.69, 0.79), textKey("sidebar.privacy")},
        {SidebarItem::settings, "settings", "gearshape.fill", rgb(0.56, 0.56, 0.58), textKey("sidebar.settings")},
        {SidebarItem::debugLogs, "debugLogs", "terminal.fill", rgb(0.56, 0.56, 0.58), textKey("sidebar.debug_logs")},
    }};
    return styles;
}

// Does no range check: the item's value must lie between 0 and 10.
const RowStyle &styleOf(SidebarItem item) { return rowStyles()[static_cast<size_t>(item)]; }

// Fixed colours for the session states; they do not follow the theme's accent. The two oranges
// differ slightly (green 0.58 for the icon, 0.584 for the dot), so they are not interchangeable.
const QColor kRecordingGreen = rgb(0.4, 0.78, 0.58);
const QColor kArmedOrange = rgb(1, 0.58, 0);
const QColor kSystemOrange = rgb(1, 0.584, 0);

}  // namespace

QString sidebarItemId(SidebarItem item) { return QLatin1String(styleOf(item).id); }

// Reads the same table as sidebarItemId(), so the two stay inverse as long as the ids are unique.
// The match is exact and case-sensitive: "voiceinput" finds nothing.
std::optional<SidebarItem> sidebarItemFromId(const QString &id)
{
    for (const RowStyle &style : rowStyles()) {
        if (id == QLatin1String(style.id))
            return style.item;
    }
    return std::nullopt;
}

// With both flags false the sections hold 3, 2, 2 and 2 items; with both true they hold 4, 2, 2
// and 3, which is every item in the table. Headers are text keys, not translated text.
QList<SidebarSection> sidebarSections(bool translatorEnabled, bool developerMode)
{
    SidebarSection main{{}, {SidebarItem::dashboard, SidebarItem::voiceInput}};
    // Appended between the fixed items because list order is display order: the translator belongs
    // above the history.
    if (translatorEnabled)
        main.items.append(SidebarItem::translator);
    main.items.append(SidebarItem::history);
    SidebarSection system{QLatin1String(textKey("sidebar.system")), {SidebarItem::privacy, SidebarItem::settings}};
    if (developerMode)
        system.items.append(SidebarItem::debugLogs);
    return {
        main,
        {QLatin1String(textKey("sidebar.section.models")), {SidebarItem::models, SidebarItem::laboratory}},
        {QLatin1String(textKey("sidebar.section.preferences")), {SidebarItem::hotkey, SidebarItem::appearance}},
        system,
    };
}

// Starts from the table's look, then lets the session state override it for the voice-input row
// alone. Any other state text, such as "Idle", keeps the table's look with an invalid dotColor and
// both flags false.
SidebarRowLook sidebarRowLook(SidebarItem item, const QString &stateText, const QColor &accent)
{
    const RowStyle &style = styleOf(item);
    SidebarRowLook look;
    look.symbol = QLatin1String(style.symbol);
    look.iconColor = style.iconColor.isValid() ? style.iconColor : accent;
    look.titleKey = QLatin1String(style.titleKey);
    if (item != SidebarItem::voiceInput)
        return look;
    if (stateText == QLatin1String("Recording")) {
        look.symbol = QStringLiteral("waveform");
        look.iconColor = kRecordingGreen;
        look.dotColor = kRecordingGreen;
        look.recording = true;
        look.active = true;
    } else if (stateText == QLatin1String("Armed")) {
        // The microphone symbol stays here and while finalizing; only recording swaps it for the
        // waveform.
        look.iconColor = kArmedOrange;
        look.dotColor = kSystemOrange;
        look.active = true;
    } else if (stateText == QLatin1String("Finalizing")) {
        look.iconColor = accent;
        look.dotColor = accent;
        look.active = true;
    }
    return look;
}

// Each source is tied to the signal of the properties that read it. The locale counts for the
// footer because the engine name is localized, and the colours count for the rows because an
// accent change repaints them.
SidebarModel::SidebarModel(const ASRSettings &settings, const Localizer &localizer, const ThemeColors &colors,
                           QObject *parent)
    : QObject(parent),
      m_settings(settings),
      m_localizer(localizer),
      m_colors(colors)
{
    connect(&settings, &ASRSettings::translatorEnabledChanged, this, &SidebarModel::sectionsChanged);
    connect(&settings, &ASRSettings::developerModeChanged, this, &SidebarModel::sectionsChanged);
    connect(&settings, &ASRSettings::providerChanged, this, &SidebarModel::footerChanged);
    connect(&settings, &ASRSettings::languageChanged, this, &SidebarModel::footerChanged);
    connect(&localizer, &Localizer::localeChanged, this, &SidebarModel::footerChanged);
    connect(&colors, &ThemeColors::colorsChanged, this, &SidebarModel::rowsChanged);
}

// Takes over the present state first, since the signal reports only later changes. The connection
// ends when either object is destroyed, so the captured reference is not used after that. A
// further call adds a connection and keeps the earlier ones.
void SidebarModel::follow(const RecordingStatus &status)
{
    setStateText(status.stateText());
    connect(&status, &RecordingStatus::stateTextChanged, this, [this, &status] { setStateText(status.stateText()); });
}

// The new text and the swing flag are stored before their signals go out, so a handler that reads
// the model back sees the new state.
void SidebarModel::setStateText(const QString &text)
{
    if (text == m_stateText)
        return;
    m_stateText = text;
    // Leaving "Recording" stops the swing but keeps m_pulse set. A second recording therefore does
    // not swing again until reset() and shown() have run.
    if (m_swinging && text != QLatin1String("Recording")) {
        m_swinging = false;
        emit pulseChanged();
    }
    emit stateTextChanged();
    emit rowsChanged();
}

void SidebarModel::shown()
{
    if (m_pulse)
        return;
    m_pulse = true;
    // Decided once, from the state at this moment: a recording that starts after the sidebar
    // appeared does not swing.
    m_swinging = m_stateText == QLatin1String("Recording");
    emit pulseChanged();
}

void SidebarModel::reset()
{
    // Nothing is emitted when both flags are already clear, so repeated calls cost QML no
    // re-evaluation.
    if (!m_pulse && !m_swinging)
        return;
    m_pulse = false;
    m_swinging = false;
    emit pulseChanged();
}

QVariantList SidebarModel::sections() const
{
    QVariantList list;
    for (const SidebarSection &section : sidebarSections(m_settings.translatorEnabled(), m_settings.developerMode())) {
        QStringList ids;
        for (SidebarItem item : section.items)
            ids.append(sidebarItemId(item));
        list.append(QVariantMap{{QStringLiteral("headerKey"), section.headerKey}, {QStringLiteral("items"), ids}});
    }
    return list;
}

// An unknown id gives an empty map, so QML reads undefined for each key instead of getting an
// error.
QVariantMap SidebarModel::row(const QString &id) const
{
    const std::optional<SidebarItem> item = sidebarItemFromId(id);
    if (!item)
        return {};
    const SidebarRowLook look = sidebarRowLook(*item, m_stateText, m_colors.accent());
    return {
        {QStringLiteral("symbol"), look.symbol},     {QStringLiteral("iconColor"), look.iconColor},
        {QStringLiteral("titleKey"), look.titleKey}, {QStringLiteral("recording"), look.recording},
        {QStringLiteral("active"), look.active},     {QStringLiteral("dotColor"), look.dotColor},
    };
}

QString SidebarModel::engineName() const { return localizedName(m_settings.provider(), m_localizer.supportedLocale()); }

QString SidebarModel::languageFlag() const { return RecognitionLanguage::find(m_settings.language()).flag; }

QString SidebarModel::languageCode() const
{
    // Upper case for display only: a code "en" is shown as "EN".
    return RecognitionLanguage::find(m_settings.language()).whisperCode.toUpper();
}

}  // namespace parlendo
