#pragma once

#include "correction/sceneclassifier.h"

#include <QList>
#include <QString>

namespace parlendo {

// A classifier a test drives: it records each request and answers only when the test says so,
// like the model answering later.
class FakeSceneClassifier final : public SceneClassifier {
public:
    void classifyScene(const QString &appName, Completion done) override
    {
        m_requests.append(appName);
        m_pending.append(std::move(done));
    }

    const QStringList &requests() const { return m_requests; }
    qsizetype pendingCount() const { return m_pending.size(); }

    // Answers the oldest open request.
    void answer(SceneType scene)
    {
        Q_ASSERT(!m_pending.isEmpty());
        Completion done = m_pending.takeFirst();
        done(scene);
    }

private:
    QStringList m_requests;
    QList<Completion> m_pending;
};

}  // namespace parlendo
