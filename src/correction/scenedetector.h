#pragma once

#include "correction/scenecache.h"
#include "correction/sceneclassifier.h"
#include "correction/scenedetection.h"
#include "platform/appidentity/runningapplications.h"
#include "settings/sharedmodels.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace parlendo {

// The scene of an application identifier by the prefix table (case-sensitive, first match wins):
// the macOS bundle identifiers first, then the Linux desktop ids and WM_CLASS values of the same
// applications.
std::optional<SceneType> sceneForBundleIdentifier(const QString &bundleId);
// The scene of an application name by the keyword table (lower-cased name, substring, first
// match wins).
std::optional<SceneType> sceneForApplicationName(const QString &name);

// Tells what kind of application dictated text goes into, at once: by the identifier prefixes,
// any terminal (isTerminalApplication, by identifier or name) as coding, the name keywords, then
// the cache of earlier model answers. An application none of them knows gets general now and,
// while scene awareness is on, is classified by the model in the background; a useful answer is
// cached for its next session and never changes the current one. GUI thread; the applications,
// cache and classifier must outlive the detector.
class SceneDetector : public QObject, public SceneDetection {
    Q_OBJECT
public:
    SceneDetector(const RunningApplications &applications, SceneCache &cache, SceneClassifier &classifier,
                  std::function<bool()> sceneAwarenessEnabled, QObject *parent = nullptr);

    SceneType detectScene(qint64 pid) override;

private:
    void classifyInBackground(const QString &name, const QString &bundleId);

    const RunningApplications &m_applications;
    SceneCache &m_cache;
    SceneClassifier &m_classifier;
    std::function<bool()> m_sceneAwarenessEnabled;
};

}  // namespace parlendo
