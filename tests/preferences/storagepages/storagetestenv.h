#pragma once

// The storage sheet over real settings, history file, usage counters and folders under temporary
// XDG homes, with the correction service's unload and the job's seams as plain functions.
#include "core/fake/fakescheduler.h"
#include "dashboard/usagemetricsstore.h"
#include "platform/defaults/fake/fakedefaultsstore.h"
#include "platform/loginitem/fake/fakeloginitem.h"
#include "preferences/storagejob.h"
#include "preferences/storagesheetmodel.h"
#include "settings/asrsettings.h"
#include "settings/historystore.h"
#include "settings/recordingindicators.h"
#include "settings/usagecountssync.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace parlendo::test {

struct SilentIndicators final : RecordingIndicators {
    void hideAll() override {}
};

// Points the XDG homes at a fresh temporary folder for the object's lifetime.
class TemporaryHomes {
public:
    TemporaryHomes()
    {
        for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            qputenv(name, m_home.filePath(QString::fromLatin1(name)).toUtf8());
    }
    QString path(const QString &relative) const { return m_home.filePath(relative); }

private:
    QTemporaryDir m_home;
};

// A file of `bytes` bytes (sparse, so large model sizes cost no disk), its folders made as needed.
inline void writeFile(const QString &path, qint64 bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.resize(bytes);
}

struct StorageEnv {
    explicit StorageEnv(StorageJob::Seams seams = {}, QString historyPath = {})
        : history(historyPath.isEmpty() ? homes.path(QStringLiteral("history.sqlite")) : historyPath),
          job(StorageJob::Services{settings, history, usage, [this] { calls << QStringLiteral("unload"); }},
              std::move(seams))
    {
        QObject::connect(&defaults, &DefaultsStore::valueChanged, [this](const QString &key) {
            if (key == QLatin1String("correction_backend"))
                calls << QStringLiteral("write ") + defaults.object(key).toString();
        });
    }

    TemporaryHomes homes;
    FakeScheduler scheduler;
    FakeDefaultsStore defaults;
    FakeLoginItem loginItem{LoginItem::Status::disabled};
    SilentIndicators indicators;
    NoUsageCountsSync sync;
    ASRSettings settings{defaults, loginItem, indicators, sync};
    HistoryStore history;
    UsageMetricsStore usage{defaults, sync, scheduler};
    QStringList calls;
    StorageJob job;
};

}  // namespace parlendo::test
