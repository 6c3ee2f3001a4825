#pragma once

#include "core/log.h"
#include "hub/hubbase.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace parlendo::test {

// Each test gets its own data folder, hub addresses on 127.0.0.1 and captured output lines.
class HubTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CACHE_HOME", m_home.filePath(QStringLiteral("cache")).toUtf8());
        qunsetenv("HF_TOKEN");
        setSelectedHubBaseURL({});
        setHubAccessTokenSetting({});
        // A closed port: anything that wrongly reaches the mirror fails at once.
        setHubMirrorBaseURL(QStringLiteral("http://127.0.0.1:9"));
        setPrintSink([this](const QString &line) { lines.append(line); });
    }
    void TearDown() override
    {
        setPrintSink(nullptr);
        setSelectedHubBaseURL({});
        setHubMainSiteBaseURL({});
        setHubMirrorBaseURL({});
    }

    QString path(const QString &name) const { return m_home.filePath(name); }
    static QByteArray read(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void write(const QString &file, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Files in a folder, recursively, relative to it.
    static QStringList filesIn(const QString &folder)
    {
        QStringList names;
        const QDir dir(folder);
        const auto entries = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QFileInfo &entry : entries) {
            if (entry.isDir()) {
                for (const QString &inner : filesIn(entry.filePath()))
                    names.append(entry.fileName() + QLatin1Char('/') + inner);
            } else {
                names.append(entry.fileName());
            }
        }
        names.sort();
        return names;
    }

    QStringList lines;

private:
    QTemporaryDir m_home;
};

// Accepts connections and never answers: a host that does not respond in time.
class SilentServer {
public:
    SilentServer() { m_server.listen(QHostAddress::LocalHost); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
};

}  // namespace parlendo::test
