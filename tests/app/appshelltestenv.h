#pragma once

#include "app/fake/appdoubles.h"
#include "app/mainwindowmodel.h"
#include "app/recordingstatus.h"
#include "core/fake/fakescheduler.h"
#include "core/log.h"
#include "platform/defaults/fake/fakedefaultsstore.h"
#include "session/context/appnotifier.h"
#include "settings/historystore.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace parlendo::test {

// A history store on a temporary file, with a way to make its writes fail: a trigger that another
// connection to the same file adds and removes, as a full disk or a lock would.
class TempHistory {
public:
    TempHistory() : store(std::make_unique<HistoryStore>(m_dir.filePath(QStringLiteral("history.sqlite")))) {}
    ~TempHistory() { QSqlDatabase::removeDatabase(QStringLiteral("history-sabotage")); }

    void setWritesFail(bool fail)
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("history-sabotage"));
            db.setDatabaseName(store->filePath());
            ASSERT_TRUE(db.open());
            QSqlQuery query(db);
            ASSERT_TRUE(query.exec(fail ? QStringLiteral("CREATE TRIGGER fail_writes BEFORE INSERT ON history_entries "
                                                         "BEGIN SELECT RAISE(ABORT, 'disk full'); END")
                                        : QStringLiteral("DROP TRIGGER fail_writes")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("history-sabotage"));
    }

    QStringList texts() const
    {
        QStringList list;
        const QList<HistoryEntry> entries = store->entries().value();
        for (const HistoryEntry &entry : entries)
            list.prepend(entry.text);  // oldest first
        return list;
    }

private:
    QTemporaryDir m_dir;

public:
    std::unique_ptr<HistoryStore> store;
};

// The main window model over doubles and a real history file; standard-output lines captured.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setPrintSink([this](const QString &line) { printed << line; });
    }
    void TearDown() override { setPrintSink(nullptr); }

    TempHistory history;
    RecordingDictationSession session;
    FakeDefaultsStore defaults;
    RecordingIndicatorsHide indicators;
    RecordingUsageCounter usage;
    FakeUpdateChecker updates;
    FakeWhatsNewReleases whatsNew;
    AppNotifier notifier;
    FakeScheduler scheduler;
    RecordingStatus status;
    MainWindowModel model{MainWindowModel::Services{session, *history.store, defaults, indicators, usage, updates,
                                                    whatsNew, notifier, scheduler, status}};
    QStringList printed;
};

}  // namespace parlendo::test
