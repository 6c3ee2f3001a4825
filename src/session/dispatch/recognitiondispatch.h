#pragma once

#include "settings/sharedmodels.h"

#include <QtGlobal>

namespace parlendo {

// Stops the capture and hands the recording to the recogniser of the provider. Whatever it later
// reports to the session names the session it was started for, so a late answer is told apart
// from the current session's.
class RecognitionDispatch {
public:
    virtual ~RecognitionDispatch() = default;

    virtual void stopAndRecognize(ASRProviderType provider, quint64 session) = 0;
};

}  // namespace parlendo
