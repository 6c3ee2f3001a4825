// GoogleTest main for every test binary: pins the fonts, loads the addresses of the services the
// test's labels asked for (written by tests/support/services.sh), then runs the tests inside a Qt
// application: a QGuiApplication, or a QApplication when built with PARLENDO_TEST_WIDGETS (tests
// that open widgets).
#include "serviceenvironment.h"

#include <QDir>
#include <QGuiApplication>
#ifdef PARLENDO_TEST_WIDGETS
#include <QApplication>
#endif
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// A test that did not ask for a service must not reach the developer's own: sockets that do not
// exist make the clients fail at once, where an unset address would let them fall back to the
// desktop session or start a server of their own.
void isolateFromAbsentServices(const QStringList &services, const QString &dir)
{
    const QString absent = QDir(dir).filePath(QStringLiteral("absent"));
    qunsetenv("WAYLAND_DISPLAY");
    if (!services.contains(QStringLiteral("x11"))) {
        qunsetenv("DISPLAY");
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (!services.contains(QStringLiteral("atspi"))) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + absent.toLocal8Bit());
        qunsetenv("AT_SPI_BUS_ADDRESS");
    }
    if (!services.contains(QStringLiteral("pulse")))
        qputenv("PULSE_SERVER", "unix:" + absent.toLocal8Bit());
}

void prepareEnvironment()
{
    // Every test, and every program it starts, draws text with the fonts the tests pin
    // (tests/support/fonts/fonts.conf.in), so reference images hold on any machine.
    qputenv("FONTCONFIG_FILE", PARLENDO_TEST_FONTCONFIG_FILE);
    const QStringList services =
        qEnvironmentVariable("PARLENDO_TEST_SERVICES").split(QLatin1Char(','), Qt::SkipEmptyParts);
    QString dir = qEnvironmentVariable("PARLENDO_TEST_SERVICES_DIR");
    if (dir.isEmpty())
        dir = QDir::tempPath();
    isolateFromAbsentServices(services, dir);
    for (const QString &service : services) {
        if (!parlendo::test::loadServiceEnvironment(dir, service)) {
            fprintf(stderr, "test: service '%s' is not running (%s missing)\n", qPrintable(service),
                    qPrintable(QDir(dir).filePath(service + QStringLiteral(".env"))));
            std::exit(1);
        }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))  // test discovery runs before the services start
        return RUN_ALL_TESTS();
    prepareEnvironment();
#ifdef PARLENDO_TEST_WIDGETS
    QApplication app(argc, argv);
#else
    QGuiApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
