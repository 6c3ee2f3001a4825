/*
 * Lists the atoms of the root window's properties before starting the window manager; the
 * destructor ends the process and deletes the properties whose atoms are not in that list. Each
 * step that talks to the X server opens a connection of its own, so only the list and the process
 * are kept between calls.
 */
#include "openbox.h"

#include "applauncher.h"

#include <QTest>

// Last: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>

namespace parlendo::test {

namespace {

using DisplayPtr = std::unique_ptr<Display, int (*)(Display *)>;
DisplayPtr openDisplay() { return DisplayPtr(XOpenDisplay(nullptr), XCloseDisplay); }

QList<unsigned long> rootProperties(Display *display)
{
    int count = 0;
    Atom *atoms = XListProperties(display, DefaultRootWindow(display), &count);
    QList<unsigned long> properties(atoms, atoms + count);
    if (atoms)
        XFree(atoms);
    return properties;
}

}  // namespace

Openbox::Openbox(const AppLauncher &app)
{
    // Has to come before the start, or properties openbox sets could get into the list and be
    // spared by the destructor.
    if (const DisplayPtr display = openDisplay())
        m_rootPropertiesBefore = rootProperties(display.get());
    m_process = app.startAnother(QStringLiteral("openbox"), {});
}

Openbox::~Openbox()
{
    // The process is ended before the properties are listed, as a running one could still add to
    // them.
    m_process->terminate();
    if (!m_process->waitForFinished(5000))
        m_process->kill();
    m_process->waitForFinished(5000);
    const DisplayPtr display = openDisplay();
    if (!display)
        return;
    for (const unsigned long property : rootProperties(display.get())) {
        if (!m_rootPropertiesBefore.contains(property))
            XDeleteProperty(display.get(), DefaultRootWindow(display.get()), property);
    }
    // Xlib buffers the deletions; this sends them and waits until the server has processed them.
    XSync(display.get(), False);
}

bool Openbox::waitUntilManaging(int timeoutMs) const
{
    const DisplayPtr display = openDisplay();
    if (!display)
        return false;
    const Atom check = XInternAtom(display.get(), "_NET_SUPPORTING_WM_CHECK", False);
    return QTest::qWaitFor(
        [&] {
            // Set by whoever manages the screen now; one left by an earlier openbox was removed.
            return m_process->state() == QProcess::Running
                   && rootProperties(display.get()).contains(static_cast<unsigned long>(check));
        },
        timeoutMs);
}

}  // namespace parlendo::test
