/*
 * Works out which desktop the app runs in and which roads it has there. Session variables and bus
 * names go through findFamily, which yields a family and the evidence for it; describeSession
 * turns that into a DesktopSession with an answer for each road. The probe base class then holds
 * that session: setKnown stores and announces it, and updateRoad changes single roads afterwards.
 * The rawValue overloads give the names that logLine puts together.
 */
#include "desktopsession.h"

#include <QProcessEnvironment>

namespace parlendo {
namespace {

// Whole entries are compared, trimmed and without regard to case: "ubuntu:GNOME" matches "gnome"
// through its second entry, while "GNOME-Classic" alone does not.
bool namesAny(const QString &desktops, std::initializer_list<QLatin1String> names)
{
    for (const QString &desktop : desktops.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        for (QLatin1String name : names) {
            if (desktop.trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

// The first name in list order that belongs to GNOME or KWin decides. Nothing is returned for
// other compositors, so the caller goes on to weaker evidence.
std::optional<DesktopFamily> familyOnBus(const QStringList &names)
{
    for (const QString &name : names) {
        // Mutter is matched by prefix, since it owns several names below org.gnome.Mutter, while
        // the Shell must match in full.
        if (name.startsWith(QLatin1String("org.gnome.Mutter.")) || name == QLatin1String("org.gnome.Shell"))
            return DesktopFamily::gnome;
        if (name == QLatin1String("org.kde.KWin"))
            return DesktopFamily::kde;
    }
    return std::nullopt;
}

DesktopFamily familyFromVariables(const SessionEnvironment &env)
{
    // Both variables are searched as one list. An unset one adds only an empty part, which
    // namesAny skips. The order of the tests below matters when entries disagree: "KDE" with a
    // desktopSession of "gnome-wayland" comes out as gnome.
    const QString desktops = env.currentDesktop + QLatin1Char(':') + env.desktopSession;
    if (namesAny(desktops, {QLatin1String("GNOME"), QLatin1String("gnome-wayland"), QLatin1String("ubuntu-wayland")}))
        return DesktopFamily::gnome;
    if (namesAny(desktops, {QLatin1String("KDE"), QLatin1String("plasma"), QLatin1String("plasmawayland")}))
        return DesktopFamily::kde;
    if (namesAny(desktops, {QLatin1String("sway"), QLatin1String("wlroots"), QLatin1String("river"),
                            QLatin1String("wayfire"), QLatin1String("labwc"), QLatin1String("Hyprland")}))
        return DesktopFamily::wlroots;
    return DesktopFamily::otherWayland;
}

// A road counts as available when its reason is empty, so via must leave the reason empty and
// unavailable must be given a text that is not.
RoadAvailability via(const char *carrier) { return {QString::fromLatin1(carrier), {}}; }
RoadAvailability unavailable(const char *reason) { return {{}, QString::fromLatin1(reason)}; }

// The app is an X11 client in every family, so the answer turns on how the compositor passes the
// clipboard between X11 and Wayland windows.
RoadAvailability clipboardIn(DesktopFamily family)
{
    switch (family) {
    case DesktopFamily::x11:
    case DesktopFamily::gnome:  // mutter bridges both clipboards whatever has the focus
        return via("x11");
    case DesktopFamily::kde:
    case DesktopFamily::wlroots:
        return unavailable("bridge-needs-focus");
    case DesktopFamily::otherWayland:
        break;
    }
    return unavailable("untested-compositor");
}

// Roads that need the user's permission or a compositor's protocol start unavailable and answer
// once they have asked (updateRoad).
RoadAvailability keysIn(DesktopFamily family)
{
    switch (family) {
    case DesktopFamily::x11:
        return via("xtest");
    case DesktopFamily::gnome:  // the remote desktop portal asks the user at start
        return unavailable("portal-waiting");
    case DesktopFamily::kde:
    case DesktopFamily::wlroots:
    case DesktopFamily::otherWayland:
        break;
    }
    return unavailable("no-key-road");
}

}  // namespace

// In these overloads the last enumerator breaks out to the return after the switch, so a value
// outside the enum also gets a string.
QString rawValue(DesktopFamily family)
{
    switch (family) {
    case DesktopFamily::x11:
        return QStringLiteral("x11");
    case DesktopFamily::gnome:
        return QStringLiteral("gnome");
    case DesktopFamily::kde:
        return QStringLiteral("kde");
    case DesktopFamily::wlroots:
        return QStringLiteral("wlroots");
    case DesktopFamily::otherWayland:
        break;
    }
    return QStringLiteral("other-wayland");
}

QString rawValue(FamilyEvidence evidence)
{
    switch (evidence) {
    case FamilyEvidence::sessionBus:
        return QStringLiteral("bus");
    case FamilyEvidence::swaySocket:
        return QStringLiteral("socket");
    case FamilyEvidence::environment:
        break;
    }
    return QStringLiteral("environment");
}

QString rawValue(DesktopRoad road)
{
    switch (road) {
    case DesktopRoad::hotkey:
        return QStringLiteral("hotkey");
    case DesktopRoad::keys:
        return QStringLiteral("keys");
    case DesktopRoad::clipboard:
        return QStringLiteral("clipboard");
    case DesktopRoad::frontApp:
        return QStringLiteral("front-app");
    case DesktopRoad::accessibility:
        break;
    }
    return QStringLiteral("accessibility");
}

QString DesktopSession::logLine() const
{
    QString line = QStringLiteral("desktop session: family=%1 (%2)").arg(rawValue(family), rawValue(evidence));
    for (DesktopRoad r : kAllDesktopRoads) {
        const RoadAvailability &a = road(r);
        // The parentheses keep the choice apart from the concatenation around it. An available
        // road reads "clipboard=x11", another one "hotkey=unavailable(xwayland)".
        line += QLatin1Char(' ') + rawValue(r) + QLatin1Char('=')
                + (a.isAvailable() ? a.carrier : QStringLiteral("unavailable(") + a.reason + QLatin1Char(')'));
    }
    return line;
}

SessionEnvironment SessionEnvironment::ofThisProcess()
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The values fill the struct by position. All of them are QString, so a changed order would
    // still compile and put variables in the wrong members. An unset variable gives an empty
    // string.
    return {env.value(QStringLiteral("XDG_SESSION_TYPE")), env.value(QStringLiteral("WAYLAND_DISPLAY")),
            env.value(QStringLiteral("XDG_CURRENT_DESKTOP")), env.value(QStringLiteral("DESKTOP_SESSION")),
            env.value(QStringLiteral("SWAYSOCK"))};
}

FamilyFinding findFamily(const SessionEnvironment &env, const QStringList &sessionBusNames)
{
    // Either sign is enough: a session type of "tty" with a Wayland display named still counts as
    // Wayland. With both variables empty the result is x11, and the bus names are not looked at.
    const bool wayland =
        env.sessionType.compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0 || !env.waylandDisplay.isEmpty();
    if (!wayland)
        return {DesktopFamily::x11, FamilyEvidence::environment};
    if (const std::optional<DesktopFamily> onBus = familyOnBus(sessionBusNames))
        return {*onBus, FamilyEvidence::sessionBus};
    if (!env.swaySocket.isEmpty())
        return {DesktopFamily::wlroots, FamilyEvidence::swaySocket};
    return {familyFromVariables(env), FamilyEvidence::environment};
}

DesktopSession describeSession(FamilyFinding finding)
{
    // The roads start with an empty reason, which reads as available, so each road has to be set
    // below. A new DesktopRoad needs its own set call, or it would be reported as available
    // without a carrier.
    DesktopSession s{finding.family, finding.evidence, {}};
    const bool x11 = finding.family == DesktopFamily::x11;
    auto set = [&s](DesktopRoad road, RoadAvailability availability) {
        // The enumerator's value is the index, which DesktopSession::road relies on too, so the
        // enumerators must stay numbered from zero without gaps.
        s.roads[static_cast<size_t>(road)] = std::move(availability);
    };
    set(DesktopRoad::hotkey, x11 ? via("xinput2") : unavailable("xwayland"));
    set(DesktopRoad::keys, keysIn(finding.family));
    set(DesktopRoad::clipboard, clipboardIn(finding.family));
    // X11 sees no Wayland window: there the window in front comes from sway's IPC or AT-SPI.
    set(DesktopRoad::frontApp, x11 ? via("x11") : via(finding.family == DesktopFamily::wlroots ? "sway-ipc" : "atspi"));
    set(DesktopRoad::accessibility, via("atspi"));
    return s;
}

void DesktopSessionProbe::updateRoad(DesktopRoad road, const RoadAvailability &availability)
{
    // An answer equal to the one held emits nothing, so roadsChanged stands for a real change and
    // repeated reports are harmless.
    if (!m_session || m_session->road(road) == availability)
        return;
    m_session->roads[static_cast<size_t>(road)] = availability;
    emit roadsChanged(*m_session);
}

void DesktopSessionProbe::setKnown(const DesktopSession &session)
{
    // Stored before the signal goes out, so that handlers reading session() or calling updateRoad
    // find it in place.
    m_session = session;
    // The session held, not the argument: a handler may already have updated a road.
    emit known(*m_session);
}

}  // namespace parlendo
