#pragma once

#include "core/result.h"

namespace parlendo {

// Whether the desktop starts the app when the user logs in. GUI thread only.
class LoginItem {
public:
    enum class Status {
        notRegistered,     // never set up: no entry at all (the app's first run)
        enabled,           // the app starts at login
        disabled,          // the user switched it off; the entry records that choice
        requiresApproval,  // the system waits for the user to allow it (not on Linux)
        notFound,          // an entry exists but cannot be read
    };

    virtual ~LoginItem() = default;

    virtual Status status() const = 0;
    // Makes the app start at login. On failure the status is left as it was.
    virtual Result<void> registerItem() = 0;
    // Stops the app starting at login and remembers that the user chose so, so that a later
    // start can tell "switched off" from "never set up". On failure the status is left as it was.
    virtual Result<void> unregisterItem() = 0;
};

}  // namespace parlendo
