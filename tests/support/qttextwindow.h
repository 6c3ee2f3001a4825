#pragma once

#include <QProcess>
#include <QString>

#include <optional>

namespace parlendo::test {

// The Qt Quick window of tests/support/windows (qtquick_text_window: a TextField holding
// "quick field", the caret at its end; Qt Quick fields take no accessibility text writes), as a
// native client of the session's Wayland compositor or as an X11 client, ended by its pid when
// dropped. Under a compositor it needs WAYLAND_DISPLAY and XDG_RUNTIME_DIR in the environment.
class QtTextWindow {
public:
    static inline const QString kInitialText = QStringLiteral("quick field");
    enum class Platform { wayland, x11 };

    QtTextWindow(const QString &title, Platform platform);
    ~QtTextWindow();
    QtTextWindow(const QtTextWindow &) = delete;
    QtTextWindow &operator=(const QtTextWindow &) = delete;

    qint64 pid() const { return m_process.processId(); }

    // Waits until the window is shown and its field holds the keyboard focus, as a compositor (or a
    // window manager) gives it to a new window; false when a step did not happen within 10 s
    // (failure() tells which).
    bool awaitFocus();
    QString failure() const { return m_failure; }
    // The field's text as the window itself reads it (whatever accessibility can tell); nothing
    // when it did not answer within 10 s.
    std::optional<QString> currentText();

private:
    // The window's next line, without its line break; empty when none came within 10 s or the
    // window ended.
    QByteArray readLine();
    bool awaitLine(const QByteArray &expected);
    bool fail(const QString &what);

    QProcess m_process;
    QString m_failure;
};

}  // namespace parlendo::test
