/*
 * Backs the history page. Copying and deleting one entry go to the list model, while clearing and
 * export work on the store itself. Clear-all takes two calls: a request that records a count and
 * shows the question, then a confirmation that acts only while the question is shown. Export reads
 * the entries first and writes the file later, from the chooser's callback.
 */
#include "historyview.h"

#include "core/log.h"
#include "dashboard/historyexport.h"
#include "dashboard/historylistmodel.h"
#include "dashboard/savefilechooser.h"
#include "settings/asrsettings.h"
#include "settings/historystore.h"
#include "settings/localization.h"

#include <QPointer>

namespace parlendo {

namespace {

// A raw value that names no supported locale falls back to English, so the text methods need no
// error path.
AppSupportedLocale localeOf(const QString &rawValue)
{
    return appSupportedLocaleFromRawValue(rawValue).value_or(AppSupportedLocale::en);
}

void log(const QString &line) { printLine(QStringLiteral("[ParlendoAi][History] ") + line); }

}  // namespace

HistoryView::HistoryView(HistoryStore &store, HistoryListModel &list, const ASRSettings &settings,
                         SaveFileChooser &chooser, const Scheduler &clock, QObject *parent)
    : QObject(parent),
      m_store(store),
      m_list(list),
      m_settings(settings),
      m_chooser(chooser),
      m_filter(list, clock)
{
    // Without this start value, a list that begins with 3 entries and drops to 0 would compare
    // false with false and emit nothing.
    m_hadEntries = hasEntries();
    // Told only when it flips: a dictation with the page open re-evaluates no header binding.
    connect(&m_list, &HistoryListModel::countChanged, this, [this] {
        if (hasEntries() == m_hadEntries)
            return;
        m_hadEntries = hasEntries();
        emit hasEntriesChanged();
    });
}

bool HistoryView::hasEntries() const { return m_list.count() > 0; }

QString HistoryView::emptyHint(const QString &locale) const
{
    const AppSupportedLocale supported = localeOf(locale);
    return historyEmptyHint(localizedLabel(m_settings.hotkeyType(), supported), supported);
}

QString HistoryView::characterCountText(int count, const QString &locale) const
{
    return localizedCount(count, CountUnit::characters, localeOf(locale));
}

void HistoryView::copyEntry(const QString &id) { m_list.copyEntry(id); }

void HistoryView::deleteEntry(const QString &id) { m_list.deleteEntry(id); }

void HistoryView::requestClearAll()
{
    // Confirming empties the store, so its own count is shown; the list's count stands in when the
    // store cannot be read.
    const Result<int> count = m_store.count();
    setClearConfirmation(true, count.valueOr(m_list.count()));
}

QString HistoryView::clearConfirmationMessage(const QString &locale) const
{
    const AppSupportedLocale supported = localeOf(locale);
    // The number was fixed by requestClearAll, so entries added while the question is open do not
    // change it.
    return localizedText(QStringLiteral("history.clear_confirm_message"), supported)
        .arg(localizedCount(m_clearConfirmationCount, CountUnit::entries, supported));
}

void HistoryView::confirmClearAll()
{
    // A second confirmation, or one that comes after a cancel, deletes nothing.
    if (!m_clearConfirmationShown)
        return;
    // The question closes before the store is touched, so a failed clear leaves it closed and
    // shows only in the log.
    setClearConfirmation(false, 0);
    if (const Result<void> cleared = m_store.removeAll(); !cleared)
        log(QStringLiteral("clear all failed: ") + cleared.error().logText());
}

void HistoryView::cancelClearAll() { setClearConfirmation(false, 0); }

void HistoryView::setClearConfirmation(bool shown, int count)
{
    // Both values are compared: a repeated request with a new count still updates the message,
    // while a repeated cancel stays silent.
    if (shown == m_clearConfirmationShown && count == m_clearConfirmationCount)
        return;
    m_clearConfirmationShown = shown;
    m_clearConfirmationCount = count;
    emit clearConfirmationChanged();
}

void HistoryView::exportHistory(const QString &locale)
{
    const AppSupportedLocale supported = localeOf(locale);
    const Result<QList<HistoryEntry>> entries = m_store.entries();
    if (!entries) {
        log(QStringLiteral("export failed: ") + entries.error().logText());
        setExportError(
            localizedText(QStringLiteral("history.export_failed_message"), supported).arg(entries.error().detail));
        return;
    }
    const HistoryExportSnapshot snapshot = historyExportSnapshot(entries.value());
    const SaveFileRequest request{localizedText(QStringLiteral("history.export"), supported), kExportFileName,
                                  QStringLiteral("*.txt"), QStringLiteral("txt")};
    // The snapshot and locale are copied into the callback, so the write needs nothing from this
    // object; the QPointer turns null once the view is destroyed.
    m_chooser.chooseSaveFile(request, [self = QPointer(this), snapshot, supported](std::optional<QString> path) {
        if (!path)
            return;
        // Written even when the page went away meanwhile; only the alert needs the page.
        if (const Result<void> written = writeHistoryExport(*path, snapshot, supported); !written) {
            log(QStringLiteral("export failed: ") + written.error().logText());
            if (self)
                self->setExportError(written.error().message);
        }
    });
}

void HistoryView::dismissExportError() { setExportError({}); }

void HistoryView::setExportError(const QString &text)
{
    // The same failure twice in a row emits nothing the second time, unless the first was
    // dismissed in between.
    if (text == m_exportError)
        return;
    m_exportError = text;
    emit exportErrorChanged();
}

}  // namespace parlendo
