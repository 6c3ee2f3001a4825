#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace parlendo::test {

// What the session's Wayland clipboard offers now as `type`, through wl-paste (the data-control
// protocol, so no window needs the focus); empty when nothing is offered.
QByteArray waylandClipboard(const QString &type = QStringLiteral("text/plain"));

// Another application's copy on the Wayland clipboard, served by wl-copy until dropped.
class WaylandCopy {
public:
    explicit WaylandCopy(const QString &text);
    ~WaylandCopy();
    WaylandCopy(const WaylandCopy &) = delete;
    WaylandCopy &operator=(const WaylandCopy &) = delete;

    // Whether the clipboard offers the copy (again) within `timeoutMs`.
    bool awaitOffered(int timeoutMs) const;

private:
    QString m_text;
    QProcess m_copy;
};

}  // namespace parlendo::test
