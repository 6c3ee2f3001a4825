/*
 * Keeps the history entries in a SQLite table reached through a named Qt connection, and carries
 * on without history when the file can't be used. The constructor runs open(), which connects and
 * prepares the schema; a damaged file is renamed and the opening tried once more, while any other
 * failure closes the connection. The connection name is the shared state: reads and writes first
 * check that it is set, then look the connection up by it. Writes emit their own signal and then
 * changed(), once the database has accepted them.
 */
#include "historystore.h"

#include "core/log.h"
#include "core/paths.h"
#include "localization.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace parlendo {

namespace {

// The schema version 1.0.0 as SQLite's user_version: major * 10000 + minor * 100 + patch.
constexpr int kUserVersion = 10000;

// SQLite's primary codes SQLITE_CORRUPT and SQLITE_NOTADB, the two that lead to the file being
// moved aside.
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;

// Qt registers connections by name for the whole process, and adding a name again replaces the
// earlier connection. The counter gives each store, and each retry, a name of its own, starting
// with "parlendo-history-default-1".
QString nextConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("parlendo-history-%1-%2").arg(QLatin1String(HistoryStore::kConfigurationName)).arg(++counter);
}

// The code is what open() branches on; SQLite's own text and number go into the detail. Both are
// filled in by a single arg() call, so a %2 inside the driver's message isn't taken for a
// placeholder.
Error sqlError(const QString &code, const QSqlError &error)
{
    return Error::make(code, QStringLiteral("%1 (sqlite %2)").arg(error.text(), error.nativeErrorCode()));
}

// SQLite may report extended codes; the low byte is the primary one.
bool isDamagedFileError(const QSqlError &error)
{
    bool ok = false;
    // An extended code such as 267 is 256 + 11, so the mask leaves 11, corrupt. Text that is no
    // number clears `ok` and counts as not damaged.
    const int primary = error.nativeErrorCode().toInt(&ok) & 0xff;
    return ok && (primary == kSqliteCorrupt || primary == kSqliteNotADatabase);
}

void log(const QString &line) { printLine(QStringLiteral("[ParlendoAi][History] ") + line); }

// A failure while preparing the schema, remembering whether the file itself is damaged.
struct SchemaFailure {
    Error error;
    bool damaged = false;
};

}  // namespace

QString noticeText(const HistoryNotice &notice, AppSupportedLocale locale)
{
    switch (notice.kind) {
    case HistoryNotice::Kind::movedAside:
        return localizedText(QStringLiteral("history.notice.moved_aside"), locale);
    case HistoryNotice::Kind::unavailable:
        return localizedText(QStringLiteral("history.notice.unavailable"), locale);
    }
    return {};
}

HistoryStore::HistoryStore(QObject *parent)
    : HistoryStore(AppPaths::dataDir() + QLatin1Char('/') + QLatin1String(kFileName), parent)
{}

// A constructor can't return a Result, so the outcome is read from isAvailable() and takeNotice().
HistoryStore::HistoryStore(const QString &filePath, QObject *parent) : QObject(parent), m_filePath(filePath) { open(); }

HistoryStore::~HistoryStore() { closeConnection(); }

// The exchange empties the member; moving out of the optional alone would leave it engaged, and
// the notice would be offered again.
std::optional<HistoryNotice> HistoryStore::takeNotice() { return std::exchange(m_notice, std::nullopt); }

void HistoryStore::open()
{
    if (!QDir().mkpath(QFileInfo(m_filePath).absolutePath())) {
        becomeUnavailable(Error::make(QStringLiteral("history.folder"),
                                      QStringLiteral("cannot create %1").arg(QFileInfo(m_filePath).absolutePath())));
        return;
    }
    // The name is set before connecting because openConnection() registers under it and
    // closeConnection() needs it to undo that, even after a failed open.
    m_connectionName = nextConnectionName();
    Result<void> opened = openConnection();
    if (opened)
        opened = prepareSchema();
    if (opened)
        return;
    // Only prepareSchema() gives the damaged code. A file that can't be opened, or has an unknown
    // schema version, is never renamed.
    if (opened.error().code != QLatin1String("history.damaged")) {
        becomeUnavailable(opened.error());
        return;
    }

    // Copied because `opened` is reused for the second attempt, while the log line and the notice
    // still need the first error.
    const Error damage = opened.error();
    // The file must be closed before the rename: an open connection would go on using the renamed
    // file, and some platforms refuse to rename an open one.
    closeConnection();
    const Result<QString> aside = moveAside();
    if (!aside) {
        becomeUnavailable(aside.error());
        return;
    }
    log(QStringLiteral("damaged store moved aside to %1 (%2)").arg(aside.value(), damage.logText()));
    m_connectionName = nextConnectionName();
    // One retry only: if the new file fails too, even as damaged, the store becomes unavailable
    // instead of looping.
    opened = openConnection();
    if (opened)
        opened = prepareSchema();
    if (!opened) {
        becomeUnavailable(opened.error());
        return;
    }
    m_notice = HistoryNotice{HistoryNotice::Kind::movedAside, damage, aside.value()};
}

Result<void> HistoryStore::openConnection()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(m_filePath);
    if (!db.open())
        return sqlError(QStringLiteral("history.open"), db.lastError());
    return {};
}

Result<void> HistoryStore::prepareSchema()
{
    // The false argument fetches the connection without trying to open it if it is closed.
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    QSqlQuery query(db);
    // The first statement that reads the file is where SQLite notices a damaged or foreign file.
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
        const QSqlError error = query.lastError();
        return sqlError(isDamagedFileError(error) ? QStringLiteral("history.damaged") : QStringLiteral("history.read"),
                        error);
    }
    // A new file reports 0 and goes on like 10000; a file marked 10100 (1.1.0) is refused before
    // anything is written to it.
    const int version = query.value(0).toInt();
    if (version != 0 && version != kUserVersion) {
        // Written by another version of the app: leave it untouched rather than guess its layout.
        return Error::make(QStringLiteral("history.schema"),
                           QStringLiteral("unknown schema user_version %1").arg(version));
    }
    // These run at every opening, so each must be repeatable. The table comes before the version
    // mark, so a file that carries the mark has its table. SQLite keeps the journal mode in the
    // file, but `synchronous` belongs to the connection and has to be set each time.
    const QString statements[] = {
        QStringLiteral("CREATE TABLE IF NOT EXISTS history_entries ("
                       "id TEXT NOT NULL, text TEXT NOT NULL, timestamp INTEGER NOT NULL)"),
        QStringLiteral("PRAGMA user_version = %1").arg(kUserVersion),
        // Each dictation's entry is written on the GUI thread between the recognition and the
        // insertion: with a write-ahead log a commit costs no sync of the file, and after a crash
        // the store is whole; only a power cut may lose the last entries.
        QStringLiteral("PRAGMA journal_mode = WAL"),
        QStringLiteral("PRAGMA synchronous = NORMAL"),
    };
    for (const QString &statement : statements) {
        if (!query.exec(statement)) {
            const QSqlError error = query.lastError();
            return sqlError(isDamagedFileError(error) ? QStringLiteral("history.damaged")
                                                      : QStringLiteral("history.schema"),
                            error);
        }
    }
    return {};
}

void HistoryStore::closeConnection()
{
    // Makes a repeated call harmless, as when open() closes before becomeUnavailable() does, or
    // the destructor follows close().
    if (m_connectionName.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }  // the handle must be gone before the connection is removed
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connectionName.clear();
}

Result<QString> HistoryStore::moveAside()
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = m_filePath + QStringLiteral(".damaged-") + stamp;
    // The stamp counts whole seconds, so a second file in the same second gets "-2", the next
    // "-3".
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = m_filePath + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
    // The main file goes first: if its rename fails, the companion files are still in place beside
    // it.
    if (!QFile::rename(m_filePath, target)) {
        return Error::make(QStringLiteral("history.move_aside"),
                           QStringLiteral("cannot rename %1 to %2").arg(m_filePath, target));
    }
    // SQLite's companion files belong to the damaged file; left in place they would be replayed
    // into the new one.
    for (const char *suffix : {"-journal", "-wal", "-shm"}) {
        const QString companion = m_filePath + QLatin1String(suffix);
        // Companions take the target's name plus their suffix, so they still belong to the renamed
        // file. One that can't be renamed is deleted.
        if (QFileInfo::exists(companion) && !QFile::rename(companion, target + QLatin1String(suffix)))
            QFile::remove(companion);
    }
    return target;
}

// Closing empties the connection name, which is what makes later operations return an error.
void HistoryStore::becomeUnavailable(const Error &error)
{
    closeConnection();
    log(QStringLiteral("running without history: %1").arg(error.logText()));
    m_notice = HistoryNotice{HistoryNotice::Kind::unavailable, error, {}};
}

Error HistoryStore::unavailableError() const { return Error::make(QStringLiteral("history.unavailable"), m_filePath); }

// Neither checks availability nor emits: both callers check first, and insertAll() may only
// announce rows after its commit.
Result<void> HistoryStore::insertRow(const HistoryEntry &entry)
{
    if (!entry.timestamp.isValid())
        return Error::make(QStringLiteral("history.invalid_entry"), QStringLiteral("entry without a valid timestamp"));
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    // A null QString binds as SQL NULL; the empty text is a valid entry all the same.
    query.prepare(QStringLiteral("INSERT INTO history_entries (id, text, timestamp) VALUES (?, COALESCE(?, ''), ?)"));
    // Stored without braces; remove() compares text, so it has to format the id the same way.
    query.addBindValue(entry.id.toString(QUuid::WithoutBraces));
    query.addBindValue(entry.text);
    query.addBindValue(entry.timestamp.toMSecsSinceEpoch());
    if (!query.exec())
        return sqlError(QStringLiteral("history.write"), query.lastError());
    return {};
}

Result<void> HistoryStore::insert(const HistoryEntry &entry)
{
    if (!isAvailable())
        return unavailableError();
    Result<void> written = insertRow(entry);
    if (written) {
        emit inserted({entry});
        emit changed();
    }
    return written;
}

Result<void> HistoryStore::insertAll(const QList<HistoryEntry> &entries)
{
    if (!isAvailable())
        return unavailableError();
    // Tested after availability, so an empty list still fails on an unavailable store; otherwise
    // it succeeds without a signal.
    if (entries.isEmpty())
        return {};
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.transaction())
        return sqlError(QStringLiteral("history.write"), db.lastError());
    for (const HistoryEntry &entry : entries) {
        // insertRow() looks up the same connection by name and so joins the transaction. If the
        // third of five entries has no valid time, the first two are undone.
        Result<void> written = insertRow(entry);
        if (!written) {
            db.rollback();
            return written;
        }
    }
    if (!db.commit()) {
        // Saved first, because the rollback may replace the connection's last error.
        const QSqlError error = db.lastError();
        db.rollback();
        return sqlError(QStringLiteral("history.write"), error);
    }
    emit inserted(entries);
    emit changed();
    return {};
}

Result<QList<HistoryEntry>> HistoryStore::entries() const
{
    if (!isAvailable())
        return unavailableError();
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    // Has to be set before exec(); rows are then read once in order, without the result being
    // cached for moving back.
    query.setForwardOnly(true);
    // Entries with equal timestamps come in no defined order.
    if (!query.exec(QStringLiteral("SELECT id, text, timestamp FROM history_entries ORDER BY timestamp DESC")))
        return sqlError(QStringLiteral("history.read"), query.lastError());
    QList<HistoryEntry> list;
    while (query.next()) {
        list.append(HistoryEntry{QUuid(query.value(0).toString()), query.value(1).toString(),
                                 QDateTime::fromMSecsSinceEpoch(query.value(2).toLongLong())});
    }
    return list;
}

Result<int> HistoryStore::count() const
{
    if (!isAvailable())
        return unavailableError();
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    // COUNT yields one row even for an empty table, so a missing row is treated as a read error
    // and not as zero.
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM history_entries")) || !query.next())
        return sqlError(QStringLiteral("history.read"), query.lastError());
    return query.value(0).toInt();
}

Result<void> HistoryStore::remove(const QUuid &id)
{
    if (!isAvailable())
        return unavailableError();
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.prepare(QStringLiteral("DELETE FROM history_entries WHERE id = ?"));
    query.addBindValue(id.toString(QUuid::WithoutBraces));
    if (!query.exec())
        return sqlError(QStringLiteral("history.write"), query.lastError());
    // An id that isn't stored gives no removed(), yet the call succeeds and changed() still
    // follows.
    if (query.numRowsAffected() > 0)
        emit removed(id);
    emit changed();
    return {};
}

Result<void> HistoryStore::removeAll()
{
    if (!isAvailable())
        return unavailableError();
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    if (!query.exec(QStringLiteral("DELETE FROM history_entries")))
        return sqlError(QStringLiteral("history.write"), query.lastError());
    emit cleared();
    emit changed();
    return {};
}

}  // namespace parlendo
