#include "platform/clipboard/wayland/datacontrolclipboard.h"

#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>

namespace parlendo {

namespace {

// What setText offers: the MIME names of Wayland clients and the X11 targets XWayland maps.
const QStringList kTextFormats = {
    QStringLiteral("text/plain;charset=utf-8"),
    QStringLiteral("text/plain"),
    QStringLiteral("UTF8_STRING"),
    QStringLiteral("TEXT"),
    QStringLiteral("STRING"),
};
// How long a paste may take to drain a large format of ours before we give up on it.
constexpr int kServeTimeoutMs = 10000;

void closeFd(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

QStringList sorted(QStringList formats)
{
    formats.sort();
    return formats;
}

// A reader that went away must cost an EPIPE, not the process: SIGPIPE is held back around the
// write and a pending one taken, leaving the process's own handling alone.
ssize_t writeWithoutSigpipe(int fd, const char *data, size_t size)
{
    sigset_t pipeOnly;
    sigset_t previous;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
    ssize_t written = 0;
    do {
        written = ::write(fd, data, size);
    } while (written < 0 && errno == EINTR);
    const int writeError = errno;
    if (written < 0 && writeError == EPIPE && !sigismember(&previous, SIGPIPE)) {
        const timespec none{0, 0};
        while (sigtimedwait(&pipeOnly, nullptr, &none) < 0 && errno == EINTR) {}
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = writeError;
    return written;
}

}  // namespace

// Another client's offer and the formats it announced, in its order.
struct DataControlClipboard::Offer {
    explicit Offer(zwlr_data_control_offer_v1 *proxy) : proxy(proxy) {}
    ~Offer() { zwlr_data_control_offer_v1_destroy(proxy); }
    Offer(const Offer &) = delete;
    Offer &operator=(const Offer &) = delete;

    zwlr_data_control_offer_v1 *proxy;
    QStringList formats;
};

// One format of ours on its way down a reader's pipe, written as the pipe takes it.
struct DataControlClipboard::Served {
    Served(int fd, QByteArray data) : fd(fd), data(std::move(data)), notifier(fd, QSocketNotifier::Write) {}
    ~Served() { closeFd(fd); }
    Served(const Served &) = delete;
    Served &operator=(const Served &) = delete;

    // True once everything is written or the reader is gone.
    bool writeMore()
    {
        while (written < data.size()) {
            const ssize_t n = writeWithoutSigpipe(fd, data.constData() + written, size_t(data.size() - written));
            if (n < 0)
                return errno != EAGAIN;
            written += n;
        }
        return true;
    }

    int fd;
    QByteArray data;
    qsizetype written = 0;
    QSocketNotifier notifier;
    QTimer deadline;
};

struct DataControlListeners {
    static void dataOffer(void *data, zwlr_data_control_device_v1 *, zwlr_data_control_offer_v1 *offer)
    {
        static_cast<DataControlClipboard *>(data)->onDataOffer(offer);
    }
    static void selection(void *data, zwlr_data_control_device_v1 *, zwlr_data_control_offer_v1 *offer)
    {
        static_cast<DataControlClipboard *>(data)->onSelection(offer);
    }
    static void finished(void *data, zwlr_data_control_device_v1 *)
    {
        static_cast<DataControlClipboard *>(data)->onFinished();
    }
    static void primarySelection(void *, zwlr_data_control_device_v1 *, zwlr_data_control_offer_v1 *offer)
    {
        // Not bound at a version that sends it; an offer for it would be ours to destroy.
        if (offer)
            zwlr_data_control_offer_v1_destroy(offer);
    }
    static constexpr zwlr_data_control_device_v1_listener device = {dataOffer, selection, finished, primarySelection};

    static void offerFormat(void *data, zwlr_data_control_offer_v1 *, const char *mimeType)
    {
        static_cast<DataControlClipboard::Offer *>(data)->formats.append(QString::fromUtf8(mimeType));
    }
    static constexpr zwlr_data_control_offer_v1_listener offer = {offerFormat};

    static void send(void *data, zwlr_data_control_source_v1 *source, const char *mimeType, int32_t fd)
    {
        static_cast<DataControlClipboard *>(data)->onSend(source, QString::fromUtf8(mimeType), fd);
    }
    static void cancelled(void *data, zwlr_data_control_source_v1 *source)
    {
        static_cast<DataControlClipboard *>(data)->onCancelled(source);
    }
    static constexpr zwlr_data_control_source_v1_listener source = {send, cancelled};

    static void syncDone(void *data, wl_callback *callback, uint32_t)
    {
        static_cast<DataControlClipboard *>(data)->onEchoDeadline(callback);
    }
    static constexpr wl_callback_listener sync = {syncDone};
};

DataControlClipboard::DataControlClipboard(QString socket, QObject *parent)
    : Clipboard(parent),
      m_socket(std::move(socket))
{}

DataControlClipboard::~DataControlClipboard() { close(Teardown::now); }

Result<void> DataControlClipboard::open()
{
    if (isOpen())
        return {};
    close();
    auto opened = WaylandConnection::open(m_socket);
    if (!opened) {
        m_unavailable = opened.error();
        return opened.error();
    }
    m_connection = std::move(opened).value();
    connect(m_connection.get(), &WaylandConnection::lost, this, &DataControlClipboard::onConnectionLost);
    m_manager =
        static_cast<zwlr_data_control_manager_v1 *>(m_connection->bind(&zwlr_data_control_manager_v1_interface, 1));
    m_seat = static_cast<wl_seat *>(m_connection->bind(&wl_seat_interface, 1));
    if (!m_manager || !m_seat) {
        const Error error =
            !m_manager
                ? Error::make(QStringLiteral("clipboard.no-data-control"),
                              QStringLiteral("the compositor offers no zwlr_data_control_manager_v1"),
                              QStringLiteral("This desktop does not let applications use the clipboard in "
                                             "the background."))
                : Error::make(QStringLiteral("clipboard.no-seat"), QStringLiteral("the compositor offers no wl_seat"),
                              QStringLiteral("This desktop has no seat whose clipboard could be used."));
        close();
        m_unavailable = error;
        return error;
    }
    m_device = zwlr_data_control_manager_v1_get_data_device(m_manager, m_seat);
    zwlr_data_control_device_v1_add_listener(m_device, &DataControlListeners::device, this);
    // The current selection comes at once: known before the first question about it.
    if (Result<void> answered = m_connection->roundtrip(); !answered) {
        close();
        m_unavailable = answered.error();
        return answered.error();
    }
    m_unavailable.reset();
    return {};
}

bool DataControlClipboard::ensureOpen() const
{
    if (isOpen())
        return true;
    // A compositor does not learn the protocol while it runs: asking again would only cost a connection.
    if (m_unavailable && m_unavailable->code.startsWith(QLatin1String("clipboard.no-")))
        return false;
    // The interface's readers are const; connecting on first use changes no content of it.
    return const_cast<DataControlClipboard *>(this)->open().ok();
}

void DataControlClipboard::close(Teardown teardown)
{
    m_serving.clear();
    for (const Echo &echo : m_echoes)
        wl_callback_destroy(echo.sync);
    m_echoes.clear();
    m_incoming.reset();
    m_selection.reset();
    if (m_source)
        zwlr_data_control_source_v1_destroy(std::exchange(m_source, nullptr));
    m_content = {};
    if (m_device)
        zwlr_data_control_device_v1_destroy(std::exchange(m_device, nullptr));
    if (m_manager)
        zwlr_data_control_manager_v1_destroy(std::exchange(m_manager, nullptr));
    if (m_seat)
        wl_seat_destroy(std::exchange(m_seat, nullptr));
    if (m_connection) {
        m_connection->disconnect(this);
        // Also called from the connection's own dispatch and signals: it goes once they returned.
        if (teardown == Teardown::later)
            m_connection.release()->deleteLater();
        m_connection.reset();
    }
}

void DataControlClipboard::onConnectionLost()
{
    m_unavailable = m_connection->lostError();
    const bool hadContent = m_source || m_selection;
    close();
    if (hadContent)
        noteChange();
}

std::optional<QString> DataControlClipboard::text() const
{
    if (!ensureOpen())
        return std::nullopt;
    const QStringList offered = offeredFormats();
    const auto chosen =
        std::find_if(kTextFormats.begin(), kTextFormats.end(), [&](const QString &f) { return offered.contains(f); });
    if (chosen == kTextFormats.end())
        return std::nullopt;
    if (m_source)
        return QString::fromUtf8(ownFormat(*chosen).value_or(QByteArray()));
    QByteArray data;
    if (readFormat(*chosen, &data) == ReadOutcome::stalled)
        return std::nullopt;
    return QString::fromUtf8(data);
}

QStringList DataControlClipboard::offeredFormats() const
{
    QStringList formats;
    if (m_source) {
        for (const auto &[format, data] : m_content.formats)
            formats << format;
    } else if (m_selection) {
        formats = m_selection->formats;
    }
    return formats;
}

std::optional<QByteArray> DataControlClipboard::ownFormat(const QString &format) const
{
    for (const auto &[offered, data] : m_content.formats) {
        if (offered == format)
            return data;
    }
    return std::nullopt;
}

void DataControlClipboard::setText(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    ClipboardSnapshot content;
    for (const QString &format : kTextFormats)
        content.formats.append({format, utf8});
    put(content);
}

ClipboardSnapshot DataControlClipboard::snapshot() const
{
    if (!ensureOpen())
        return {};
    if (m_source)
        return m_content;
    ClipboardSnapshot snapshot;
    if (!m_selection)
        return snapshot;
    for (const QString &format : m_selection->formats) {
        QByteArray data;
        const ReadOutcome outcome = readFormat(format, &data);
        if (outcome == ReadOutcome::stalled)
            break;  // an owner that let one read run out would let the rest run out too
        if (outcome == ReadOutcome::data)
            snapshot.formats.append({format, data});
    }
    return snapshot;
}

void DataControlClipboard::restore(const ClipboardSnapshot &snapshot) { put(snapshot); }

void DataControlClipboard::put(const ClipboardSnapshot &content)
{
    if (!ensureOpen())
        return;
    zwlr_data_control_source_v1 *source = nullptr;
    QStringList formats;
    if (!content.isEmpty()) {
        source = zwlr_data_control_manager_v1_create_data_source(m_manager);
        zwlr_data_control_source_v1_add_listener(source, &DataControlListeners::source, this);
        for (const auto &[format, data] : content.formats) {
            zwlr_data_control_source_v1_offer(source, format.toUtf8().constData());
            formats << format;
        }
    }
    zwlr_data_control_device_v1_set_selection(m_device, source);
    // Destroyed only now: without a source for a moment, the clipboard would have been cleared.
    if (m_source)
        zwlr_data_control_source_v1_destroy(m_source);
    m_source = source;
    m_content = content;
    m_selection.reset();
    expectEcho(sorted(formats));
    (void)m_connection->flush();
    // Counted now, as QClipboard does: a caller reads the count right after its write.
    noteChange();
}

// The compositor reports our own change back like any other; it is not counted twice. Any report
// that does not match, or comes after the compositor handled our change, is another client's.
void DataControlClipboard::expectEcho(QStringList formats)
{
    wl_callback *sync = wl_display_sync(m_connection->display());
    wl_callback_add_listener(sync, &DataControlListeners::sync, this);
    m_echoes.push_back({sync, std::move(formats)});
}

bool DataControlClipboard::takeEcho(const QStringList &formats)
{
    if (m_echoes.empty() || m_echoes.front().formats != sorted(formats))
        return false;
    wl_callback_destroy(m_echoes.front().sync);
    m_echoes.pop_front();
    return true;
}

void DataControlClipboard::onEchoDeadline(wl_callback *sync)
{
    while (!m_echoes.empty()) {
        const Echo echo = m_echoes.front();
        m_echoes.pop_front();
        wl_callback_destroy(echo.sync);
        if (echo.sync == sync)
            break;
    }
}

void DataControlClipboard::noteChange()
{
    ++m_changeCount;
    emit changed();
}

void DataControlClipboard::onDataOffer(zwlr_data_control_offer_v1 *proxy)
{
    m_incoming = std::make_unique<Offer>(proxy);
    zwlr_data_control_offer_v1_add_listener(proxy, &DataControlListeners::offer, m_incoming.get());
}

void DataControlClipboard::onSelection(zwlr_data_control_offer_v1 *proxy)
{
    std::unique_ptr<Offer> offer;
    if (proxy && m_incoming && m_incoming->proxy == proxy)
        offer = std::move(m_incoming);
    const QStringList formats = offer ? offer->formats : QStringList();
    if (takeEcho(formats))
        return;  // our own content: answered from memory, the offer is not needed
    m_selection = std::move(offer);
    // With no change of ours under way, another client's selection has replaced our source
    // whether or not its cancel came first; with one under way, ours may yet follow this one.
    if (m_source && m_echoes.empty())
        dropSource();
    noteChange();
}

void DataControlClipboard::onFinished()
{
    m_unavailable = Error::make(QStringLiteral("clipboard.device-finished"),
                                QStringLiteral("the compositor ended the data-control device (its seat went away)"));
    const bool hadContent = m_source || m_selection;
    close();
    if (hadContent)
        noteChange();
}

void DataControlClipboard::onSend(zwlr_data_control_source_v1 *source, const QString &format, int fd)
{
    const std::optional<QByteArray> data = source == m_source ? ownFormat(format) : std::nullopt;
    if (!data) {
        closeFd(fd);
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    auto served = std::make_unique<Served>(fd, *data);
    if (!served->writeMore())
        keepServing(std::move(served));
    emit contentServed();
}

// The rest goes as the reader's pipe takes it, until the reader is gone or time runs out.
void DataControlClipboard::keepServing(std::unique_ptr<Served> served)
{
    Served *pending = served.get();
    // Dropped on the next turn: the notifier and the timer are still signalling.
    auto drop = [this, pending] {
        pending->notifier.setEnabled(false);
        pending->deadline.stop();
        QTimer::singleShot(0, this, [this, pending] {
            std::erase_if(m_serving, [pending](const auto &s) { return s.get() == pending; });
        });
    };
    connect(&pending->notifier, &QSocketNotifier::activated, this, [pending, drop] {
        if (pending->writeMore())
            drop();
    });
    pending->deadline.setSingleShot(true);
    connect(&pending->deadline, &QTimer::timeout, this, drop);
    pending->deadline.start(kServeTimeoutMs);
    m_serving.push_back(std::move(served));
}

void DataControlClipboard::onCancelled(zwlr_data_control_source_v1 *source)
{
    if (source != m_source) {
        zwlr_data_control_source_v1_destroy(source);
        return;
    }
    dropSource();
}

void DataControlClipboard::dropSource()
{
    zwlr_data_control_source_v1_destroy(std::exchange(m_source, nullptr));
    m_content = {};
}

DataControlClipboard::ReadOutcome DataControlClipboard::readFormat(const QString &format, QByteArray *data) const
{
    int fds[2];
    if (!m_selection || ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return ReadOutcome::empty;
    const int readEnd = fds[0];
    zwlr_data_control_offer_v1_receive(m_selection->proxy, format.toUtf8().constData(), fds[1]);
    const bool sent = m_connection->flush().ok();
    // Only the owner's copy of the write end may stay open, so its close ends our read.
    ::close(fds[1]);
    if (!sent) {
        ::close(readEnd);
        return ReadOutcome::empty;
    }
    const QDeadlineTimer deadline(kReadTimeoutMs);
    ReadOutcome outcome = ReadOutcome::stalled;
    char buffer[64 * 1024];
    while (!deadline.hasExpired()) {
        pollfd entry{readEnd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        const ssize_t n = ::read(readEnd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            outcome = n == 0 && !data->isEmpty() ? ReadOutcome::data : ReadOutcome::empty;
            break;
        }
        if (data->size() + n > kMaxFormatBytes) {
            outcome = ReadOutcome::empty;  // a cut image or document is worth less than none
            break;
        }
        data->append(buffer, n);
    }
    ::close(readEnd);
    if (outcome != ReadOutcome::data)
        data->clear();
    return outcome;
}

}  // namespace parlendo
