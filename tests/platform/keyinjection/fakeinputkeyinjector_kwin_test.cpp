/*
 * Drives a FakeInputKeyInjector against a real GTK text window and reads the window's text back to
 * learn which keys arrived. Keys reach the window some time after they are sent, so the helpers
 * poll until the field shows the expected text or the deadline passes. Both tests that type first
 * send an x and take what the field then holds as the base for later expectations. The last test
 * uses no window, as its target check answers no.
 */
#include "gtktextwindow.h"
#include "platform/keyinjection/kwin/fakeinputkeyinjector.h"
#include "waylandcopy.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace parlendo {
namespace {

constexpr int kWaitMs = 10000;

// A native Wayland GTK window, so only keys the compositor sends reach it (XTest's do not).
std::unique_ptr<test::GtkTextWindow> nativeGtkWindow(const QString &title)
{
    // Set before the window is made, because GDK picks its backend when it starts.
    qputenv("GDK_BACKEND", "wayland");
    return std::make_unique<test::GtkTextWindow>(title, test::GtkTextWindow::Field::text);
}

// Waits until the field holds `expected`; what it holds last otherwise.
QString awaitText(test::GtkTextWindow &window, const QString &expected)
{
    QString last;
    (void)QTest::qWaitFor(
        [&] {
            // Text that cannot be read counts as empty, so the wait goes on instead of failing at
            // the first miss.
            last = window.currentText().value_or(QString());
            return last == expected;
        },
        kWaitMs);
    return last;
}

// Types an x and answers the text it leaves: the field may take the focus with its text selected
// or not, and only the first key tells.
QString typeFirstKey(FakeInputKeyInjector &keys, test::GtkTextWindow &window)
{
    QString text;
    // A key that could not be sent leaves the text null, which fails the caller's check for a
    // trailing x.
    if (!keys.typeCharacter(QStringLiteral("x"), {}).ok())
        return text;
    (void)QTest::qWaitFor(
        [&] {
            text = window.currentText().value_or(QString());
            return text.endsWith(QLatin1Char('x'));
        },
        kWaitMs);
    return text;
}

TEST(FakeInputKeyInjector, TypesDeletesAndPastesIntoANativeWaylandWindow)
{
    const auto window = nativeGtkWindow(QStringLiteral("kwin typing target"));
    ASSERT_TRUE(window->awaitFocus()) << window->failure().toStdString();
    FakeInputKeyInjector keys;
    const Result<void> opened = keys.open();
    ASSERT_TRUE(opened.ok()) << opened.error().logText().toStdString();

    // With "abc" in the field, base is "x" if the text was selected and replaced, or "abcx" if it
    // was not.
    const QString base = typeFirstKey(keys, *window);
    ASSERT_TRUE(base.endsWith(QLatin1Char('x'))) << base.toStdString();

    const QString typed = QStringLiteral("Hi, 42!");
    for (const QChar c : typed)
        ASSERT_TRUE(keys.typeCharacter(QString(c), [] { return true; }).ok());
    EXPECT_EQ(awaitText(*window, base + typed), base + typed);

    ASSERT_TRUE(keys.postBackspace().ok());
    // With a base of "x", the field goes from "xHi, 42!" to "xHi, 42".
    const QString shortened = base + typed.chopped(1);
    EXPECT_EQ(awaitText(*window, shortened), shortened);

    // A Wayland clipboard is served by the client that set it, so this object stays in scope until
    // the paste has been read.
    const test::WaylandCopy clipboard(QStringLiteral("pasted"));
    ASSERT_TRUE(clipboard.awaitOffered(kWaitMs));
    ASSERT_TRUE(keys.postPaste(PasteChord::control, {}).ok());
    const QString pasted = shortened + QStringLiteral("pasted");
    EXPECT_EQ(awaitText(*window, pasted), pasted);

    // A key sent twice would show behind the last one.
    ASSERT_TRUE(keys.typeCharacter(QStringLiteral("."), {}).ok());
    EXPECT_EQ(awaitText(*window, pasted + QLatin1Char('.')), pasted + QLatin1Char('.'));
}

TEST(FakeInputKeyInjector, SendsNothingForCharactersTheLayoutLacks)
{
    const auto window = nativeGtkWindow(QStringLiteral("kwin layout target"));
    ASSERT_TRUE(window->awaitFocus()) << window->failure().toStdString();
    FakeInputKeyInjector keys;
    EXPECT_TRUE(keys.canType(QStringLiteral("A")));
    EXPECT_FALSE(keys.canType(QStringLiteral("你")));
    EXPECT_FALSE(keys.canType(QStringLiteral("é")));
    const QString before = typeFirstKey(keys, *window);
    ASSERT_TRUE(before.endsWith(QLatin1Char('x'))) << before.toStdString();
    const Result<void> typed = keys.typeCharacter(QStringLiteral("你"), {});
    ASSERT_FALSE(typed.ok());
    EXPECT_EQ(typed.error().code, QStringLiteral("keyinjection.not-in-layout"));
    // Anything sent for the refused character would show between the x and this z.
    ASSERT_TRUE(keys.typeCharacter(QStringLiteral("z"), {}).ok());
    EXPECT_EQ(awaitText(*window, before + QLatin1Char('z')), before + QLatin1Char('z'));
}

TEST(FakeInputKeyInjector, HoldsBackTheKeysWhenTheTargetLeft)
{
    FakeInputKeyInjector keys;
    const Result<void> sent = keys.postPaste(PasteChord::controlShift, [] { return false; });
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error().code, QStringLiteral("keyinjection.target-left"));
}

}  // namespace
}  // namespace parlendo
