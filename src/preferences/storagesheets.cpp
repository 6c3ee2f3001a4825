/*
 * Creates sheet models that share one set of services and publishes the factory to QML as a
 * singleton looked up per engine.
 */
#include "preferences/storagesheets.h"

#include <QQmlEngine>

void qml_register_types_ParlendoAi_Preferences();

namespace parlendo {

StorageSheets::StorageSheets(ASRSettings &settings, StorageJob &job, Scheduler &scheduler, QObject *parent)
    : QObject(parent),
      m_settings(settings),
      m_job(job),
      m_scheduler(scheduler)
{}

StorageSheetModel *StorageSheets::create(QObject *owner)
{
    auto *model = new StorageSheetModel(m_settings, m_job, m_scheduler, owner);
    // Leaves deletion to the parent alone, so `owner` must not be null or the model would never be
    // freed.
    QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    return model;
}

void provideStorageSheetsToQml(QQmlEngine &engine, StorageSheets &sheets)
{
    // The static makes the registration happen once per process. Each engine then finds its own
    // object through the property set below, which must be there before QML first uses the
    // singleton.
    static const int registered = qmlRegisterSingletonType<StorageSheets>(
        "ParlendoAi.Services", 1, 0, "StorageSheets", [](QQmlEngine *owner, QJSEngine *) -> QObject * {
            QObject *object = owner->property("StorageSheets").value<QObject *>();
            QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
            return object;
        });
    Q_UNUSED(registered);
    // A static library's QML types are linked only when referenced.
    volatile auto registration = &qml_register_types_ParlendoAi_Preferences;
    Q_UNUSED(registration);
    engine.setProperty("StorageSheets", QVariant::fromValue<QObject *>(&sheets));
}

}  // namespace parlendo
