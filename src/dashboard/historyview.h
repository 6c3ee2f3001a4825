#pragma once

#include "dashboard/historyfiltermodel.h"

#include <QObject>
#include <QString>

namespace parlendo {

class ASRSettings;
class HistoryListModel;
class HistoryStore;
class SaveFileChooser;
class Scheduler;

// The history page's state and actions, for HistoryPage.qml: the searched and grouped list, the
// empty-state hint, copying and deleting one entry, clear-all behind a confirmation, and the
// export. Texts that depend on the interface locale take the locale's raw value, so that QML
// bindings passing Localizer.locale follow a change of language. References must outlive the
// object. GUI thread only.
class HistoryView : public QObject {
    Q_OBJECT
    Q_PROPERTY(HistoryFilterModel *entries READ entries CONSTANT)
    Q_PROPERTY(bool hasEntries READ hasEntries NOTIFY hasEntriesChanged)
    Q_PROPERTY(bool clearConfirmationShown READ clearConfirmationShown NOTIFY clearConfirmationChanged)
    Q_PROPERTY(int clearConfirmationCount READ clearConfirmationCount NOTIFY clearConfirmationChanged)
    Q_PROPERTY(QString exportError READ exportError NOTIFY exportErrorChanged)
public:
    static inline const QString kExportFileName = QStringLiteral("Parlendo_History.txt");

    HistoryView(HistoryStore &store, HistoryListModel &list, const ASRSettings &settings, SaveFileChooser &chooser,
                const Scheduler &clock, QObject *parent = nullptr);

    HistoryFilterModel *entries() { return &m_filter; }
    // The store holds entries: the header's export and clear-all items show only then.
    bool hasEntries() const;
    bool clearConfirmationShown() const { return m_clearConfirmationShown; }
    int clearConfirmationCount() const { return m_clearConfirmationCount; }
    QString exportError() const { return m_exportError; }

    // The empty state's hint, naming the configured dictation key.
    Q_INVOKABLE QString emptyHint(const QString &locale) const;
    Q_INVOKABLE QString characterCountText(int count, const QString &locale) const;

    Q_INVOKABLE void copyEntry(const QString &id);
    Q_INVOKABLE void deleteEntry(const QString &id);

    // Clear-all asks first: the number of entries, a destructive clear, cancel. Confirming
    // deletes every entry of the store, those the search hides as well.
    Q_INVOKABLE void requestClearAll();
    Q_INVOKABLE QString clearConfirmationMessage(const QString &locale) const;
    Q_INVOKABLE void confirmClearAll();
    Q_INVOKABLE void cancelClearAll();

    // Takes the snapshot now, then asks where to save; a failed write sets exportError (the
    // alert's text) and leaves an existing file as it was.
    Q_INVOKABLE void exportHistory(const QString &locale);
    Q_INVOKABLE void dismissExportError();

signals:
    void hasEntriesChanged();
    void clearConfirmationChanged();
    void exportErrorChanged();

private:
    void setClearConfirmation(bool shown, int count);
    void setExportError(const QString &text);

    HistoryStore &m_store;
    HistoryListModel &m_list;
    const ASRSettings &m_settings;
    SaveFileChooser &m_chooser;
    HistoryFilterModel m_filter;
    bool m_hadEntries = false;
    bool m_clearConfirmationShown = false;
    int m_clearConfirmationCount = 0;
    QString m_exportError;
};

}  // namespace parlendo
