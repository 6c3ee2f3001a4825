#pragma once

#include "core/result.h"
#include "historyentry.h"
#include "interfacelanguage.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace parlendo {

// What the user is told once after the history store was opened with trouble.
struct HistoryNotice {
    enum class Kind {
        movedAside,   // the file was damaged: kept aside under another name, a new history started
        unavailable,  // the file could not be used (locked, permission, disk full…): no history this run
    };
    Kind kind;
    Error error;             // code and detail for the log; `message` is left to noticeText()
    QString movedAsidePath;  // where the damaged file went (movedAside only)
};

// The text shown to the user for a notice, in the interface locale.
QString noticeText(const HistoryNotice &notice, AppSupportedLocale locale);

// The persistent history: one SQLite table in the data folder (AppPaths::dataDir()), schema
// version 1.0.0, configuration "default". Opening never fails the program:
//  - a file SQLite calls corrupt or not a database is renamed aside with a timestamp and a new,
//    empty store takes its place;
//  - any other failure leaves the store unavailable for this run: every operation then returns
//    an error and nothing is written.
// Either case is logged and offered once through takeNotice(). GUI thread only.
class HistoryStore : public QObject {
    Q_OBJECT
public:
    static constexpr char kSchemaVersion[] = "1.0.0";
    static constexpr char kConfigurationName[] = "default";
    static constexpr char kFileName[] = "history.sqlite";

    // Opens (or creates) the store at AppPaths::dataDir()/history.sqlite.
    explicit HistoryStore(QObject *parent = nullptr);
    // Opens (or creates) the store at the given file; the folder is created when missing.
    explicit HistoryStore(const QString &filePath, QObject *parent = nullptr);
    ~HistoryStore() override;

    bool isAvailable() const { return !m_connectionName.isEmpty(); }
    QString filePath() const { return m_filePath; }

    // The notice of the opening, once; nothing afterwards or when opening went well.
    std::optional<HistoryNotice> takeNotice();

    Result<void> insert(const HistoryEntry &entry);
    // Every entry or none: one transaction, rolled back on the first failure. An empty list
    // writes nothing and succeeds.
    Result<void> insertAll(const QList<HistoryEntry> &entries);
    // Every entry, newest first by timestamp.
    Result<QList<HistoryEntry>> entries() const;
    Result<int> count() const;
    Result<void> remove(const QUuid &id);
    Result<void> removeAll();
    // Ends the connection before the process leaves without destructors; the store is unavailable
    // from then on.
    void close() { closeConnection(); }

signals:
    // After any change of the stored entries, following the signal that says what changed.
    void changed();
    // What changed, so that a view can follow without reading the store again: the entries just
    // written (insert, insertAll), the id just deleted, every entry deleted.
    void inserted(const QList<parlendo::HistoryEntry> &entries);
    void removed(const QUuid &id);
    void cleared();

private:
    void open();
    Result<void> openConnection();
    Result<void> prepareSchema();
    void closeConnection();
    Result<QString> moveAside();
    void becomeUnavailable(const Error &error);
    Error unavailableError() const;
    Result<void> insertRow(const HistoryEntry &entry);

    QString m_filePath;
    QString m_connectionName;  // empty while unavailable
    std::optional<HistoryNotice> m_notice;
};

}  // namespace parlendo
