/*
 * Copies the X11 CLIPBOARD selection target by target, and serves such a copy back to other
 * clients. A read opens a connection and window of its own, asks the owner for its targets and
 * converts them one after another, collecting large ones piece by piece. Serving starts with
 * own(), which publishes an immutable content object, claims the selection and leaves the requests
 * to a thread running serve(). Both threads use m_connection; the content pointer changes hands
 * under m_contentLock, and m_transfers is touched on the serving thread alone. Since either thread
 * may pull events into xcb's queue, the event loops drain that queue before they sleep on the
 * socket.
 */
#include "platform/clipboard/linux/x11selection.h"

#include <QStringList>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <functional>

namespace parlendo {

namespace {

using Clock = std::chrono::steady_clock;

template <typename T>
using XcbPtr = std::unique_ptr<T, decltype(&std::free)>;

// Waits for a reply; an error is dropped here rather than left to pile up in the event queue.
template <typename Cookie, typename ReplyFunction>
auto fetch(ReplyFunction replyFunction, xcb_connection_t *connection, Cookie cookie)
{
    // xcb allocates reply and error with malloc. The error stays null on success, where free does
    // nothing. The caller gets a null pointer when the request failed or the connection broke, so
    // each result has to be tested before use.
    xcb_generic_error_t *error = nullptr;
    auto *reply = replyFunction(connection, cookie, &error);
    std::free(error);
    return XcbPtr<std::remove_pointer_t<decltype(reply)>>(reply, &std::free);
}

struct ConnectionClose {
    void operator()(xcb_connection_t *connection) const { xcb_disconnect(connection); }
};
using ConnectionPtr = std::unique_ptr<xcb_connection_t, ConnectionClose>;

// Limits both the sum of an incremental read and the length asked for in a single property read.
constexpr qsizetype kMaxTargetBytes = 64 * 1024 * 1024;
constexpr int kTransferTimeoutMs = 5000;  // a reader that stopped taking pieces is given up

// Connects to the display named by the environment and stores the root window of its default
// screen. `root` is written on success only.
ConnectionPtr connectToDisplay(xcb_window_t *root)
{
    int screenNumber = 0;
    ConnectionPtr connection(xcb_connect(nullptr, &screenNumber));
    // xcb_connect reports failure through the connection object rather than by null, and even a
    // failed one has to be disconnected; the owning pointer does that on the early return.
    if (xcb_connection_has_error(connection.get()))
        return nullptr;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    // The setup lists the screens in order, so the default one is reached by stepping: screen 0
    // takes no step, screen 2 takes two.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    *root = screens.data->root;
    return connection;
}

// Sends all requests before waiting for the first reply, so many names cost about one round trip.
// The result has one entry per name in the same order, XCB_ATOM_NONE where the request failed;
// callers index into it by position.
QList<xcb_atom_t> internAtoms(xcb_connection_t *connection, const QList<QByteArray> &names)
{
    QList<xcb_intern_atom_cookie_t> cookies;
    for (const QByteArray &name : names)
        cookies << xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData());
    QList<xcb_atom_t> atoms;
    for (const xcb_intern_atom_cookie_t &cookie : cookies) {
        auto reply = fetch(xcb_intern_atom_reply, connection, cookie);
        atoms << (reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE));
    }
    return atoms;
}

// Batched like internAtoms. A failed lookup leaves an empty string in its place, which keeps names
// and atoms aligned. The name in the reply has no terminating zero, hence the explicit length.
QList<QString> atomNames(xcb_connection_t *connection, const QList<xcb_atom_t> &atoms)
{
    QList<xcb_get_atom_name_cookie_t> cookies;
    for (xcb_atom_t atom : atoms)
        cookies << xcb_get_atom_name(connection, atom);
    QList<QString> names;
    for (const xcb_get_atom_name_cookie_t &cookie : cookies) {
        auto reply = fetch(xcb_get_atom_name_reply, connection, cookie);
        names << (reply ? QString::fromLatin1(xcb_get_atom_name_name(reply.get()),
                                              xcb_get_atom_name_name_length(reply.get()))
                        : QString());
    }
    return names;
}

// An input-only window that is never mapped: it serves as the address for selection traffic and is
// never seen. The event mask decides whether property changes on it are reported.
xcb_window_t createWindow(xcb_connection_t *connection, xcb_window_t root, uint32_t eventMask)
{
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &eventMask);
    return window;
}

using XcbEvent = XcbPtr<xcb_generic_event_t>;

// The first event `wanted` accepts, dropping the others; nothing once `deadline` passed.
XcbEvent awaitEvent(xcb_connection_t *connection, const std::function<bool(const xcb_generic_event_t *)> &wanted,
                    Clock::time_point deadline)
{
    // The queue is emptied before each poll, because xcb may have read events off the socket while
    // it waited for a reply; poll would then sleep although the wanted event is already here.
    for (;;) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            XcbEvent owned(event, &std::free);
            if (wanted(event))
                return owned;
        }
        // Worked out afresh on each round, so unwanted events don't extend the wait. The cast cuts
        // off fractions: with 0.6 ms left the count is 0 and the wait ends.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (xcb_connection_has_error(connection) || left <= 0)
            return XcbEvent(nullptr, &std::free);
        pollfd connectionFd{xcb_get_file_descriptor(connection), POLLIN, 0};
        ::poll(&connectionFd, 1, int(left));
    }
}

// The top bit marks events another client sent with SendEvent, as a selection owner does with its
// notify: 0x9f becomes 0x1f, XCB_SELECTION_NOTIFY.
uint8_t eventType(const xcb_generic_event_t *event) { return event->response_type & 0x7f; }

// Reads targets of the clipboard into a window of its own, one at a time.
class SelectionReader {
public:
    explicit SelectionReader(int timeoutMs) : m_timeout(timeoutMs) {}

    // Has to succeed before read() is called. The window asks for property changes because
    // readIncrements() learns of each new piece through them.
    bool open()
    {
        xcb_window_t root = 0;
        m_connection = connectToDisplay(&root);
        if (!m_connection)
            return false;
        m_window = createWindow(m_connection.get(), root, XCB_EVENT_MASK_PROPERTY_CHANGE);
        const QList<xcb_atom_t> atoms =
            internAtoms(m_connection.get(), {"CLIPBOARD", "TARGETS", "INCR", "_PARLENDO_SELECTION"});
        m_clipboard = atoms[0];
        m_targets = atoms[1];
        m_incr = atoms[2];
        m_property = atoms[3];
        return true;
    }

    // Gives an empty snapshot when nobody owns the clipboard or the owner doesn't list its
    // targets. The conversions share one property on one window, so each has to finish before the
    // next starts.
    ClipboardSnapshot read()
    {
        xcb_connection_t *connection = m_connection.get();
        auto owner = fetch(xcb_get_selection_owner_reply, connection, xcb_get_selection_owner(connection, m_clipboard));
        ClipboardSnapshot snapshot;
        Target offered;
        if (!owner || owner->owner == XCB_NONE || convert(m_targets, &offered) != Outcome::data || offered.format != 32)
            return snapshot;
        QList<xcb_atom_t> targets;
        // The answer is an array of 32-bit atoms: 12 bytes hold three of them, and an incomplete
        // one at the end is ignored. A target listed twice is read once.
        for (qsizetype at = 0; at + 4 <= offered.bytes.size(); at += 4) {
            const xcb_atom_t target = *reinterpret_cast<const xcb_atom_t *>(offered.bytes.constData() + at);
            if (target != XCB_ATOM_NONE && !targets.contains(target))
                targets << target;
        }
        const QList<QString> names = atomNames(connection, targets);
        for (qsizetype i = 0; i < targets.size(); ++i) {
            if (names[i].isEmpty() || x11selection::isMetaTarget(names[i]))
                continue;
            Target target;
            const Outcome outcome = convert(targets[i], &target);
            if (outcome == Outcome::stalled)
                break;  // an owner that let one read run out would let the rest run out too
            // Byte data alone is kept, since X11SelectionOwner writes every format back as 8-bit
            // units. A refused or empty target is left out and the loop goes on.
            if (outcome == Outcome::data && target.format == 8 && !target.bytes.isEmpty())
                snapshot.formats.append({names[i], target.bytes});
        }
        return snapshot;
    }

private:
    // `refused` concerns a single target, and read() tries the next one; `stalled` ends the whole
    // read, keeping what was collected until then.
    enum class Outcome { data, refused, stalled };
    struct Target {
        QByteArray bytes;
        uint8_t format = 0;
    };

    // Asks the owner to write the target into our property, then waits for its notify. The wait
    // has a deadline of its own, so the timeout bounds each answer and not the read as a whole.
    Outcome convert(xcb_atom_t target, Target *result)
    {
        xcb_connection_t *connection = m_connection.get();
        xcb_convert_selection(connection, m_window, m_clipboard, target, m_property, XCB_CURRENT_TIME);
        xcb_flush(connection);
        const XcbEvent notified = awaitEvent(
            connection,
            [&](const xcb_generic_event_t *event) {
                const auto *notify = reinterpret_cast<const xcb_selection_notify_event_t *>(event);
                return eventType(event) == XCB_SELECTION_NOTIFY && notify->requestor == m_window
                       && notify->target == target;
            },
            deadline());
        if (!notified)
            return Outcome::stalled;
        if (reinterpret_cast<const xcb_selection_notify_event_t *>(notified.get())->property == XCB_NONE)
            return Outcome::refused;
        auto reply = takeProperty();
        if (!reply)
            return Outcome::refused;
        // The property then holds no data but announces pieces. Taking it has deleted it, which is
        // the owner's signal to write the first one.
        if (reply->type == m_incr)
            return readIncrements(result);
        result->format = reply->format;
        result->bytes = QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                                   xcb_get_property_value_length(reply.get()));
        return Outcome::data;
    }

    // The owner writes the target piece by piece, each once we deleted the one before; an empty
    // piece ends it.
    Outcome readIncrements(Target *result)
    {
        xcb_connection_t *connection = m_connection.get();
        // Each piece gets a fresh deadline: a long transfer may go on as long as no single gap
        // exceeds the timeout. The announcement's own new-value event came before the selection
        // notify and was dropped in convert(), so the first event accepted here belongs to the
        // first piece. Our deletions raise property events too, which the state test filters out.
        for (;;) {
            const XcbEvent written = awaitEvent(
                connection,
                [&](const xcb_generic_event_t *event) {
                    const auto *property = reinterpret_cast<const xcb_property_notify_event_t *>(event);
                    return eventType(event) == XCB_PROPERTY_NOTIFY && property->window == m_window
                           && property->atom == m_property && property->state == XCB_PROPERTY_NEW_VALUE;
                },
                deadline());
            auto piece = written ? takeProperty() : XcbPtr<xcb_get_property_reply_t>(nullptr, &std::free);
            if (!piece)
                return Outcome::stalled;
            const int length = xcb_get_property_value_length(piece.get());
            if (length == 0) {
                result->format = piece->format;
                return Outcome::data;
            }
            // Tested before appending, so the collected bytes never exceed the limit. Going over
            // it ends the whole read like a silent owner does.
            if (result->bytes.size() + length > kMaxTargetBytes)
                return Outcome::stalled;
            result->bytes.append(static_cast<const char *>(xcb_get_property_value(piece.get())), length);
        }
    }

    // Reads the property and deletes it in the same request; the server deletes it only if the
    // reply reaches its end. The length counts 4-byte units, so 64 MiB are asked for as 16777216.
    XcbPtr<xcb_get_property_reply_t> takeProperty()
    {
        xcb_connection_t *connection = m_connection.get();
        return fetch(xcb_get_property_reply, connection,
                     xcb_get_property(connection, 1, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                                      uint32_t(kMaxTargetBytes / 4)));
    }

    Clock::time_point deadline() const { return Clock::now() + std::chrono::milliseconds(m_timeout); }

    int m_timeout;
    ConnectionPtr m_connection;
    xcb_window_t m_window = 0;
    xcb_atom_t m_clipboard = 0;
    xcb_atom_t m_targets = 0;
    xcb_atom_t m_incr = 0;
    xcb_atom_t m_property = 0;
};

}  // namespace

namespace x11selection {

// Targets that are questions or commands to the owner rather than data. They must not be converted
// while copying: DELETE, for one, asks the owner to delete what is selected. The comparison is
// exact, including case.
bool isMetaTarget(const QString &target)
{
    static const QStringList kMetaTargets = {
        QStringLiteral("TARGETS"),         QStringLiteral("TIMESTAMP"),     QStringLiteral("MULTIPLE"),
        QStringLiteral("SAVE_TARGETS"),    QStringLiteral("DELETE"),        QStringLiteral("INSERT_SELECTION"),
        QStringLiteral("INSERT_PROPERTY"), QStringLiteral("_QT_SELECTION"), QStringLiteral("CLIPBOARD_MANAGER"),
    };
    return kMetaTargets.contains(target);
}

// Nothing when the display can't be reached; an empty snapshot when it can but there was nothing
// to read. Blocks the calling thread, and the connection closes on return.
std::optional<ClipboardSnapshot> readClipboard(int timeoutMs)
{
    SelectionReader reader(timeoutMs);
    if (!reader.open())
        return std::nullopt;
    return reader.read();
}

}  // namespace x11selection

// Filled in by own() and unchanged once published, so the serving thread reads it without the
// lock. `targets[i]` belongs to `snapshot.formats[i]`; the two lists have to grow together.
struct X11SelectionOwner::Content {
    ClipboardSnapshot snapshot;
    QList<xcb_atom_t> targets;  // one per format of the snapshot

    // Null means the target isn't offered, which differs from a target offered with empty bytes.
    // The pointer is valid only as long as this content lives.
    const QByteArray *bytesOf(xcb_atom_t target) const
    {
        const qsizetype index = targets.indexOf(target);
        return index < 0 ? nullptr : &snapshot.formats[index].second;
    }
};

// A target going out in pieces to one reader.
struct X11SelectionOwner::Transfer {
    // Window and property together identify a transfer; there is at most one for each pair.
    xcb_window_t requestor;
    xcb_atom_t property;
    xcb_atom_t target;
    std::shared_ptr<const Content> content;  // keeps the bytes while they go out
    // Points into `content`, so it stays valid after own() or release() has replaced the current
    // content.
    const QByteArray *bytes;
    // Equals the full size once the last data is out, which makes the next piece the empty one.
    qsizetype sent = 0;
    Clock::time_point lastPiece;
};

X11SelectionOwner::X11SelectionOwner(QObject *parent) : QObject(parent) {}

X11SelectionOwner::~X11SelectionOwner()
{
    // The thread may be sleeping in poll without a limit, so the flag is set first and the write
    // to the eventfd then wakes it to see it. Descriptor and connection are closed only after the
    // join, as the thread uses both.
    if (m_thread.joinable()) {
        m_stopping = true;
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
        m_thread.join();
    }
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    if (m_connection)
        xcb_disconnect(m_connection);
}

// Connects at the first own() and starts the serving thread; later calls only report whether that
// connection still works.
bool X11SelectionOwner::connect()
{
    if (m_connection)
        return !xcb_connection_has_error(m_connection);
    xcb_window_t root = 0;
    ConnectionPtr connection = connectToDisplay(&root);
    if (!connection)
        return false;
    // No event mask is needed: the server sends selection requests to the owner regardless.
    m_window = createWindow(connection.get(), root, XCB_EVENT_MASK_NO_EVENT);
    const QList<xcb_atom_t> atoms = internAtoms(connection.get(), {"CLIPBOARD", "TARGETS", "INCR"});
    m_clipboardAtom = atoms[0];
    m_targetsAtom = atoms[1];
    m_incrAtom = atoms[2];
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Everything serve() uses has to be in place before the thread starts. From here on the raw
    // pointer owns the connection, and the destructor closes it.
    m_connection = connection.release();
    m_thread = std::thread([this] { serve(); });
    return true;
}

bool X11SelectionOwner::own(const ClipboardSnapshot &content)
{
    if (!connect())
        return false;
    auto offered = std::make_shared<Content>();
    QList<QByteArray> names;
    for (const auto &[format, bytes] : content.formats)
        names << format.toLatin1();
    const QList<xcb_atom_t> atoms = internAtoms(m_connection, names);
    // Formats without an atom are skipped, and of two with the same name the first wins, as
    // bytesOf() would find only that one.
    for (qsizetype i = 0; i < atoms.size(); ++i) {
        if (atoms[i] == XCB_ATOM_NONE || offered->targets.contains(atoms[i]))
            continue;
        offered->targets << atoms[i];
        offered->snapshot.formats << content.formats[i];
    }
    {
        // Published before the claim, because a request may reach the serving thread right after
        // it and would otherwise be answered from the previous content. Transfers under way hold
        // their own reference to that one.
        const std::lock_guard lock(m_contentLock);
        m_content = std::move(offered);
    }
    // The claim itself has no reply, so the question in owns() confirms it. On false,
    // QtClipboard::restore() puts the content back through Qt instead.
    xcb_set_selection_owner(m_connection, m_window, m_clipboardAtom, XCB_CURRENT_TIME);
    return owns();
}

// Asks the server each time instead of tracking the loss of the selection, so a call costs a round
// trip. Without a connection or content it returns at once.
bool X11SelectionOwner::owns() const
{
    if (!m_connection || !currentContent())
        return false;
    auto owner =
        fetch(xcb_get_selection_owner_reply, m_connection, xcb_get_selection_owner(m_connection, m_clipboardAtom));
    // Waiting for the reply may have taken events off the socket the serving thread polls.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
    return owner && owner->owner == m_window;
}

// Still returns the content after another client took the selection, until release(); callers
// check owns() first.
ClipboardSnapshot X11SelectionOwner::content() const
{
    const std::shared_ptr<const Content> content = currentContent();
    return content ? content->snapshot : ClipboardSnapshot{};
}

void X11SelectionOwner::release()
{
    // Asked before the content is dropped, since owns() is false without content. The selection is
    // given up only if it is ours: when QtClipboard::setText() calls this after its own write took
    // over, only the content goes.
    const bool owned = owns();
    {
        const std::lock_guard lock(m_contentLock);
        m_content.reset();
    }
    if (!owned)
        return;
    xcb_set_selection_owner(m_connection, XCB_NONE, m_clipboardAtom, XCB_CURRENT_TIME);
    xcb_flush(m_connection);
}

// The lock covers just the copying of the pointer; the caller's reference keeps the content alive
// when it is replaced meanwhile.
std::shared_ptr<const X11SelectionOwner::Content> X11SelectionOwner::currentContent() const
{
    const std::lock_guard lock(m_contentLock);
    return m_content;
}

void X11SelectionOwner::serve()
{
    pollfd fds[2] = {{xcb_get_file_descriptor(m_connection), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    while (!m_stopping) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            handleEvent(event);
            std::free(event);
        }
        // The thread ends here when the display goes away; the destructor can still join it.
        if (xcb_connection_has_error(m_connection))
            return;
        // Requests must leave before the thread sleeps. With no transfer open the poll waits
        // without limit; otherwise it wakes after 5000 ms at the latest, so that a reader gone
        // silent is noticed.
        xcb_flush(m_connection);
        ::poll(fds, 2, m_transfers.empty() ? -1 : kTransferTimeoutMs);
        // Resets the eventfd's counter, without which the next poll would return immediately. The
        // descriptor is non-blocking, so the read also returns when it was the socket that woke
        // us.
        uint64_t wakes = 0;
        [[maybe_unused]] const ssize_t read = ::read(m_wakeFd, &wakes, sizeof wakes);
        dropStaleTransfers();
    }
}

void X11SelectionOwner::handleEvent(const void *event)
{
    const auto *generic = static_cast<const xcb_generic_event_t *>(event);
    if (eventType(generic) == XCB_SELECTION_REQUEST) {
        answerRequest(event);
    } else if (eventType(generic) == XCB_PROPERTY_NOTIFY) {
        const auto *property = static_cast<const xcb_property_notify_event_t *>(event);
        // Only a deletion by the reader asks for the next piece. Our own writes to that property
        // raise events as well, with the state for a new value.
        if (property->state == XCB_PROPERTY_DELETE)
            continueTransfer(property->window, property->atom);
    }
}

void X11SelectionOwner::answerRequest(const void *event)
{
    const auto *request = static_cast<const xcb_selection_request_event_t *>(event);
    // Clients from before ICCCM name no property: the target then serves as one.
    const xcb_atom_t property = request->property == XCB_NONE ? request->target : request->property;
    // One reference serves the whole request, so a concurrent own() can't mix two contents in one
    // answer.
    const std::shared_ptr<const Content> content = currentContent();
    const QByteArray *bytes = content ? content->bytesOf(request->target) : nullptr;
    bool answered = false;
    if (content && request->selection == m_clipboardAtom && request->target == m_targetsAtom) {
        QList<xcb_atom_t> targets = content->targets;
        // The list names TARGETS itself too: content with two formats is answered with three
        // atoms.
        targets.prepend(m_targetsAtom);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request->requestor, property, XCB_ATOM_ATOM, 32,
                            uint32_t(targets.size()), targets.constData());
        answered = true;
    } else if (bytes && request->selection == m_clipboardAtom) {
        if (bytes->size() > kIncrementBytes) {
            // Deletions on the reader's window are reported to us only if we ask for them, and
            // this has to happen before the reader learns of the transfer, or its first deletion
            // could be missed.
            const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(m_connection, request->requestor, XCB_CW_EVENT_MASK, &events);
            const auto size = uint32_t(bytes->size());
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request->requestor, property, m_incrAtom, 32, 1,
                                &size);
            // A new request for the same window and property replaces an unfinished transfer;
            // otherwise continueTransfer() would find the old one first and send its bytes.
            std::erase_if(m_transfers, [&](const auto &transfer) {
                return transfer->requestor == request->requestor && transfer->property == property;
            });
            // No data goes out yet: the first piece follows when the reader deletes the
            // announcement.
            m_transfers.push_back(std::make_unique<Transfer>(
                Transfer{request->requestor, property, request->target, content, bytes, 0, Clock::now()}));
        } else {
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request->requestor, property, request->target, 8,
                                uint32_t(bytes->size()), bytes->constData());
        }
        answered = true;
        // Queued so that the signal is emitted on this object's thread, not the serving one. It
        // comes once per data request, for a large target already at its start; a TARGETS question
        // raises none.
        QMetaObject::invokeMethod(
            this, [this] { emit served(); }, Qt::QueuedConnection);
    }
    // Sent after the property is written, since the reader fetches it on this notify. A property
    // of XCB_NONE tells it that the target was refused.
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request->time;
    notify.requestor = request->requestor;
    notify.selection = request->selection;
    notify.target = request->target;
    notify.property = answered ? property : xcb_atom_t(XCB_NONE);
    xcb_send_event(m_connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&notify));
    xcb_flush(m_connection);
}

// The reader deleted the piece before: the next one, or the empty piece that ends the target.
void X11SelectionOwner::continueTransfer(quint32 window, quint32 property)
{
    const auto found = std::find_if(m_transfers.begin(), m_transfers.end(), [&](const auto &transfer) {
        return transfer->requestor == window && transfer->property == property;
    });
    if (found == m_transfers.end())
        return;
    Transfer &transfer = **found;
    // With pieces of N bytes, a target of 2N + 10 goes out as N, N, 10 and finally 0.
    const qsizetype length = std::min(kIncrementBytes, transfer.bytes->size() - transfer.sent);
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, property, transfer.target, 8, uint32_t(length),
                        transfer.bytes->constData() + transfer.sent);
    transfer.sent += length;
    transfer.lastPiece = Clock::now();
    // Removed only after the empty piece was written, because that piece is how the reader
    // recognizes the end.
    if (length == 0)
        m_transfers.erase(found);
    xcb_flush(m_connection);
}

// Forgets readers that haven't asked for another piece within the timeout, which also releases the
// content they held. continueTransfer() renews the time with each piece, so a slow but active
// reader stays.
void X11SelectionOwner::dropStaleTransfers()
{
    const Clock::time_point limit = Clock::now() - std::chrono::milliseconds(kTransferTimeoutMs);
    std::erase_if(m_transfers, [&](const auto &transfer) { return transfer->lastPiece < limit; });
}

}  // namespace parlendo
