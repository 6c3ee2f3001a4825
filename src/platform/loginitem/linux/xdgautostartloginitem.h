#pragma once

#include "platform/loginitem/loginitem.h"

#include <QString>

namespace parlendo {

// The login item as an XDG autostart entry, $XDG_CONFIG_HOME/autostart/com.dev.ParlendoAi.desktop
// (the path is resolved at each call). No file: never set up. "Hidden=true" (or GNOME's
// "X-GNOME-Autostart-enabled=false"): the user's "off", which desktops honour and which we keep
// rather than delete, so that the next start does not take it for a first run.
class XdgAutostartLoginItem final : public LoginItem {
public:
    // executablePath: the program the desktop runs at login.
    explicit XdgAutostartLoginItem(QString executablePath);

    static QString entryPath();

    Status status() const override;
    Result<void> registerItem() override;
    Result<void> unregisterItem() override;

private:
    Result<void> writeEntry(bool enabled);

    QString m_executablePath;
};

// One argument of an "Exec=" value as the Desktop Entry rules want it written in the file: quoted
// when it holds a reserved character, '"', '`', '$' and '\' escaped inside the quotes, '%' doubled,
// and then the string-value escapes ('\' doubled, line breaks and tabs as \n, \r, \t).
QString desktopExecArgument(const QString &argument);

}  // namespace parlendo
