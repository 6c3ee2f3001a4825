// Opens a small window of its own on the test X server, the way an application's window looks to
// a window manager (WM_CLASS, _NET_WM_PID), and reads it back through the backend.
#include "platform/appidentity/linux/x11runningapplications.h"
#include "writefile.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

// Xlib last: its macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace parlendo;

namespace {

class ProbeWindow {
public:
    // Leaves the window unopened if there is no display; callers must check isOpen before they use
    // it.
    ProbeWindow(const char *instance, const char *windowClass)
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 40, 30, 0, 0, 0);
        // XClassHint wants non-const pointers, but XSetClassHint only reads the strings.
        XClassHint hint{const_cast<char *>(instance), const_cast<char *>(windowClass)};
        XSetClassHint(m_display, m_window, &hint);
        // Xlib takes 32-bit property data as an array of longs, even where a long has 64 bits. A
        // 32-bit variable here would make it read past the end.
        const unsigned long pid = static_cast<unsigned long>(QCoreApplication::applicationPid());
        XChangeProperty(m_display, m_window, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&pid), 1);
        XMapWindow(m_display, m_window);
        // The backend reads over a connection of its own, so the requests must have been handled
        // by the server before the constructor returns.
        XSync(m_display, False);
    }
    ~ProbeWindow()
    {
        if (!m_display)
            return;
        // The property sits on the root window and would outlive this one, leaving later tests an
        // active window that no longer exists.
        XDeleteProperty(m_display, DefaultRootWindow(m_display), atom("_NET_ACTIVE_WINDOW"));
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }

    bool isOpen() const { return m_display != nullptr; }

    // What a window manager does when the window gets the focus.
    void markActive()
    {
        // Window is an unsigned long in Xlib, so its address can be passed as 32-bit property
        // data.
        XChangeProperty(m_display, DefaultRootWindow(m_display), atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char *>(&m_window), 1);
        XSync(m_display, False);
    }

private:
    // False lets the server create the atom if nobody has named it yet; True would return None in
    // that case.
    Atom atom(const char *name) { return XInternAtom(m_display, name, False); }

    Display *m_display = nullptr;
    Window m_window = 0;
};

qint64 ownPid() { return QCoreApplication::applicationPid(); }

}  // namespace

TEST(X11RunningApplications, ReadsWindowClassAndDesktopEntry)
{
    ProbeWindow window("parlendo-probe", "ParlendoProbe");
    ASSERT_TRUE(window.isOpen()) << "no X display";
    QTemporaryDir apps;
    writeFile(apps.filePath(QStringLiteral("org.example.ParlendoProbe.desktop")),
              "[Desktop Entry]\nType=Application\nName=Parlendo Probe\nStartupWMClass=ParlendoProbe\n");

    // The entry's id and its name with a space both differ from the window class, so the result
    // shows that the entry was found through StartupWMClass.
    const X11RunningApplications withEntry(DesktopEntryIndex({apps.path()}));
    ASSERT_TRUE(withEntry.isConnected());
    EXPECT_EQ(
        withEntry.application(ownPid()),
        (RunningApplication{ownPid(), QStringLiteral("org.example.ParlendoProbe"), QStringLiteral("Parlendo Probe")}));

    // An index over no folders matches nothing, which leaves the class "ParlendoProbe" for both
    // identifier and name.
    const X11RunningApplications withoutEntry(DesktopEntryIndex(QStringList{}));
    EXPECT_EQ(withoutEntry.application(ownPid()),
              (RunningApplication{ownPid(), QStringLiteral("ParlendoProbe"), QStringLiteral("ParlendoProbe")}));
}

TEST(X11RunningApplications, ActiveWindowPid)
{
    ProbeWindow window("parlendo-probe", "ParlendoProbe");
    ASSERT_TRUE(window.isOpen()) << "no X display";
    const X11RunningApplications apps(DesktopEntryIndex(QStringList{}));
    // Stands in for the window manager: mapping a window doesn't set _NET_ACTIVE_WINDOW by itself.
    window.markActive();
    EXPECT_EQ(apps.activeWindowPid(), ownPid());
    EXPECT_EQ(apps.application(ownPid())->identifier, QStringLiteral("ParlendoProbe"));
}

TEST(X11RunningApplications, ProcessWithoutWindowAndMissingProcess)
{
    const X11RunningApplications apps(DesktopEntryIndex(QStringList{}));
    // pid 1 runs but owns no window on this display: /proc alone names it.
    const auto init = apps.application(1);
    ASSERT_TRUE(init.has_value());
    // A process known only by its command gets a name but no identifier.
    EXPECT_TRUE(init->identifier.isEmpty());
    EXPECT_FALSE(init->name.isEmpty());
    EXPECT_EQ(apps.application(0), std::nullopt);
    // Linux keeps pids far below this number, so no process can have it.
    EXPECT_EQ(apps.application(std::numeric_limits<qint32>::max()), std::nullopt);
}

TEST(X11RunningApplications, WithoutDisplayFallsBackToProc)
{
    // No X server is expected on this display number. The object must still be usable, with the
    // window queries empty and the lookup by pid served from /proc.
    const X11RunningApplications apps(DesktopEntryIndex(QStringList{}), QByteArrayLiteral(":9999"));
    EXPECT_FALSE(apps.isConnected());
    EXPECT_EQ(apps.activeWindowPid(), std::nullopt);
    const auto self = apps.application(ownPid());
    ASSERT_TRUE(self.has_value());
    EXPECT_TRUE(self->identifier.isEmpty());
}
