// The double tap through the real X11 key source, typed by another X client.
#include "core/scheduler.h"
#include "platform/accessibility/fake/fakeaccessibility.h"
#include "platform/keys/linux/xinput2modifierkeysource.h"
#include "translator/translatorhotkeymonitor.h"
#include "translatortestenv.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace parlendo {
namespace {

constexpr unsigned kSuperL = 133;

// XTest keys go through the server like a real keyboard's; each has reached the server, and got
// its time there, when key() returns.
class Typist {
public:
    Typist() : m_display(XOpenDisplay(nullptr), XCloseDisplay) {}
    bool isConnected() const { return m_display != nullptr; }
    void key(unsigned keycode, bool press)
    {
        XTestFakeKeyEvent(m_display.get(), keycode, press ? True : False, CurrentTime);
        XSync(m_display.get(), False);
    }

private:
    std::unique_ptr<Display, int (*)(Display *)> m_display;
};

// The panel's first build keeps the GUI thread busy for most of a second right after the hit,
// while the user lets go of the second tap: that quick release was logged as a long press.
TEST(TranslatorHotkeyOnX11, ASecondTapReleasedWhileTheGuiThreadIsBusyIsNoLongPress)
{
    Typist typist;
    ASSERT_TRUE(typist.isConnected());
    test::TranslatorTestEnv env;
    XInput2ModifierKeySource keys;
    QtScheduler scheduler;
    FakeAccessibility accessibility;
    TranslatorHotkeyMonitor monitor(keys, scheduler, env.settings, accessibility);
    QStringList lines;
    int triggers = 0;
    monitor.onLog = [&lines](const QString &line) { lines << line; };
    monitor.onTrigger = [&] {
        ++triggers;
        typist.key(kSuperL, false);
        QThread::msleep(700);  // the build: no key is handled meanwhile
    };
    monitor.start();
    ASSERT_TRUE(monitor.isInstalled());
    QSignalSpy changes(&keys, &ModifierKeySource::modifiersChanged);

    typist.key(kSuperL, true);
    typist.key(kSuperL, false);
    typist.key(kSuperL, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes.size() == 4; }, 10'000));
    QCoreApplication::processEvents();  // the log lines posted while the last change was handled

    EXPECT_EQ(triggers, 1);
    EXPECT_TRUE(lines.filter(QStringLiteral("长按")).isEmpty()) << qPrintable(lines.join('\n'));
    EXPECT_EQ(lines.filter(QStringLiteral("双击命中")).size(), 1) << qPrintable(lines.join('\n'));
}

}  // namespace
}  // namespace parlendo
