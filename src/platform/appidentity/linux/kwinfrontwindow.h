#pragma once

#include "platform/appidentity/frontwindowsource.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace parlendo {

// A window as KWin names it: its process and resource class (a Wayland window's app_id, an
// XWayland window's WM_CLASS class).
struct KWinView {
    qint64 processId = 0;
    QString resourceClass;
    quint64 window = 0;  // stays the same while the window lives

    bool operator==(const KWinView &) const = default;
};

// The window in front as KWin tells it: a script loaded into KWin through its scripting D-Bus
// interface calls back at every activation, for every window, native Wayland or XWayland, with
// or without accessibility. Until KWin has answered (or when it never does: no KWin, scripting
// off), `fallback` (which must outlive this) answers. The script is unloaded when this goes. GUI
// thread only.
class KWinFrontWindow final : public QObject, public FrontWindowSource, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.dev.ParlendoAi.KWinFrontWindow")
public:
    static inline const QString kObjectPath = QStringLiteral("/com/dev/ParlendoAi/KWinFrontWindow");

    KWinFrontWindow(QDBusConnection bus, FrontWindowSource &fallback);
    ~KWinFrontWindow() override;

    // Loads and runs the script; false (with the reason logged) when KWin refused it.
    bool start();

    std::optional<qint64> processId() override;
    std::optional<quint64> window() override;
    // The window in front once KWin told it; an empty view when nothing is active.
    std::optional<KWinView> activeView() const { return m_view; }

public slots:
    // Called by the script in KWin.
    Q_SCRIPTABLE void activated(const QString &resourceClass, int processId, const QString &internalId);

private:
    QDBusConnection m_bus;
    FrontWindowSource &m_fallback;
    QTemporaryDir m_scriptDir;
    QString m_pluginName;
    QString m_kwinService;  // KWin's unique name on the bus
    bool m_loaded = false;
    std::optional<KWinView> m_view;
};

}  // namespace parlendo
