#include "texttargets.h"

#include "gtktextwindow.h"
#include "monotonicclock.h"
#include "terminalwindow.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace parlendo::bench {

namespace {

constexpr int kWaitMs = 30000;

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
    std::optional<qint64> shownAt(int copies, qint64 afterNs) const override
    {
        return firstStampWith(stampFile(), m_text, copies, afterNs);
    }

protected:
    QString stampFile() const { return m_dir.filePath(QStringLiteral("stamps")); }

private:
    QTemporaryDir m_dir;
    QString m_title;
    QString m_text;
};

// The GDK back end a helper started meanwhile picks; empty: GDK's own choice.
class GdkBackend {
public:
    explicit GdkBackend(const QByteArray &backend) : m_before(qgetenv("GDK_BACKEND"))
    {
        if (!backend.isEmpty())
            qputenv("GDK_BACKEND", backend);
    }
    ~GdkBackend()
    {
        if (m_before.isEmpty())
            qunsetenv("GDK_BACKEND");
        else
            qputenv("GDK_BACKEND", m_before);
    }

private:
    QByteArray m_before;
};

class GtkEntryTarget : public StampedTarget {
public:
    GtkEntryTarget(const QString &title, const QString &text, const QByteArray &gdkBackend = {})
        : StampedTarget(title, text)
    {
        const StampedEnvironment stamped(stampFile());
        const GdkBackend backend(gdkBackend);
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

class TerminalTarget : public TextTarget {
public:
    TerminalTarget(const QString &title, const QString &text)
        : m_terminal(test::TerminalWindow::Kind::lxterminal, title),
          m_text(text)
    {}
    QString title() const override { return m_terminal.title(); }
    bool isReady() override
    {
        // The shell opens the output file just after it marks itself ready.
        if (!m_terminal.isReady() || !QTest::qWaitFor([&] { return QFile::exists(m_terminal.outputPath()); }, kWaitMs))
            return false;
        m_stamps = std::make_unique<FileWriteStamps>(m_terminal.outputPath(), m_text);
        return m_stamps->isWatching();
    }
    std::optional<qint64> shownAt(int copies, qint64 afterNs) const override
    {
        return m_stamps ? m_stamps->firstWith(copies, afterNs) : std::nullopt;
    }

private:
    test::TerminalWindow m_terminal;
    QString m_text;
    std::unique_ptr<FileWriteStamps> m_stamps;
};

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

std::unique_ptr<TextTarget> makeTerminalTarget(const QString &title, const QString &text)
{
    return std::make_unique<TerminalTarget>(title, text);
}

}  // namespace parlendo::bench
