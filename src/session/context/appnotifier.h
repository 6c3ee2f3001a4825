#pragma once

#include <QObject>

namespace parlendo {

// Application-wide notifications between parts that do not know each other. One instance, built
// by the application and handed to whoever posts or observes. GUI thread.
class AppNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // A recogniser found its model missing: the main window opens the model manager.
    void navigateToModelManager();
};

}  // namespace parlendo
