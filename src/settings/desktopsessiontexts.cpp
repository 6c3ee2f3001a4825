/*
 * Turns the state of a desktop session's roads into what a status view shows: a title, a status
 * text, an icon, and for a failing hotkey a command with its advice. The status text is settled in
 * a fixed order: a note on a working road, the plain "available" text, the text for the reason
 * code, and last the bare code. Notes and reasons are table rows matched on the road together with
 * a code string, so a new case usually means a new row. shortcutProgram() prepares the program
 * name that desktopRoadCommand() then uses unchanged.
 */
#include "desktopsessiontexts.h"

#include "localization.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <optional>

namespace parlendo {
namespace {

// The road is part of the match, so the same reason code could carry a different text under
// another road.
struct ReasonText {
    DesktopRoad road;
    const char *reason;
    const char *key;
};

// The front app and accessibility roads have no rows, so a reason given for either reaches the
// user as its code.
constexpr ReasonText kReasonTexts[] = {
    {DesktopRoad::hotkey, "xwayland", textKey("desktop_session.hotkey.xwayland")},
    {DesktopRoad::hotkey, "no-hotkey-road", textKey("desktop_session.hotkey.no-hotkey-road")},
    {DesktopRoad::hotkey, "refused", textKey("desktop_session.hotkey.refused")},
    {DesktopRoad::hotkey, "session-closed", textKey("desktop_session.hotkey.session-closed")},
    {DesktopRoad::hotkey, "connection-lost", textKey("desktop_session.hotkey.connection-lost")},
    {DesktopRoad::hotkey, "no-answer", textKey("desktop_session.hotkey.no-answer")},
    {DesktopRoad::keys, "no-key-road", textKey("desktop_session.keys.no-key-road")},
    {DesktopRoad::keys, "portal-waiting", textKey("desktop_session.keys.portal-waiting")},
    {DesktopRoad::keys, "portal-refused", textKey("desktop_session.keys.portal-refused")},
    {DesktopRoad::keys, "portal-closed", textKey("desktop_session.keys.portal-closed")},
    {DesktopRoad::keys, "portal-missing", textKey("desktop_session.keys.portal-missing")},
    {DesktopRoad::keys, "fake-input-refused", textKey("desktop_session.keys.fake-input-refused")},
    {DesktopRoad::clipboard, "bridge-needs-focus", textKey("desktop_session.clipboard.bridge-needs-focus")},
    {DesktopRoad::clipboard, "untested-compositor", textKey("desktop_session.clipboard.untested-compositor")},
};

// A road that works but that the user should know something about; a note without a family holds
// wherever its carrier does.
struct NoteText {
    DesktopRoad road;
    std::optional<DesktopFamily> family;
    const char *carrier;
    const char *key;
};

// The first matching row wins, so a row for one family has to stand before a general row with the
// same road and carrier.
constexpr NoteText kNoteTexts[] = {
    // GNOME shows its sharing indicator for as long as the app's remote desktop session exists.
    {DesktopRoad::keys, DesktopFamily::gnome, "portal", textKey("desktop_session.keys.portal.gnome")},
    // kglobalaccel binds a key by its name, which is the same on both sides of the keyboard.
    {DesktopRoad::hotkey, std::nullopt, "kglobalaccel", textKey("desktop_session.hotkey.kglobalaccel")},
    // A sway binding consumes its key: the focused window never receives it.
    {DesktopRoad::hotkey, std::nullopt, "sway-bindings", textKey("desktop_session.hotkey.sway-bindings")},
};

// The result points into the constant table and stays valid for the whole run; nullptr means the
// road is down or has nothing to add.
const NoteText *noteFor(const DesktopSession &session, DesktopRoad road)
{
    const RoadAvailability &availability = session.road(road);
    if (!availability.isAvailable())
        return nullptr;
    for (const NoteText &note : kNoteTexts) {
        // The keys road over "portal" on GNOME takes the first row; the same carrier on another
        // family matches no row and gets the plain "available" text.
        if (note.road == road && (!note.family || note.family == session.family)
            && availability.carrier == QLatin1String(note.carrier))
            return &note;
    }
    return nullptr;
}

}  // namespace

QString desktopRoadTitle(DesktopRoad road, AppSupportedLocale locale)
{
    // There is no default label, so a compiler can warn when a new road lacks a case.
    // Accessibility leaves the switch and uses the final return, which gives every path a value.
    switch (road) {
    case DesktopRoad::hotkey:
        return localizedText(QStringLiteral("desktop_session.road.hotkey"), locale);
    case DesktopRoad::keys:
        return localizedText(QStringLiteral("desktop_session.road.keys"), locale);
    case DesktopRoad::clipboard:
        return localizedText(QStringLiteral("desktop_session.road.clipboard"), locale);
    case DesktopRoad::frontApp:
        return localizedText(QStringLiteral("desktop_session.road.front_app"), locale);
    case DesktopRoad::accessibility:
        break;
    }
    return localizedText(QStringLiteral("desktop_session.road.accessibility"), locale);
}

QString desktopRoadStatusText(const DesktopSession &session, DesktopRoad road, AppSupportedLocale locale)
{
    // The note has to be asked for before the availability test, which would otherwise answer for
    // every working road and hide it.
    if (const NoteText *note = noteFor(session, road))
        return localizedText(QString::fromLatin1(note->key), locale);
    const RoadAvailability &availability = session.road(road);
    if (availability.isAvailable())
        return localizedText(QStringLiteral("desktop_session.available"), locale);
    // The hotkey road with "xwayland" finds the first row; the keys road with that same code finds
    // none and falls through to the code itself.
    for (const ReasonText &text : kReasonTexts) {
        if (text.road == road && availability.reason == QLatin1String(text.reason))
            return localizedText(QString::fromLatin1(text.key), locale);
    }
    return availability.reason;  // a reason without a text yet shows as its code
}

bool desktopRoadHasNote(const DesktopSession &session, DesktopRoad road) { return noteFor(session, road) != nullptr; }

namespace {

// Command and advice both ask this one condition, so a view never gets one without the other.
bool hasToggleAdvice(const DesktopSession &session, DesktopRoad road)
{
    return road == DesktopRoad::hotkey && !session.road(road).isAvailable();
}

}  // namespace

QString desktopRoadCommand(const DesktopSession &session, DesktopRoad road, const QString &program)
{
    // The program goes in as it stands, giving for example "parlendoai --toggle"; a path that
    // needs shell quoting must already have it.
    return hasToggleAdvice(session, road) ? program + QStringLiteral(" --toggle") : QString();
}

QString desktopRoadAdvice(const DesktopSession &session, DesktopRoad road, AppSupportedLocale locale)
{
    if (!hasToggleAdvice(session, road))
        return {};
    return localizedText(QStringLiteral("desktop_session.hotkey.toggle_advice"), locale);
}

QString shortcutProgram(const QString &executable)
{
    const QString name = QStringLiteral("parlendoai");
    const QString found = QStandardPaths::findExecutable(name);
    // Canonical paths resolve symbolic links, so a link on the search path that leads to this
    // executable still allows the short name.
    if (executable.isEmpty()
        || (!found.isEmpty() && QFileInfo(found).canonicalFilePath() == QFileInfo(executable).canonicalFilePath()))
        return name;
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+-]+$"));
    if (plain.match(executable).hasMatch())
        return executable;
    QString quoted = executable;
    // A single quote can't be escaped inside single quotes, so each one closes the string, adds an
    // escaped quote and opens it again: /opt/it's/app becomes '/opt/it'\''s/app'.
    return QLatin1Char('\'') + quoted.replace(QLatin1Char('\''), QLatin1String("'\\''")) + QLatin1Char('\'');
}

QString desktopRoadSymbol(DesktopRoad road)
{
    // As in desktopRoadTitle(), accessibility is answered after the switch.
    switch (road) {
    case DesktopRoad::hotkey:
        return QStringLiteral("command");
    case DesktopRoad::keys:
        return QStringLiteral("keyboard");
    case DesktopRoad::clipboard:
        return QStringLiteral("doc.on.doc");
    case DesktopRoad::frontApp:
        return QStringLiteral("app.badge");
    case DesktopRoad::accessibility:
        break;
    }
    return QStringLiteral("accessibility");
}

}  // namespace parlendo
