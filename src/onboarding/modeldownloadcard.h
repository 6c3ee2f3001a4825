#pragma once

#include "core/lifetimeguard.h"
#include "core/result.h"

#include <QObject>
#include <QString>

#include <functional>

namespace parlendo {

// One model card of the onboarding: whether the model is on disk, the download under way with its
// progress and status, and the last failure, shown until the next start or until the model is on
// disk after all. A failure is shown as the localisation key of its kind (the interface language
// may change while it shows); its code and detail go to the log.
//
// Each start carries a token; a cancel or a newer start makes the older start's reports stale, so
// a late progress, status or completion of a cancelled download changes nothing. A download
// outlives the view; the card lives as long as the app's onboarding model. GUI thread: the
// downloader's reports arrive through the event loop.
class ModelDownloadCard : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool ready READ isReady NOTIFY changed)
    Q_PROPERTY(bool downloading READ isDownloading NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString percentText READ percentText NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString errorKey READ errorKey NOTIFY changed)
public:
    // What a start reports back; any of them may come after a cancel (the card drops those).
    struct Reports {
        std::function<void(double fraction)> progress;
        std::function<void(const QString &text)> status;
        std::function<void(const Result<void> &result)> completed;
    };
    // The model's own operations: presence on disk, start, cancel, and what a success also does
    // (after the card turned ready).
    struct Backend {
        std::function<bool()> isPresent;
        std::function<void(Reports reports)> start;
        std::function<void()> cancel;
        std::function<void()> succeeded;
    };

    explicit ModelDownloadCard(Backend backend, QObject *parent = nullptr);

    bool isReady() const { return m_ready; }
    bool isDownloading() const { return m_downloading; }
    double progress() const { return m_progress; }
    // The whole-number percentage: 0.999 gives "99%".
    QString percentText() const;
    QString status() const { return m_status; }
    // Empty while there is no failure to show.
    QString errorKey() const { return m_errorKey; }

    // Reads the model's presence from disk again.
    void refreshPresence();
    Q_INVOKABLE void download();
    // Stops the download and resets the card at once, without waiting for the downloader.
    Q_INVOKABLE void cancel();

signals:
    void changed();

private:
    void finish(const Result<void> &result);
    template <typename T>
    void assign(T &field, const T &value);
    bool isCurrent(quint64 token) const { return token == m_token && m_downloading; }

    Backend m_backend;
    bool m_ready = false;
    bool m_downloading = false;
    double m_progress = 0;
    QString m_status;
    QString m_errorKey;
    quint64 m_token = 0;
    LifetimeGuard m_lifetime;
};

}  // namespace parlendo
