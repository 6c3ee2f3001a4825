#pragma once

#include "core/result.h"
#include "settings/interfacelanguage.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace parlendo {

class HubFileTransfer;

// One card's download from a typed address, as its panel shows it. Each start fetches the address
// with a plain GET into "lab_dl_<UUID>" in `folder` (through "<file>.part"; a non-2xx answer or a
// web page is a failure) and ends by calling its completion exactly once, with the file or the
// error. Each start has a generation: a transfer a newer start replaced reports nothing more, so
// it can neither end the newer one nor raise its alert. The address and name of the download stay
// readable while it runs, so a page made meanwhile shows them. GUI thread.
class LabDownload : public QObject {
    Q_OBJECT
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY progressChanged)
    Q_PROPERTY(bool isActive READ isActive NOTIFY isActiveChanged)
    Q_PROPERTY(QString url READ url NOTIFY isActiveChanged)
    Q_PROPERTY(QString name READ name NOTIFY isActiveChanged)
public:
    using Completion = std::function<void(Result<QString> file)>;

    LabDownload(QNetworkAccessManager &network, QString folder, QObject *parent = nullptr);
    ~LabDownload() override;

    // Starts a download of `url`; `name` is what the user typed for it, kept with it.
    void start(const QUrl &url, const QString &name, Completion completion);
    // Stops the running download: inactive at once, the status cleared, the progress kept; its
    // completion then gets the cancellation error.
    Q_INVOKABLE void cancel();
    // The language of the status's sizes; a running download's status follows at once.
    void setLocale(AppSupportedLocale locale);

    double progress() const { return m_progress; }
    QString statusLabel() const { return m_statusLabel; }
    bool isActive() const { return m_isActive; }
    QString url() const { return m_url; }
    QString name() const { return m_name; }
    quint64 generation() const { return m_generation; }

signals:
    void progressChanged();
    void isActiveChanged();

private:
    void setActive(bool active);
    void setProgress(double fraction, const QString &text);
    void showBytes(qint64 received, qint64 total);

    QNetworkAccessManager &m_network;
    const QString m_folder;
    QPointer<HubFileTransfer> m_transfer;
    quint64 m_generation = 0;
    double m_progress = 0;
    QString m_statusLabel;
    AppSupportedLocale m_locale = AppSupportedLocale::en;
    std::optional<std::pair<qint64, qint64>> m_bytes;  // received and total, once a transfer reported
    bool m_isActive = false;
    QString m_url;
    QString m_name;
};

}  // namespace parlendo
