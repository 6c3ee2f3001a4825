#pragma once

// The models page's model and the app's downloads over real services, real downloaders and a
// loopback hub, in a temporary data folder, for the model manager's tests.
#include "correction/localllmdownloader.h"
#include "hubtestenv.h"
#include "loopbackhttpserver.h"
#include "models/modeldownloads.h"
#include "models/modelmanagerpage.h"
#include "platform/defaults/fake/fakedefaultsstore.h"
#include "platform/loginitem/fake/fakeloginitem.h"
#include "recognition/localwhisperservice.h"
#include "recognition/paraformerservice.h"
#include "recognition/punctuationservice.h"
#include "recognition/qwen3asrservice.h"
#include "recognition/sensevoiceservice.h"
#include "recognition/speechmodeldownloader.h"
#include "settings/asrsettings.h"
#include "settings/recordingindicators.h"
#include "settings/themecolors.h"
#include "settings/usagecountssync.h"

#include <QSignalSpy>

#include <memory>

namespace parlendo::test {

// The services a models page needs; each object is built when a test first asks for it, after the
// test's data folder is set.
struct ModelManagerRig {
    FakeDefaultsStore defaults;
    FakeLoginItem loginItem;
    NoRecordingIndicators indicators;
    NoUsageCountsSync sync;
    ASRSettings settings{defaults, loginItem, indicators, sync};
    ThemeColors colors{settings};
    LocalWhisperService whisper;
    GGUFModelDownloader gguf;
    MLXModelDownloader mlx;
    SenseVoiceDownloader senseVoiceDownloader{SenseVoiceDownloader::profile()};
    ParaformerDownloader paraformerDownloader{ParaformerDownloader::profile()};
    PunctuationDownloader punctuationDownloader{PunctuationDownloader::profile()};
    SenseVoiceService senseVoice{[this] { return settings.language(); }};
    ParaformerService paraformer;
    Qwen3ASRService qwen3ASR;
    PunctuationService punctuation;
    ModelDownloads downloads{ModelDownloads::Services{settings, whisper, gguf, mlx, senseVoiceDownloader,
                                                      paraformerDownloader, punctuationDownloader, qwen3ASR}};

    std::unique_ptr<ModelManagerPage> makePage(bool systemRecognizer = false, bool mlxRuntime = false)
    {
        return std::make_unique<ModelManagerPage>(ModelManagerPage::Services{
            settings, colors, downloads, senseVoice, paraformer, qwen3ASR, punctuation, systemRecognizer, mlxRuntime});
    }
};

// Waits until a group's download has ended (its flag falls).
inline bool waitUntilIdle(ModelDownloadGroup &group, int timeoutMs = 10000)
{
    QSignalSpy changed(&group, &ModelDownloadGroup::changed);
    while (group.isDownloading()) {
        if (!changed.wait(timeoutMs))
            return false;
    }
    return true;
}

// HubTest with a loopback hub as the main site and the rig built inside the test's data folder.
class ModelManagerTest : public HubTest {
protected:
    void SetUp() override
    {
        HubTest::SetUp();
        ASSERT_TRUE(hub.isListening());
        setHubMainSiteBaseURL(hub.baseUrl().toString());
        rig = std::make_unique<ModelManagerRig>();
    }
    void TearDown() override
    {
        rig.reset();
        HubTest::TearDown();
    }
    QString dataFile(const QString &relative) const
    {
        return path(QStringLiteral("data/com.dev.ParlendoAi/")) + relative;
    }
    void touch(const QString &relative) { write(dataFile(relative), "x"); }

    LoopbackHttpServer hub;
    std::unique_ptr<ModelManagerRig> rig;
};

}  // namespace parlendo::test
