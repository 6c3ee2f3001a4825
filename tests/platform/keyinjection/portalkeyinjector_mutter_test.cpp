// The RemoteDesktop portal of xdg-desktop-portal-gnome under a headless mutter: its dialog is
// answered through accessibility, as a user would, and keys land in a native Wayland GTK entry.
#include "core/scheduler.h"
#include "gtktextwindow.h"
#include "platform/defaults/fake/fakedefaultsstore.h"
#include "platform/keyinjection/portal/portalkeyinjector.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace parlendo {
namespace {

constexpr int kWaitMs = 20000;
using State = PortalKeyInjector::State;

// Answers the portal's dialog (accept or refuse) once it shows.
bool answerDialog(const QString &verb)
{
    return test::runToEnd(QStringLiteral("/usr/bin/python3"),
                          {QStringLiteral(PARLENDO_FIXTURES_DIR "/remote_desktop_dialog.py"), verb}, kWaitMs + 5000);
}

class PortalKeyInjectorMutterTest : public ::testing::Test {
protected:
    void SetUp() override { qputenv("GDK_BACKEND", "wayland"); }
    void TearDown() override { qunsetenv("GDK_BACKEND"); }

    bool awaitState(State state)
    {
        return QTest::qWaitFor([&] { return keys.state() == state; }, kWaitMs);
    }
    // Whether the entry came to show the text within the deadline.
    static bool awaitText(test::GtkTextWindow &window, const QString &text)
    {
        std::optional<QString> shown;
        const bool reached = QTest::qWaitFor(
            [&] {
                shown = window.currentText();
                return shown == text;
            },
            kWaitMs);
        if (!reached)
            ADD_FAILURE() << "the entry shows '" << shown.value_or(QStringLiteral("<nothing>")).toStdString()
                          << "', not '" << text.toStdString() << "'";
        return reached;
    }

    FakeDefaultsStore defaults;
    QtScheduler scheduler;
    PortalKeyInjector keys{defaults, scheduler};
};

TEST_F(PortalKeyInjectorMutterTest, TypedTextAndThePasteChordReachANativeWaylandEntry)
{
    // mutter hands the X clipboard to Wayland clients, a moment after it changed: set long before
    // the paste, while the dialog and the typing go by.
    QGuiApplication::clipboard()->setText(QStringLiteral(" from X"));
    test::GtkTextWindow window(QStringLiteral("Portal keys"), test::GtkTextWindow::Field::text);
    ASSERT_TRUE(window.awaitFocus()) << window.failure().toStdString();
    keys.start();
    ASSERT_TRUE(answerDialog(QStringLiteral("accept")));
    ASSERT_TRUE(awaitState(State::started)) << keys.reason().toStdString();

    const QString typed = QStringLiteral("Hi there, 42!");
    for (const QString &character : typed.split(QString(), Qt::SkipEmptyParts))
        ASSERT_TRUE(keys.typeCharacter(character, {}));
    // The dialog took the focus meanwhile, and the field's text lost its selection as it did.
    ASSERT_TRUE(awaitText(window, QStringLiteral("hello field") + typed));

    ASSERT_TRUE(keys.postPaste(PasteChord::control, [] { return true; }));
    EXPECT_TRUE(awaitText(window, QStringLiteral("hello field") + typed + QStringLiteral(" from X")));
}

TEST_F(PortalKeyInjectorMutterTest, ARefusedDialogMakesTheRoadUnavailable)
{
    keys.start();
    ASSERT_TRUE(answerDialog(QStringLiteral("refuse")));
    ASSERT_TRUE(awaitState(State::unavailable));
    EXPECT_EQ(keys.reason(), QStringLiteral("denied"));
    const Result<void> typed = keys.typeCharacter(QStringLiteral("a"), {});
    ASSERT_FALSE(typed);
    EXPECT_EQ(typed.error().code, QStringLiteral("keyinjection.portal-unavailable"));
}

}  // namespace
}  // namespace parlendo
