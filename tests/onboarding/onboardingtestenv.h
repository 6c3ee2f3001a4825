#pragma once

// An onboarding model over doubles: settings on an in-memory store, a virtual clock, scripted
// grants and trust reads, a recording hand-over, and real downloaders (which reach the network only
// when a test starts them, at the loopback addresses the hub fixture sets).
#include "core/fake/fakescheduler.h"
#include "correction/localllmdownloader.h"
#include "onboarding/fake/onboardingdoubles.h"
#include "onboarding/modeldownloadcard.h"
#include "onboarding/onboardingmodel.h"
#include "platform/accessibility/fake/fakeaccessibility.h"
#include "platform/clipboard/fake/fakeclipboard.h"
#include "platform/defaults/fake/fakedefaultsstore.h"
#include "platform/desktopsession/fake/fakedesktopsessionprobe.h"
#include "platform/loginitem/fake/fakeloginitem.h"
#include "recognition/localspeechengine.h"
#include "recognition/speechmodeldownloader.h"
#include "session/fake/fakesessionports.h"
#include "settings/asrsettings.h"
#include "settings/desktoproadsmodel.h"
#include "settings/recordingindicators.h"
#include "settings/usagecountssync.h"

#include <QDir>
#include <QFile>

#include <memory>

namespace parlendo::test {

// The SenseVoice engine as far as the onboarding asks it: are both model files in its folder?
class SenseVoiceFiles final : public LocalSpeechEngine {
public:
    bool isModelDownloaded() const override
    {
        const QDir folder(SenseVoiceDownloader::shared().modelDirectory());
        return QFile::exists(folder.filePath(QStringLiteral("model.int8.onnx")))
               && QFile::exists(folder.filePath(QStringLiteral("tokens.txt")));
    }
    void transcribe(std::vector<float>, Done done) override { done(QString()); }
};

class OnboardingRig {
public:
    OnboardingRig()
    {
        defaults.setBool(QStringLiteral("onboarding_completed"), false);
        accessibility.holdTrustAnswers = true;
    }

    // A new model over the same settings, as a fresh start of the app makes one.
    OnboardingModel &makeModel()
    {
        model = std::make_unique<OnboardingModel>(
            OnboardingModel::Services{settings, scheduler, grants, accessibility, host, senseVoiceEngine,
                                      senseVoiceDownloader, correctionDownloader, desktopRoads});
        return *model;
    }

    QStringList events;  // defaults written ("write:<key>") and hand-over calls, in order
    FakeDefaultsStore defaults;
    FakeLoginItem loginItem;
    NoRecordingIndicators indicators;
    NoUsageCountsSync sync;
    ASRSettings settings{defaults, loginItem, indicators, sync};
    FakeScheduler scheduler;
    FakePermissionGrants grants;
    FakeAccessibility accessibility;  // holds its trust answers until answerTrust()
    RecordingOnboardingHost host{&events};
    SenseVoiceFiles senseVoiceEngine;
    SenseVoiceDownloader senseVoiceDownloader{SenseVoiceDownloader::profile()};
    GGUFModelDownloader correctionDownloader;
    FakeDesktopSessionProbe desktopSession;  // the test detects it, in the session it sets
    FakeClipboard clipboard;
    DesktopRoadsModel desktopRoads{desktopSession, clipboard};
    std::unique_ptr<OnboardingModel> model;

    // Answers the trust reads held so far with the given trust.
    void answerTrust(bool trusted)
    {
        accessibility.setTrusted(trusted);
        accessibility.answerTrustRequests();
    }

    void recordWrites()
    {
        QObject::connect(&defaults, &DefaultsStore::valueChanged,
                         [this](const QString &key) { events << QStringLiteral("write:") + key; });
    }
};

}  // namespace parlendo::test
