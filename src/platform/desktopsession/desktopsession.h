#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace parlendo {

// The kind of desktop the app runs in. In every Wayland family the app itself is an X11 client
// under XWayland.
enum class DesktopFamily { x11, gnome, kde, wlroots, otherWayland };

// What told the family: the compositor's names on the session bus, the sway IPC socket, or the
// session's environment variables alone.
enum class FamilyEvidence { sessionBus, swaySocket, environment };

// The ways the app reaches the desktop, each of which a session may or may not offer.
enum class DesktopRoad { hotkey, keys, clipboard, frontApp, accessibility };
inline constexpr std::array kAllDesktopRoads{DesktopRoad::hotkey, DesktopRoad::keys, DesktopRoad::clipboard,
                                             DesktopRoad::frontApp, DesktopRoad::accessibility};

QString rawValue(DesktopFamily family);     // "x11", "gnome", "kde", "wlroots", "other-wayland"
QString rawValue(FamilyEvidence evidence);  // "bus", "socket", "environment"
QString rawValue(DesktopRoad road);         // "hotkey", "keys", "clipboard", "front-app", "accessibility"

// Whether a road answers in this session: the technology that carries it ("xinput2", "xtest",
// "x11", "atspi"), or, when none does, a reason code ("xwayland", "no-key-road",
// "bridge-needs-focus", "untested-compositor").
struct RoadAvailability {
    QString carrier;
    QString reason;

    bool isAvailable() const { return reason.isEmpty(); }
    bool operator==(const RoadAvailability &) const = default;
};

// The desktop session as found once at start.
struct DesktopSession {
    DesktopFamily family = DesktopFamily::x11;
    FamilyEvidence evidence = FamilyEvidence::environment;
    std::array<RoadAvailability, kAllDesktopRoads.size()> roads;

    const RoadAvailability &road(DesktopRoad road) const { return roads[static_cast<size_t>(road)]; }
    // "desktop session: family=gnome (bus) hotkey=unavailable(xwayland) keys=… clipboard=x11 …"
    QString logLine() const;
};

// The session variables the family is read from.
struct SessionEnvironment {
    QString sessionType;     // XDG_SESSION_TYPE
    QString waylandDisplay;  // WAYLAND_DISPLAY
    QString currentDesktop;  // XDG_CURRENT_DESKTOP, names separated by ':'
    QString desktopSession;  // DESKTOP_SESSION
    QString swaySocket;      // SWAYSOCK, or a sway IPC socket found in the runtime folder

    static SessionEnvironment ofThisProcess();
};

struct FamilyFinding {
    DesktopFamily family = DesktopFamily::x11;
    FamilyEvidence evidence = FamilyEvidence::environment;
    bool operator==(const FamilyFinding &) const = default;
};

// A session is Wayland when its type says so or a Wayland display is named. Which Wayland
// family: the names the compositor owns on the session bus first (desktop variables are often
// inherited wrongly, e.g. by a nested or restarted session), then the sway socket, then the
// desktop variables.
FamilyFinding findFamily(const SessionEnvironment &environment, const QStringList &sessionBusNames);

// The roads the app has in a family of sessions. The X11 roads reach only X11 windows: under
// XWayland, XInput2 sees no key typed into a Wayland window and XTest keys never reach one.
DesktopSession describeSession(FamilyFinding finding);

// Finds the session once, without holding the GUI thread; session() is empty until known() was
// emitted. GUI thread only.
class DesktopSessionProbe : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts the detection; known() follows later on the GUI thread. Calls after the first do nothing.
    virtual void detect() = 0;
    const std::optional<DesktopSession> &session() const { return m_session; }
    // A road whose answer changed after start (a permission given or refused, a session ended);
    // ignored until the session is known.
    void updateRoad(DesktopRoad road, const RoadAvailability &availability);

signals:
    void known(const parlendo::DesktopSession &session);
    // After known(), each time a road's answer changes.
    void roadsChanged(const parlendo::DesktopSession &session);

protected:
    void setKnown(const DesktopSession &session);

private:
    std::optional<DesktopSession> m_session;
};

}  // namespace parlendo
