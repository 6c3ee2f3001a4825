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

// Targets Qt lists that are no format of the content.
bool isQtOnlyFormat(const QString &format) { return format == kQtImageFormat || x11selection::isMetaTarget(format); }

QClipboard *clipboard() { return QGuiApplication::clipboard(); }

// The text of content we put back, read as Qt would read it from another client.
std::optional<QString> textOf(const ClipboardSnapshot &content)
{
    for (const auto &[target, bytes] : content.formats) {
        if (target == QLatin1String("UTF8_STRING") || target == QLatin1String("text/plain;charset=utf-8"))
            return QString::fromUtf8(bytes);
    }
    for (const auto &[target, bytes] : content.formats) {
        if (target == QLatin1String("STRING") || target == QLatin1String("TEXT"))
            return QString::fromLatin1(bytes);
    }
    return std::nullopt;
}

// Every format of the clipboard as Qt reads it (decoded and encoded again as UTF-8 for text).
ClipboardSnapshot snapshotThroughQt()
{
    ClipboardSnapshot snapshot;
    const QMimeData *data = clipboard()->mimeData(QClipboard::Clipboard);
    if (!data)
        return snapshot;
    for (const QString &format : data->formats()) {
        if (isQtOnlyFormat(format))
            continue;
        const QByteArray bytes = data->data(format);
        if (!bytes.isEmpty())  // a format its owner failed to deliver
            snapshot.formats.append({format, bytes});
    }
    return snapshot;
}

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
    connect(&m_restored, &X11SelectionOwner::served, this, [this] {
        // Word from the serving thread may come after our next text took the clipboard over.
        if (!m_written)
            noteServed();
    });
    connect(clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode != QClipboard::Clipboard)
            return;
        ++m_changeCount;
        emit changed();
    });
}

std::optional<QString> QtClipboard::text() const
{
    if (m_restored.owns())
        return textOf(m_restored.content());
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
    m_restored.release();
}

ClipboardSnapshot QtClipboard::snapshot() const
{
    const QScopedValueRollback reading(m_readingOwn, true);
    if (!isX11())
        return snapshotThroughQt();
    if (m_restored.owns())
        return m_restored.content();
    // Read outside Qt, the request would wait for an answer only this thread can give.
    if (clipboard()->ownsClipboard())
        return ownTargets();
    return x11selection::readClipboard(kReadTimeoutMs).value_or(ClipboardSnapshot{});
}

void QtClipboard::restore(const ClipboardSnapshot &snapshot)
{
    m_awaitingWatchers = false;
    m_watchersGrace.stop();
    if (snapshot.isEmpty()) {
        m_written.clear();
        m_restored.release();
        clipboard()->clear(QClipboard::Clipboard);
        return;
    }
    if (isX11() && m_restored.own(snapshot)) {
        m_written.clear();
        return;
    }
    auto *data = new ServedMimeData(this);
    for (const auto &[format, bytes] : snapshot.formats)
        data->setData(format, bytes);
    put(data);
}

bool QtClipboard::ownsContent() const
{
    if (m_written && clipboard()->ownsClipboard() && clipboard()->mimeData(QClipboard::Clipboard) == m_written)
        return true;
    return m_restored.owns();
}

bool QtClipboard::isX11() const { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// What Qt serves other clients of content it holds for us, one entry per target: the text under
// each plain-text target, other formats under their own names.
ClipboardSnapshot QtClipboard::ownTargets() const
{
    ClipboardSnapshot targets;
    for (const auto &[format, bytes] : snapshotThroughQt().formats) {
        if (format != QLatin1String("text/plain")) {
            targets.formats.append({format, bytes});
            continue;
        }
        const QByteArray latin1 = QString::fromUtf8(bytes).toLatin1();
        targets.formats.append({QStringLiteral("UTF8_STRING"), bytes});
        targets.formats.append({QStringLiteral("text/plain"), bytes});
        targets.formats.append({QStringLiteral("STRING"), latin1});
        targets.formats.append({QStringLiteral("TEXT"), latin1});
    }
    return targets;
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
