#include "platform/clipboard/linux/qtclipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QStringList>

namespace parlendo {

namespace {

// Qt's own stand-in for image data; the real image formats sit beside it in the list.
const QString kQtImageFormat = QStringLiteral("application/x-qt-image");

// Targets the X11 selection protocol answers about a selection rather than formats of its
// content; copied as data, the restored clipboard would offer them a second time.
bool isSelectionMetaTarget(const QString &format)
{
    static const QStringList kMetaTargets = {
        QStringLiteral("TARGETS"),         QStringLiteral("TIMESTAMP"),     QStringLiteral("MULTIPLE"),
        QStringLiteral("SAVE_TARGETS"),    QStringLiteral("DELETE"),        QStringLiteral("INSERT_SELECTION"),
        QStringLiteral("INSERT_PROPERTY"), QStringLiteral("_QT_SELECTION"), QStringLiteral("CLIPBOARD_MANAGER"),
    };
    return format == kQtImageFormat || kMetaTargets.contains(format);
}

QClipboard *clipboard() { return QGuiApplication::clipboard(); }

}  // namespace

// Our content, telling us when it is read: on X11 that is the moment a paste fetches it.
class QtClipboard::ServedMimeData final : public QMimeData {
public:
    explicit ServedMimeData(QPointer<QtClipboard> owner) : m_owner(std::move(owner)) {}

    // What another client's TARGETS question gets (our own reads ask too, and are told apart).
    QStringList formats() const override
    {
        if (m_owner)
            m_owner->noteAsked();
        return QMimeData::formats();
    }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        if (m_owner) {
            m_owner->noteAsked();
            m_owner->noteServed();
        }
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    QPointer<QtClipboard> m_owner;
};

QtClipboard::QtClipboard(QObject *parent) : Clipboard(parent)
{
    m_watchersGrace.setSingleShot(true);
    m_watchersGrace.setInterval(kWatchersGraceMs);
    connect(&m_watchersGrace, &QTimer::timeout, this, &QtClipboard::noteAsked);
    connect(clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode != QClipboard::Clipboard)
            return;
        ++m_changeCount;
        emit changed();
    });
}

std::optional<QString> QtClipboard::text() const
{
    const QScopedValueRollback reading(m_readingOwn, true);
    const QMimeData *data = clipboard()->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}

void QtClipboard::setText(const QString &text)
{
    auto *data = new ServedMimeData(this);
    data->setText(text);
    // Set first: the write's own change signal may already ask.
    m_awaitingWatchers = true;
    m_watchersGrace.start();
    put(data);
}

ClipboardSnapshot QtClipboard::snapshot() const
{
    const QScopedValueRollback reading(m_readingOwn, true);
    ClipboardSnapshot snapshot;
    const QMimeData *data = clipboard()->mimeData(QClipboard::Clipboard);
    if (!data)
        return snapshot;
    for (const QString &format : data->formats()) {
        if (isSelectionMetaTarget(format))
            continue;
        const QByteArray bytes = data->data(format);
        if (!bytes.isEmpty())  // a format its owner failed to deliver
            snapshot.formats.append({format, bytes});
    }
    return snapshot;
}

void QtClipboard::restore(const ClipboardSnapshot &snapshot)
{
    m_awaitingWatchers = false;
    m_watchersGrace.stop();
    if (snapshot.isEmpty()) {
        m_written.clear();
        clipboard()->clear(QClipboard::Clipboard);
        return;
    }
    auto *data = new ServedMimeData(this);
    for (const auto &[format, bytes] : snapshot.formats)
        data->setData(format, bytes);
    put(data);
}

bool QtClipboard::ownsContent() const
{
    return m_written && clipboard()->ownsClipboard() && clipboard()->mimeData(QClipboard::Clipboard) == m_written;
}

void QtClipboard::noteServed()
{
    if (!m_readingOwn)
        emit contentServed();
}

void QtClipboard::noteAsked()
{
    if (m_readingOwn || !m_awaitingWatchers)
        return;
    m_awaitingWatchers = false;
    m_watchersGrace.stop();
    emit pasteable();
}

void QtClipboard::put(ServedMimeData *data)
{
    // Noted first: receivers of the change signal may already ask whether it is ours.
    // QClipboard takes the data and deletes it once something else replaces it.
    m_written = data;
    clipboard()->setMimeData(data, QClipboard::Clipboard);
}

}  // namespace parlendo
