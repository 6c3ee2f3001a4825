#pragma once

#include "models/labdownload.h"
#include "models/labmodellist.h"
#include "settings/labmodelentry.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QThreadPool>

#include <functional>
#include <optional>

namespace parlendo {

class ASRSettings;
class DefaultsStore;

// What the lab tells the page on screen: its alert, and that a card's download has ended (the
// panel clears and hides).
class LabPage {
public:
    virtual void presentAlert(const QString &title, const QString &message) = 0;
    virtual void downloadEnded(LabModelType card) = 0;

protected:
    ~LabPage() = default;
};

// The lab's custom models for the life of the app: the two lists, the two URL downloads, import,
// activation, deactivation, deletion and the reset. Downloads and copies outlive the pages: they end
// against these lists, and what they have to say goes to the page on screen, or to the log when
// there is none. Copies run on a thread of their own; the card stays busy meanwhile. A copy or a
// download takes its final name only once its entry is saved, and a new lab removes what an
// earlier run left under temporary names. GUI thread.
class Laboratory : public QObject {
    Q_OBJECT
public:
    enum class ImportKind { whisper, gguf, mlx };

    Laboratory(DefaultsStore &defaults, ASRSettings &settings, bool mlxAvailable, QObject *parent = nullptr);
    ~Laboratory() override;  // waits for a running copy

    LabModelList &whisperModels() { return m_whisperModels; }
    LabModelList &correctionModels() { return m_correctionModels; }
    LabDownload &whisperDownload() { return m_whisperDownload; }
    LabDownload &correctionDownload() { return m_correctionDownload; }
    ASRSettings &settings() { return m_settings; }
    bool isMLXAvailable() const { return m_mlxAvailable; }
    // A card is busy while its download runs or its copy is made.
    bool isBusy(LabModelType card) const;

    // The page on screen; the page detaches itself when it goes.
    void attach(LabPage *page) { m_page = page; }
    void detach(LabPage *page);

    // Reads both lists again and tests their files.
    void reloadLists();
    // Imports a picked file or folder: checks its format, copies it where the engines look, then
    // appends the entry. `done` gets the new entry's id, or none when nothing was added.
    using ImportDone = std::function<void(std::optional<QString> addedId)>;
    void importModel(ImportKind kind, const QString &path, ImportDone done = {});
    // Starts the card's download. The model is named after the file the address asks for; a typed
    // name becomes its display name.
    void startDownload(LabModelType card, const QUrl &url, const QString &name);

    void activate(LabModelType card, const QString &id);
    void deactivate(LabModelType card);
    void remove(LabModelType card, const QString &id);
    // Clears a custom model in force and turns both structured-output flags off; lists and files
    // stay.
    void reset();

signals:
    void busyChanged();
    // A copy has ended (for tests and views that wait on it).
    void importEnded();

private:
    struct Import;
    void copyInBackground(const Import &import, const ImportDone &done);
    void finishImport(const Import &import, const Result<void> &copied, const ImportDone &done);
    void importNamed(ImportKind kind, const QString &path, const QString &name, const QString &idSource,
                     ImportDone done);
    void finishDownload(LabModelType card, const Result<QString> &file, const QString &typedName, const QUrl &url);
    void presentAlert(const QString &titleKey, const QString &message);
    QString text(const QString &key) const;
    LabModelList &list(LabModelType card);
    void save(LabModelType card, const QList<LabModelEntry> &entries);
    void setImporting(LabModelType card, bool importing);

    DefaultsStore &m_defaults;
    ASRSettings &m_settings;
    const bool m_mlxAvailable;
    QNetworkAccessManager m_network;
    LabModelList m_whisperModels;
    LabModelList m_correctionModels;
    LabDownload m_whisperDownload;
    LabDownload m_correctionDownload;
    bool m_importingWhisper = false;
    bool m_importingCorrection = false;
    LabPage *m_page = nullptr;
    QThreadPool m_copies;
};

}  // namespace parlendo
