#pragma once

// While a QmlWarningGuard lives, every warning the QML engine prints (a binding's TypeError, a
// ReferenceError, a console.warn, a QML type's own complaint) fails the running test, so a view
// that misbehaves quietly cannot pass a screenshot test. Messages still reach the previous handler.
// Guards nest (the outermost one installs the handler); create and destroy them on one thread.
#include <QString>
#include <QtGlobal>

namespace parlendo::test {

bool isQmlWarning(QtMsgType type, const QMessageLogContext &context, const QString &message);

class QmlWarningGuard {
public:
    QmlWarningGuard();
    ~QmlWarningGuard();
    QmlWarningGuard(const QmlWarningGuard &) = delete;
    QmlWarningGuard &operator=(const QmlWarningGuard &) = delete;
};

}  // namespace parlendo::test
