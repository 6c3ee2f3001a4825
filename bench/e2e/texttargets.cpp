#include "texttargets.h"

#include "benchtiming.h"
#include "gtktextwindow.h"
#include "monotonicclock.h"
#include "platform/accessibility/linux/atspiaccessibility.h"
#include "targetcells.h"
#include "terminalwindow.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace parlendo::bench {

namespace {

using test::DictationRig;

constexpr int kWaitMs = 30000;

bool isWayland(DictationRig::Session session) { return session != DictationRig::Session::x11; }

// Waits for a stamp the target wrote on its own: the poll's pace does not matter.
std::optional<qint64> awaitStamp(const std::function<std::optional<qint64>()> &stamp, int timeoutMs)
{
    std::optional<qint64> at;
    (void)QTest::qWaitFor([&] { return (at = stamp()).has_value(); }, timeoutMs);
    return at;
}

// The helper window started while PARLENDO_TEXT_STAMPS names the stamp file (it reads it at start).
class StampedEnvironment {
public:
    explicit StampedEnvironment(const QString &file) { qputenv("PARLENDO_TEXT_STAMPS", file.toLocal8Bit()); }
    ~StampedEnvironment() { qunsetenv("PARLENDO_TEXT_STAMPS"); }
};

// The "<ns> <text>" lines the helper windows append.
std::optional<qint64> firstStampWith(const QString &file, const QString &text, int copies, qint64 afterNs)
{
    QFile stamps(file);
    if (!stamps.open(QIODevice::ReadOnly))
        return std::nullopt;
    while (!stamps.atEnd()) {
        const QByteArray raw = stamps.readLine();
        if (!raw.endsWith('\n'))
            break;  // still being written
        const QString line = QString::fromUtf8(raw.chopped(1));
        const qint64 at = line.section(QLatin1Char(' '), 0, 0).toLongLong();
        if (at > afterNs && line.section(QLatin1Char(' '), 1).count(text) >= copies)
            return at;
    }
    return std::nullopt;
}

// A helper window that writes a stamp each time its text changes, into a file of its own.
class StampedTarget : public TextTarget {
public:
    StampedTarget(const QString &title, const QString &text) : m_title(title), m_text(text) {}
    QString title() const override { return m_title; }
    std::optional<qint64> awaitShown(int copies, qint64 afterNs, int timeoutMs) override
    {
        return awaitStamp([&] { return firstStampWith(stampFile(), m_text, copies, afterNs); }, timeoutMs);
    }

protected:
    QString stampFile() const { return m_dir.filePath(QStringLiteral("stamps")); }

private:
    QTemporaryDir m_dir;
    QString m_title;
    QString m_text;
};

class GtkEntryTarget : public StampedTarget {
public:
    GtkEntryTarget(const QString &title, const QString &text, const QByteArray &gdkBackend = {})
        : StampedTarget(title, text)
    {
        const StampedEnvironment stamped(stampFile());
        std::optional<test::ScopedVariable> backend;
        if (!gdkBackend.isEmpty())
            backend.emplace("GDK_BACKEND", gdkBackend);
        m_window = std::make_unique<test::GtkTextWindow>(title, test::GtkTextWindow::Field::text);
    }
    bool isReady() override { return true; }  // focusing waits for the window to show

protected:
    test::GtkTextWindow &window() { return *m_window; }

private:
    std::unique_ptr<test::GtkTextWindow> m_window;
};

// The compositor gives the focus to the window that maps last: ready once its field has it.
class WaylandGtkEntryTarget : public GtkEntryTarget {
public:
    WaylandGtkEntryTarget(const QString &title, const QString &text) : GtkEntryTarget(title, text, "wayland") {}
    bool isReady() override { return window().awaitFocus().has_value(); }
};

class QtQuickFieldTarget : public StampedTarget {
public:
    QtQuickFieldTarget(const QString &title, const QString &text) : StampedTarget(title, text)
    {
        const StampedEnvironment stamped(stampFile());
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(PARLENDO_QTQUICK_TEXT_WINDOW), {title});
    }
    ~QtQuickFieldTarget() override
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    bool isReady() override
    {
        return QTest::qWaitFor([&] { return m_process.canReadLine(); }, kWaitMs)
               && m_process.readLine().trimmed() == "shown";
    }

private:
    QProcess m_process;
};

// Each time inotify reports the file written: the moment, and how many copies of the text the
// file then holds. A thread of its own, so the moment is the write's and not our event loop's.
class FileWriteStamps {
public:
    FileWriteStamps(const QString &path, const QString &text) : m_path(path), m_text(text.toUtf8())
    {
        m_inotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (m_inotify >= 0 && inotify_add_watch(m_inotify, path.toLocal8Bit().constData(), IN_MODIFY) >= 0)
            m_thread = std::thread([this] { watch(); });
    }
    ~FileWriteStamps()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_inotify >= 0)
            ::close(m_inotify);
    }
    bool isWatching() const { return m_thread.joinable(); }
    std::optional<qint64> firstWith(int copies, qint64 afterNs) const
    {
        std::lock_guard lock(m_mutex);
        for (const Stamp &stamp : m_stamps) {
            if (stamp.at > afterNs && stamp.copies >= copies)
                return stamp.at;
        }
        return std::nullopt;
    }

private:
    struct Stamp {
        qint64 at;
        int copies;
    };
    void watch()
    {
        pollfd watched{m_inotify, POLLIN, 0};
        alignas(inotify_event) char events[4096];
        while (!m_stop) {
            if (poll(&watched, 1, 50) <= 0 || ::read(m_inotify, events, sizeof events) <= 0)
                continue;
            const qint64 at = test::monotonicNs();
            QFile file(m_path);
            const int copies = file.open(QIODevice::ReadOnly) ? int(file.readAll().count(m_text)) : 0;
            std::lock_guard lock(m_mutex);
            m_stamps.push_back({at, copies});
        }
    }

    QString m_path;
    QByteArray m_text;
    int m_inotify = -1;
    std::atomic<bool> m_stop = false;
    mutable std::mutex m_mutex;
    std::vector<Stamp> m_stamps;
    std::thread m_thread;
};

// A terminal running cat into a file; in a Wayland session natively, and focused by the
// compositor as the window that maps last.
class TerminalTarget : public TextTarget {
public:
    TerminalTarget(DictationRig::Session session, test::TerminalWindow::Kind kind, const QString &title,
                   const QString &text)
        : m_text(text)
    {
        std::optional<test::NativeToolkits> toolkits;
        if (isWayland(session))
            toolkits.emplace();
        m_terminal = std::make_unique<test::TerminalWindow>(kind, title);
    }
    QString title() const override { return m_terminal->title(); }
    bool hasAccessibleField() const override { return false; }
    bool isReady() override
    {
        // The shell opens the output file just after it marks itself ready.
        if (!m_terminal->isReady()
            || !QTest::qWaitFor([&] { return QFile::exists(m_terminal->outputPath()); }, kWaitMs))
            return false;
        m_stamps = std::make_unique<FileWriteStamps>(m_terminal->outputPath(), m_text);
        return m_stamps->isWatching();
    }
    QString failedStart() const override { return m_terminal->failedStart(); }
    std::optional<qint64> awaitShown(int copies, qint64 afterNs, int timeoutMs) override
    {
        if (!m_stamps)
            return std::nullopt;
        return awaitStamp([&] { return m_stamps->firstWith(copies, afterNs); }, timeoutMs);
    }

private:
    std::unique_ptr<test::TerminalWindow> m_terminal;
    QString m_text;
    std::unique_ptr<FileWriteStamps> m_stamps;
};

// An app of the matrix with an accessible field (an editor's document, a page's field), stamped by
// reading that field: each look starts as the last ends, and the first to show the text stamps
// the moment it returned, so the stamp is late by at most about two looks.
template <typename Launched, typename Spec>
class AccessibleAppTarget : public TextTarget {
public:
    AccessibleAppTarget(DictationRig::Session session, const Spec &spec, const QString &initial,
                        std::function<QString(const QString &)> shown, const QString &text)
        : m_session(session),
          m_launched(session, spec),
          m_initial(initial),
          m_shown(std::move(shown)),
          m_text(text)
    {
        if (isWayland(session))
            m_accessibility.followWaylandSession(qEnvironmentVariable("SWAYSOCK"));
    }
    QString title() const override { return m_launched.titlePattern(); }
    bool isReady() override { return isWayland(m_session) ? findField() : !m_launched.app().hasEnded(); }
    bool holdsFocus() override { return m_field || findField(); }
    QString failedStart() const override
    {
        return m_launched.app().hasEnded() ? m_launched.app().failedStart() : QString();
    }
    // Its looks start after the release: `afterNs` is behind them already.
    std::optional<qint64> awaitShown(int copies, qint64, int timeoutMs) override
    {
        if (!m_field)
            return std::nullopt;
        const qint64 deadline = test::monotonicNs() + qint64(timeoutMs) * 1000000;
        for (bool first = true; test::monotonicNs() < deadline; first = false) {
            const qint64 start = test::monotonicNs();
            const QString text = m_shown(test::fieldText(*m_field));
            const qint64 end = test::monotonicNs();
            m_looks.push_back(double(end - start) / 1e6);
            if (text.count(m_text) >= copies) {
                // Shown at the first look: it came before the look began, earlier than we know.
                if (first)
                    return std::nullopt;
                return end;
            }
        }
        return std::nullopt;
    }
    std::optional<double> pollMs() const override
    {
        return m_looks.empty() ? std::nullopt : std::optional<double>(median(m_looks));
    }

private:
    bool findField()
    {
        bool ended = false;
        m_field = test::awaitFrontField(
            m_accessibility, m_launched.app(), m_initial,
            [&](const AccessibleElement &field) { return m_shown(test::fieldText(field)); }, &ended);
        return m_field != nullptr;
    }

    DictationRig::Session m_session;
    AtspiAccessibility m_accessibility;
    Launched m_launched;
    QString m_initial;
    std::function<QString(const QString &)> m_shown;
    QString m_text;
    AccessibleElementPtr m_field;
    std::vector<double> m_looks;
};

QString asShown(const QString &text) { return text; }

}  // namespace

std::unique_ptr<TextTarget> makeGtkEntryTarget(const QString &title, const QString &text)
{
    return std::make_unique<GtkEntryTarget>(title, text);
}

std::unique_ptr<TextTarget> makeWaylandGtkEntryTarget(const QString &title, const QString &text)
{
    return std::make_unique<WaylandGtkEntryTarget>(title, text);
}

std::unique_ptr<TextTarget> makeQtQuickFieldTarget(const QString &title, const QString &text)
{
    return std::make_unique<QtQuickFieldTarget>(title, text);
}

std::unique_ptr<TextTarget> makeLxterminalTarget(const QString &title, const QString &text)
{
    return std::make_unique<TerminalTarget>(DictationRig::Session::x11, test::TerminalWindow::Kind::lxterminal, title,
                                            text);
}

std::unique_ptr<TextTarget> makeEditorTarget(DictationRig::Session session, const test::EditorApp &app,
                                             const QString &text)
{
    return std::make_unique<AccessibleAppTarget<test::Editor, test::EditorApp>>(session, app, kDocument, asShown, text);
}

std::unique_ptr<TextTarget> makePageTarget(DictationRig::Session session, const test::PageField &field,
                                           const QString &text)
{
    return std::make_unique<AccessibleAppTarget<test::Browser, test::PageField>>(
        session, field, test::initialPageText(field), test::pageText, text);
}

std::unique_ptr<TextTarget> makeTerminalTarget(DictationRig::Session session, const test::TerminalApp &app,
                                               const QString &text)
{
    return std::make_unique<TerminalTarget>(session, app.kind,
                                            QStringLiteral("parlendo-bench-") + QString::fromLatin1(app.name), text);
}

}  // namespace parlendo::bench
