#include "qmlwarningguard.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>

namespace parlendo::test {

namespace {

std::atomic<QtMessageHandler> forwardTo{nullptr};
int guardDepth = 0;

bool fromQmlCategory(const QMessageLogContext &context)
{
    const QLatin1String category(context.category ? context.category : "");
    return category == QLatin1String("qml") || category == QLatin1String("js");
}

bool locatedInQml(const QMessageLogContext &context, const QString &message)
{
    // The engine prints its errors with the document's URL as the file, and the same location
    // leads the text: "qrc:/qt/qml/ParlendoAi/X.qml:74: TypeError: …".
    static const QRegularExpression qmlLocation(QStringLiteral(R"(\.qml:\d+|^<Unknown File>:)"));
    const QLatin1String file(context.file ? context.file : "");
    return file.endsWith(QLatin1String(".qml")) || qmlLocation.match(message).hasMatch();
}

void failOnQmlWarning(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (isQmlWarning(type, context, message))
        ADD_FAILURE() << "QML warning: " << message.toStdString();
    if (const QtMessageHandler next = forwardTo.load())
        next(type, context, message);
}

}  // namespace

bool isQmlWarning(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return false;
    return fromQmlCategory(context) || locatedInQml(context, message);
}

QmlWarningGuard::QmlWarningGuard()
{
    if (guardDepth++ == 0)
        forwardTo.store(qInstallMessageHandler(failOnQmlWarning));
}

QmlWarningGuard::~QmlWarningGuard()
{
    if (--guardDepth == 0)
        qInstallMessageHandler(forwardTo.exchange(nullptr));
}

}  // namespace parlendo::test
