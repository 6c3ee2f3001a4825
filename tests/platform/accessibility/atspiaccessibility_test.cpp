#include "platform/accessibility/linux/atspiaccessibility.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

constexpr int kWaitMs = 10000;

// Runs a program to its end while the event loop keeps turning (our own windows and bridge
// must stay responsive while xdotool talks to the X server).
bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(program, arguments);
    return finished.wait(kWaitMs) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Gives a top-level window the X input focus; there is no window manager to do it.
bool focusWindowNamed(const QString &title)
{
    return run(QStringLiteral("xdotool"),
               {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"), title,
                QStringLiteral("windowfocus"), QStringLiteral("--sync")});
}

// The GTK 3 window of tests/fixtures/gtk3_text_window.py, ended by its pid when dropped.
class GtkTextWindow {
public:
    GtkTextWindow(const QString &title, const QString &field) : m_title(title)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(PARLENDO_FIXTURES_DIR "/gtk3_text_window.py"), title, field});
    }
    ~GtkTextWindow()
    {
        m_process.kill();
        m_process.waitForFinished(kWaitMs);
    }

    qint64 pid() const { return m_process.processId(); }

    // Focuses the window and answers the frame its focused field reports.
    std::optional<QRect> focus()
    {
        if (!readLine().startsWith("shown") || !focusWindowNamed(m_title))
            return std::nullopt;
        const QList<QByteArray> words = readLine().trimmed().split(' ');
        if (words.size() != 5 || words.at(0) != "frame")
            return std::nullopt;
        return QRect(words.at(1).toInt(), words.at(2).toInt(), words.at(3).toInt(), words.at(4).toInt());
    }

private:
    QByteArray readLine()
    {
        QSignalSpy output(&m_process, &QProcess::readyReadStandardOutput);
        while (!m_process.canReadLine()) {
            if (!output.wait(kWaitMs))
                return {};
        }
        return m_process.readLine();
    }

    QString m_title;
    QProcess m_process;
};

// The focused element, once one turns up (focus events arrive asynchronously).
AccessibleElementPtr awaitFocusedElement(const AtspiAccessibility &accessibility)
{
    AccessibleElementPtr element;
    if (!QTest::qWaitFor([&] { return (element = accessibility.focusedElement()) != nullptr; }, kWaitMs))
        return nullptr;
    return element;
}

TEST(AtspiAccessibility, TrustedWithTheBusUpAndAccessibilityOn)
{
    AtspiAccessibility accessibility;
    const AccessibilityTrust trust = accessibility.trust();
    EXPECT_TRUE(trust.busAnswers);
    EXPECT_TRUE(trust.enabled);
    EXPECT_TRUE(trust.inputExtensions);
    EXPECT_TRUE(accessibility.requestEnable().ok());
}

TEST(AtspiAccessibility, CapturesTheFocusedTextFieldOfAnotherApplication)
{
    AtspiAccessibility accessibility;
    GtkTextWindow window(QStringLiteral("parlendo-text-field"), QStringLiteral("text"));
    const std::optional<QRect> frame = window.focus();
    ASSERT_TRUE(frame.has_value());

    const AccessibleElementPtr element = awaitFocusedElement(accessibility);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->processId(), window.pid());
    EXPECT_EQ(element->frame(), frame);
    EXPECT_EQ(element->textValue(), QStringLiteral("hello field"));
    EXPECT_FALSE(element->isPassword());
    EXPECT_EQ(element->role(), QStringLiteral("text"));
}

TEST(AtspiAccessibility, PasswordFieldIsRecognisedAndNeverRead)
{
    AtspiAccessibility accessibility;
    GtkTextWindow window(QStringLiteral("parlendo-password-field"), QStringLiteral("password"));
    ASSERT_TRUE(window.focus().has_value());

    const AccessibleElementPtr element = awaitFocusedElement(accessibility);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->processId(), window.pid());
    EXPECT_TRUE(element->isPassword());
    EXPECT_EQ(element->textValue(), std::nullopt);
}

TEST(AtspiAccessibility, FieldLeftBehindIsNotReportedOnceOurWindowIsActive)
{
    AtspiAccessibility accessibility;
    GtkTextWindow window(QStringLiteral("parlendo-left-behind"), QStringLiteral("text"));
    ASSERT_TRUE(window.focus().has_value());
    ASSERT_NE(awaitFocusedElement(accessibility), nullptr);

    // Our own window exposes itself through our bridge (accessibility is forced on in tests);
    // the answer must come without a call into it.
    QWindow own;
    own.setTitle(QStringLiteral("parlendo-own-window"));
    own.resize(200, 100);
    own.show();
    ASSERT_TRUE(focusWindowNamed(own.title()));

    AccessibleElementPtr element;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            element = accessibility.focusedElement();
            return element && element->processId() != window.pid();
        },
        kWaitMs));
    EXPECT_EQ(element->processId(), QCoreApplication::applicationPid());
    EXPECT_EQ(element->textValue(), std::nullopt);
    EXPECT_EQ(element->frame(), std::nullopt);
}

}  // namespace
}  // namespace parlendo
