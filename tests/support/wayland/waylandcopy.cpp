/*
 * Reads the Wayland clipboard through a short-lived wl-paste, and owns it through a wl-copy child
 * that lives as long as its WaylandCopy.
 */
#include "waylandcopy.h"

#include <QTest>

namespace parlendo::test {

namespace {
constexpr int kToolWaitMs = 10000;
}

QByteArray waylandClipboard(const QString &type)
{
    QProcess paste;
    paste.start(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline"), QStringLiteral("--type"), type});
    return paste.waitForFinished(kToolWaitMs) && paste.exitCode() == 0 ? paste.readAllStandardOutput() : QByteArray();
}

WaylandCopy::WaylandCopy(const QString &text) : m_text(text)
{
    m_copy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // In the foreground wl-copy stays this child, so kill() ends the offer; "--" keeps a text
    // starting with a dash from being read as an option.
    m_copy.start(QStringLiteral("wl-copy"), {QStringLiteral("--foreground"), QStringLiteral("--"), text});
}

WaylandCopy::~WaylandCopy()
{
    m_copy.kill();
    m_copy.waitForFinished(kToolWaitMs);
}

bool WaylandCopy::awaitOffered(int timeoutMs) const
{
    return QTest::qWaitFor([&] { return QString::fromUtf8(waylandClipboard()) == m_text; }, timeoutMs);
}

}  // namespace parlendo::test
