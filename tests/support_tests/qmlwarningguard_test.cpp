// The guard screenshot tests run under: QML's warnings fail the test, other messages do not.
#include "qmlwarningguard.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds the source in a throwaway engine and creates its object, so bindings and
// Component.onCompleted have run when it returns. The invented View.qml is the file name that
// warnings quote, with lines counted from the start of the source.
void loadQml(const QByteArray &source)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(source, QUrl(QStringLiteral("file:///guard/View.qml")));
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
}

TEST(QmlWarningGuardTest, FailsTheTestOnABindingErrorOfAGoneObject)
{
    const parlendo::test::QmlWarningGuard guard;
    // The macro catches failures raised inside it and wants exactly one, non-fatal, containing
    // this text. The null model is read on the source's fourth line, hence View.qml:4.
    EXPECT_NONFATAL_FAILURE(loadQml("import QtQml\n"
                                    "QtObject {\n"
                                    "    property QtObject model: null\n"
                                    "    property string title: model.title\n"
                                    "}\n"),
                            "View.qml:4: TypeError: Cannot read property 'title' of null");
}

TEST(QmlWarningGuardTest, FailsTheTestOnAReferenceErrorAndOnConsoleWarn)
{
    const parlendo::test::QmlWarningGuard guard;
    EXPECT_NONFATAL_FAILURE(loadQml("import QtQml\n"
                                    "QtObject { Component.onCompleted: index + 1 }\n"),
                            "ReferenceError: index is not defined");
    EXPECT_NONFATAL_FAILURE(loadQml("import QtQml\n"
                                    "QtObject { Component.onCompleted: console.warn('odd') }\n"),
                            "QML warning: odd");
}

TEST(QmlWarningGuardTest, LetsDebugLinesAndOtherWarningsThrough)
{
    const parlendo::test::QmlWarningGuard guard;
    // Not wrapped in an expectation: a failure recorded by the guard here would fail this test
    // itself.
    loadQml("import QtQml\n"
            "QtObject { Component.onCompleted: console.log('loaded') }\n");
    qWarning("a warning of the application's own");
}

TEST(QmlWarningGuardTest, StopsCheckingOnceTheOutermostGuardIsGone)
{
    {
        // Two nested guards, destroyed inner first. The warning below comes after both are gone
        // and must leave the test passing.
        const parlendo::test::QmlWarningGuard outer;
        const parlendo::test::QmlWarningGuard inner;
    }
    loadQml("import QtQml\n"
            "QtObject { Component.onCompleted: console.warn('after the guard') }\n");
}

}  // namespace
