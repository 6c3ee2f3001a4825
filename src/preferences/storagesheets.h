#pragma once

#include "preferences/storagesheetmodel.h"

#include <QObject>

class QQmlEngine;

namespace parlendo {

// Makes a fresh storage sheet model for each opening of the sheet, owned by the sheet's content so
// that it goes when the sheet closes; the job it runs on is the app's. Reaches QML as the singleton
// StorageSheets of ParlendoAi.Services (provideStorageSheetsToQml). GUI thread.
class StorageSheets : public QObject {
    Q_OBJECT
public:
    // The references must outlive the object and every model it makes.
    StorageSheets(ASRSettings &settings, StorageJob &job, Scheduler &scheduler, QObject *parent = nullptr);

    Q_INVOKABLE parlendo::StorageSheetModel *create(QObject *owner);

private:
    ASRSettings &m_settings;
    StorageJob &m_job;
    Scheduler &m_scheduler;
};

// Hands `sheets` to one engine; the object must outlive it.
void provideStorageSheetsToQml(QQmlEngine &engine, StorageSheets &sheets);

}  // namespace parlendo
