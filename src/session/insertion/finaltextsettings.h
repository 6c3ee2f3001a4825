#pragma once

#include "settings/interfacelanguage.h"
#include "settings/sharedmodels.h"

namespace parlendo {

// The settings the final-text pipeline and the insertion read, each read afresh when a decision
// needs it.
class FinalTextSettings {
public:
    virtual ~FinalTextSettings() = default;

    virtual ASRProviderType provider() const = 0;
    virtual bool punctuationEnabled() const = 0;
    virtual bool typewriterOutputEnabled() const = 0;
    // The language of the notices the insertion shows.
    virtual AppSupportedLocale interfaceLocale() const = 0;
};

}  // namespace parlendo
