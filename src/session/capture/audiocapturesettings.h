#pragma once

#include "settings/sharedmodels.h"

#include <QString>

namespace parlendo {

// The settings the local recording reads, each afresh at the moment it matters.
class AudioCaptureSettings {
public:
    virtual ~AudioCaptureSettings() = default;

    // "default" (exactly so) for the system's default input, otherwise a device's UID. GUI thread.
    virtual QString inputDeviceUID() const = 0;
    virtual ASRProviderType provider() const = 0;
    // Read on the capture thread at every buffer: implementations must be safe to call there.
    virtual bool vadEnabled() const = 0;
};

}  // namespace parlendo
