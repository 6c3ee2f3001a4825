// GoogleTest main for every test binary: loads the addresses of the services the test's labels
// asked for (written by tests/support/services.sh), then runs the tests inside a Qt application.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Each line of <dir>/<service>.env is NAME=VALUE.
void loadServiceEnvironment(const QString &dir, const QString &service)
{
    QFile file(QDir(dir).filePath(service + QStringLiteral(".env")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        fprintf(stderr, "test: service '%s' is not running (%s missing)\n", qPrintable(service),
                qPrintable(file.fileName()));
        std::exit(1);
    }
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            qputenv(line.left(eq).toLocal8Bit(), line.mid(eq + 1).toLocal8Bit());
    }
}

void prepareEnvironment()
{
    const QString services = qEnvironmentVariable("PARLENDO_TEST_SERVICES");
    const QString dir = qEnvironmentVariable("PARLENDO_TEST_SERVICES_DIR");
    for (const QString &service : services.split(QLatin1Char(','), Qt::SkipEmptyParts))
        loadServiceEnvironment(dir, service);
    if (!services.contains(QStringLiteral("x11"))) {
        qunsetenv("DISPLAY");
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

}  // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))  // test discovery runs before the services start
        return RUN_ALL_TESTS();
    prepareEnvironment();
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
