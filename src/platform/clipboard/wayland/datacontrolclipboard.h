#pragma once

#include "core/result.h"
#include "platform/clipboard/clipboard.h"
#include "platform/wayland/waylandconnection.h"

#include <QStringList>

#include <deque>
#include <memory>
#include <optional>

struct wl_callback;
struct wl_seat;
struct zwlr_data_control_device_v1;
struct zwlr_data_control_manager_v1;
struct zwlr_data_control_offer_v1;
struct zwlr_data_control_source_v1;

namespace parlendo {

// The clipboard through the data-control protocol of wlroots compositors and KWin, on a Wayland
// connection of its own: it reads, takes and serves the Wayland clipboard without a focused window,
// where the compositor bridges the X11 clipboard only while an X11 window has the focus.
//
// Another client's content is read through a pipe per format, on the GUI thread, each read
// bounded by kReadTimeoutMs and kMaxFormatBytes: an owner that stalls costs one read's time, and
// the formats after it are given up. Our own content is answered from memory, never through the
// compositor, so our reads are quick and never count as served.
//
// Until open() succeeded the clipboard is empty, writes go nowhere and unavailableReason() says
// why. Each use tries to connect again (also after the connection was lost), unless the compositor
// answered without the protocol or a seat. GUI thread only.
class DataControlClipboard final : public Clipboard {
    Q_OBJECT
public:
    static constexpr int kReadTimeoutMs = 1000;
    static constexpr qsizetype kMaxFormatBytes = 64 * 1024 * 1024;

    // `socket`: the compositor's socket as WaylandConnection::open takes it; empty for the session's.
    explicit DataControlClipboard(QString socket = {}, QObject *parent = nullptr);
    ~DataControlClipboard() override;

    // Connects and starts following the selection. Fails with the errors of WaylandConnection::open,
    // clipboard.no-data-control (the compositor offers no data-control manager) or clipboard.no-seat.
    Result<void> open();
    bool isOpen() const { return m_device != nullptr; }
    // Why the clipboard is not open: the last failure of open(), or the lost connection's error.
    std::optional<Error> unavailableReason() const { return m_unavailable; }

    std::optional<QString> text() const override;
    void setText(const QString &text) override;
    ClipboardSnapshot snapshot() const override;
    void restore(const ClipboardSnapshot &snapshot) override;
    bool ownsContent() const override { return m_source != nullptr; }
    quint64 changeCount() const override { return m_changeCount; }

private:
    struct Offer;
    struct Served;
    struct Echo {
        wl_callback *sync;    // answered once the compositor has handled our change
        QStringList formats;  // sorted; empty for a cleared clipboard
    };
    friend struct DataControlListeners;

    bool ensureOpen() const;
    enum class Teardown { now, later };
    void close(Teardown teardown = Teardown::later);
    void onConnectionLost();

    void onDataOffer(zwlr_data_control_offer_v1 *offer);
    void onSelection(zwlr_data_control_offer_v1 *offer);
    void onFinished();
    void onSend(zwlr_data_control_source_v1 *source, const QString &format, int fd);
    void onCancelled(zwlr_data_control_source_v1 *source);
    void onEchoDeadline(wl_callback *sync);

    QStringList offeredFormats() const;
    std::optional<QByteArray> ownFormat(const QString &format) const;
    void keepServing(std::unique_ptr<Served> served);
    void dropSource();
    void put(const ClipboardSnapshot &content);
    void expectEcho(QStringList formats);
    bool takeEcho(const QStringList &formats);
    void noteChange();

    // Another client's format, or nothing when it did not arrive whole in time.
    enum class ReadOutcome { data, empty, stalled };
    ReadOutcome readFormat(const QString &format, QByteArray *data) const;

    QString m_socket;
    std::unique_ptr<WaylandConnection> m_connection;
    wl_seat *m_seat = nullptr;
    zwlr_data_control_manager_v1 *m_manager = nullptr;
    zwlr_data_control_device_v1 *m_device = nullptr;
    std::unique_ptr<Offer> m_incoming;   // introduced, its selection event not yet come
    std::unique_ptr<Offer> m_selection;  // another client's current selection
    zwlr_data_control_source_v1 *m_source = nullptr;
    ClipboardSnapshot m_content;  // what our source offers
    std::deque<Echo> m_echoes;    // our own selection changes the compositor has yet to report back
    std::vector<std::unique_ptr<Served>> m_serving;
    quint64 m_changeCount = 0;
    mutable std::optional<Error> m_unavailable;
};

}  // namespace parlendo
