#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

namespace parlendo {

// The two ways a downloader applies the host choice (see currentHubBaseURL()).
// Rewrite: every occurrence of the main site's base in `address` becomes the current base; an
// address on the mirror or another site passes unchanged.
QString rewriteHubURL(const QString &address);
// Prefix: the current base followed by `path`, which begins with "/".
QString hubURL(const QString &path);

// One HEAD request to the main site that decides between it and the mirror. Any answer from 200
// to 499 means the site is reachable (401 and 404 included); 500 and above or a non-HTTP answer
// choose the mirror silently; a transport failure or the time limit choose the mirror and print
// "[HFHost] 主站探测失败: …，使用镜像". GUI thread; never blocks it.
class ModelHubHostProbe : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 3000;

    explicit ModelHubHostProbe(int timeoutMs = kDefaultTimeoutMs, QObject *parent = nullptr);
    ~ModelHubHostProbe() override;

    // Sends the request; decided() follows exactly once.
    void start();

signals:
    void decided(const QString &baseURL);

private:
    void onFinished();
    void onTimeout();
    void decide(const QString &baseURL);

    const int m_timeoutMs;
    QNetworkAccessManager *m_network;
    QPointer<QNetworkReply> m_reply;
    bool m_timedOut = false;
    bool m_decided = false;
};

// Starts the probe in the background, stores its answer as the process-wide choice and prints
// "[HFHost] 选定: <base>". The app calls it once at start and never waits for it; downloads begun
// before the answer use the main site. The returned probe deletes itself after deciding, or goes
// with `owner` before that and then chooses nothing.
ModelHubHostProbe *resolveHubHost(int timeoutMs = ModelHubHostProbe::kDefaultTimeoutMs, QObject *owner = nullptr);

}  // namespace parlendo
