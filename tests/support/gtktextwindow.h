#pragma once

#include <QProcess>
#include <QRect>
#include <QString>

#include <optional>

namespace parlendo::test {

// Runs a program to its end while the event loop keeps turning (our own windows and accessibility
// bridge must stay responsive while, say, xdotool talks to the X server).
bool runToEnd(const QString &program, const QStringList &arguments, int timeoutMs = 10000);

// Gives a top-level window the X input focus; under Xvfb there is no window manager to do it.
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

    // Focuses the window and answers the frame its focused field reports; nothing on failure.
    std::optional<QRect> focus();

private:
    QByteArray readLine();

    QString m_title;
    QProcess m_process;
};

}  // namespace parlendo::test
