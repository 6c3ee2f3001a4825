#pragma once

// The lab over real files in a temporary XDG home, with the defaults in memory: one per test.
#include "core/log.h"
#include "models/laboratory.h"
#include "models/labpagemodel.h"
#include "platform/defaults/fake/fakedefaultsstore.h"
#include "platform/loginitem/fake/fakeloginitem.h"
#include "settings/asrsettings.h"
#include "settings/recordingindicators.h"
#include "settings/usagecountssync.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace parlendo::test {

inline const QByteArray kGgmlBytes = QByteArrayLiteral("\x6C\x6D\x67\x67 tiny whisper model body");
inline const QByteArray kGgufBytes = QByteArrayLiteral("GGUF tiny correction model body");

// Sets the XDG homes before anything reads them, so the lab's folders land in the test's folder.
struct LabHome {
    LabHome()
    {
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toUtf8());
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    }
    QTemporaryDir dir;
};

class LabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.dir.isValid());
        settings.setInterfaceLanguage(AppInterfaceLanguage::english);
        setPrintSink([this](const QString &line) { lines.append(line); });
    }
    void TearDown() override { setPrintSink(nullptr); }

    QString path(const QString &name) const { return home.dir.filePath(name); }
    QString dataPath(const QString &name) const { return path(QStringLiteral("data/com.dev.ParlendoAi/") + name); }
    static void write(const QString &file, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray read(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A page on screen, counting the reloads it sets off.
    std::unique_ptr<LabPageModel> openPage()
    {
        return std::make_unique<LabPageModel>(lab, [this] { ++reloads; });
    }
    // Imports and waits for the copy; false when nothing was added.
    std::optional<QString> import(Laboratory::ImportKind kind, const QString &source)
    {
        std::optional<std::optional<QString>> result;
        lab.importModel(kind, source, [&result](std::optional<QString> id) { result = id; });
        QSignalSpy ended(&lab, &Laboratory::importEnded);
        if (!result) {
            EXPECT_TRUE(ended.wait(10000));
        }
        EXPECT_TRUE(result.has_value());
        return result.value_or(std::nullopt);
    }
    // The row shows its file as present, with its size: what its switch needs.
    static bool isReadyToSwitchOn(const LabModelList &list, int row)
    {
        return list.data(list.index(row), LabModelList::IsDownloadedRole).toBool()
               && !list.data(list.index(row), LabModelList::SizeTextRole).toString().isEmpty();
    }
    QStringList names(LabModelList &list) const
    {
        QStringList names;
        for (const LabModelEntry &entry : list.entries())
            names.append(entry.name);
        return names;
    }

    LabHome home;
    FakeDefaultsStore defaults;
    FakeLoginItem loginItem;
    NoRecordingIndicators indicators;
    NoUsageCountsSync sync;
    ASRSettings settings{defaults, loginItem, indicators, sync};
    Laboratory lab{defaults, settings, false};
    int reloads = 0;
    QStringList lines;
};

}  // namespace parlendo::test
