#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace parlendo {

// A program with its arguments, started without a shell.
struct DesktopCommand {
    QString program;
    QStringList arguments;
    bool operator==(const DesktopCommand &) const = default;
};

// The desktop's sound settings, where the microphone is chosen and unmuted: GNOME's control centre
// on GNOME, else PulseAudio's volume control; each only when it is on the environment's PATH.
// Nothing when neither is.
std::optional<DesktopCommand> soundSettingsCommand(const QProcessEnvironment &environment);

// Starts the sound settings detached from us (they outlive the app), without a shell.
class SoundSettingsLauncher {
public:
    explicit SoundSettingsLauncher(QProcessEnvironment environment = QProcessEnvironment::systemEnvironment())
        : m_environment(std::move(environment))
    {}

    // True when a program was started.
    bool start() const;

private:
    QProcessEnvironment m_environment;
};

}  // namespace parlendo
