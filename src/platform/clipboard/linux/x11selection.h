#pragma once

#include "platform/clipboard/clipboard.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

struct xcb_connection_t;

namespace parlendo {

// The X11 CLIPBOARD selection target by target, each as its owner gives it: no text is decoded
// or re-encoded, whatever charset its target names (Qt's clipboard serves all plain-text targets
// from one text and turns UTF-16 HTML into UTF-8).
namespace x11selection {

// Targets the selection protocol answers about a selection rather than formats of its content.
bool isMetaTarget(const QString &target);

// Every content target the clipboard's current owner offers, on an X connection of its own (the
// DISPLAY's). Each read is bounded by `timeoutMs`: an owner that stalls costs one read's time, and
// the targets after it are given up. Targets the owner refuses, answers empty or with other than
// bytes (pixmaps, atom lists) are left out. Empty without an owner; nullopt when no X server
// answers. Blocks the calling thread; never call it while the owner is this thread.
std::optional<ClipboardSnapshot> readClipboard(int timeoutMs);

}  // namespace x11selection

// Owns the X11 CLIPBOARD selection with the targets of a snapshot, each served byte for byte (a
// target's reply type is the target itself) from a thread of its own, so a read on the GUI
// thread (Qt's own, a dialog's) is answered too. Large targets go out in increments. Created and
// used on one thread (the GUI thread); the serving thread is internal.
class X11SelectionOwner final : public QObject {
    Q_OBJECT
public:
    // Targets larger than this go out in pieces of this size.
    static constexpr qsizetype kIncrementBytes = 64 * 1024;

    explicit X11SelectionOwner(QObject *parent = nullptr);
    ~X11SelectionOwner() override;

    // Takes the clipboard with `content`'s targets; false when no X server answers or another
    // client could not be displaced.
    bool own(const ClipboardSnapshot &content);
    // Whether the clipboard is still ours (a round trip to the X server).
    bool owns() const;
    // What own() last offered; empty once release() dropped it.
    ClipboardSnapshot content() const;
    // Gives the clipboard up if it is ours, and forgets the content.
    void release();

signals:
    // Another client fetched one of our targets (its TARGETS question does not count).
    void served();

private:
    struct Content;
    struct Transfer;

    bool connect();
    void serve();
    void handleEvent(const void *event);
    void answerRequest(const void *request);
    void continueTransfer(quint32 window, quint32 property);
    void dropStaleTransfers();
    std::shared_ptr<const Content> currentContent() const;

    xcb_connection_t *m_connection = nullptr;
    quint32 m_window = 0;
    quint32 m_clipboardAtom = 0;
    quint32 m_targetsAtom = 0;
    quint32 m_incrAtom = 0;
    int m_wakeFd = -1;
    std::atomic<bool> m_stopping = false;
    mutable std::mutex m_contentLock;
    std::shared_ptr<const Content> m_content;
    std::vector<std::unique_ptr<Transfer>> m_transfers;  // serving thread only
    std::thread m_thread;
};

}  // namespace parlendo
