#pragma once

#include <QProcess>
#include <QRect>
#include <QString>

#include <optional>

namespace parlendo::test {

// Runs a program to its end while the event loop keeps turning (our own windows and accessibility
// bridge must stay responsive while, say, xdotool talks to the X server).
bool runToEnd(const QString &program, const QStringList &arguments, int timeoutMs = 10000);

// Gives the window of exactly that title the X input focus once it is mapped (under Xvfb there
// is no window manager to do it); false when none was mapped within 10 s.
bool focusWindowNamed(const QString &title);

// The GTK 3 window of tests/fixtures/gtk3_text_window.py (a text field holding "hello field" and a
// password field), ended by its pid when dropped. Needs an X display and, to be seen through
// accessibility, the AT-SPI bus.
class GtkTextWindow {
public:
    enum class Field { text, password };

    GtkTextWindow(const QString &title, Field field);
    ~GtkTextWindow();

    qint64 pid() const { return m_process.processId(); }

    // Focuses the window and answers the frame its focused field reports; nothing when a step
    // did not happen within 10 s (failure() tells which).
    std::optional<QRect> focus();
    // The same where a compositor focuses a new window itself (a native Wayland window): waits for
    // the field to report the focus, asking the X server nothing.
    std::optional<QRect> awaitFocus();
    QString failure() const { return m_failure; }
    // The text field's text as the fixture itself reads it (also for a window accessibility
    // cannot tell); nothing when it did not answer within 10 s.
    std::optional<QString> currentText();

private:
    // The fixture's next line; empty when none came within 10 s or the fixture ended.
    QByteArray readLine();
    // The frame the field reports once it has the focus.
    std::optional<QRect> focusedFrame();
    std::nullopt_t fail(const QString &what);

    QString m_title;
    QProcess m_process;
    QString m_failure;
};

}  // namespace parlendo::test
