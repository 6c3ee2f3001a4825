#pragma once

#include "core/fake/fakescheduler.h"
#include "platform/accessibility/fake/fakeaccessibility.h"
#include "platform/keys/fake/fakemodifierkeysource.h"
#include "platform/sleep/fake/fakesleepnotifier.h"
#include "session/context/appnotifier.h"
#include "session/fake/fakesessionports.h"
#include "session/voiceinputsessioncontroller.h"

namespace parlendo {

// Real parts that take the place of session doubles; the rest stay doubles.
struct SessionRealParts {
    LocalAudioCapture *audio = nullptr;
    SystemSpeechRecognizer *systemSpeech = nullptr;
    RecognitionDispatch *dispatch = nullptr;
    FinalTextPipeline *finalText = nullptr;
};

// A double of everything a session controller reaches, on a virtual clock, and the services that
// wire a controller to them. A harness derives from it and swaps in the real step it exercises.
struct SessionDoubles {
    SessionServices services(SessionRealParts real = {})
    {
        return SessionServices{settings,
                               scheduler,
                               keys,
                               accessibility,
                               sleep,
                               real.audio ? *real.audio : audio,
                               real.systemSpeech ? *real.systemSpeech : systemSpeech,
                               real.dispatch ? *real.dispatch : dispatch,
                               real.finalText ? *real.finalText : finalText,
                               indicators,
                               scenes,
                               grants,
                               guide,
                               notifier};
    }

    FakeScheduler scheduler;
    FakeSessionSettings settings;
    FakeModifierKeySource keys;
    FakeAccessibility accessibility;
    FakeSleepNotifier sleep;
    FakeLocalAudioCapture audio;
    FakeSystemSpeechRecognizer systemSpeech;
    RecordingRecognitionDispatch dispatch;
    RecordingFinalTextPipeline finalText;
    RecordingIndicatorRouter indicators;
    FakeSceneDetector scenes;
    FakePermissionGrants grants;
    FakeAccessibilityGuide guide;
    AppNotifier notifier;
};

}  // namespace parlendo
