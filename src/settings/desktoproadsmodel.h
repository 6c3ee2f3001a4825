#pragma once

#include "interfacelanguage.h"
#include "platform/desktopsession/desktopsession.h"

#include <QAbstractListModel>

namespace parlendo {

class Clipboard;

// The desktop session's roads for the status views: one row per road once the session is known
// (none before), each saying whether it works in this session and why not, in the interface
// language; `noted` marks a road that works with something to know about, `symbol` is its icon.
// A road that does not work may carry `advice` about a `command` the user can bind instead, which
// copyCommand() puts on the clipboard; `commandCopied` holds while the clipboard still has it.
// The probe and the clipboard must outlive the model. GUI thread only.
class DesktopRoadsModel final : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(bool known READ isKnown NOTIFY knownChanged)
    Q_PROPERTY(QString locale READ locale WRITE setLocale NOTIFY localeChanged)
public:
    enum Role {
        RoadRole = Qt::UserRole + 1,
        TitleRole,
        AvailableRole,
        ReasonRole,
        StatusRole,
        NotedRole,
        SymbolRole,
        AdviceRole,
        CommandRole,
        CommandCopiedRole
    };

    // `program` is how the command names the app (see shortcutProgram()).
    DesktopRoadsModel(const DesktopSessionProbe &probe, Clipboard &clipboard,
                      QString program = QStringLiteral("parlendoai"), QObject *parent = nullptr);

    bool isKnown() const { return m_session.has_value(); }
    // The locale's raw value ("en", "zh-Hans", …); anything else is ignored.
    QString locale() const { return rawValue(m_locale); }
    void setLocale(const QString &locale);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Puts the road's command on the clipboard; a road without one (or an unknown name) does nothing.
    Q_INVOKABLE void copyCommand(const QString &road);

signals:
    void knownChanged();
    void localeChanged();

private:
    void take(const DesktopSession &session);
    void update(const DesktopSession &session);
    bool holdsCommand(DesktopRoad road) const;

    Clipboard &m_clipboard;
    QString m_program;
    std::optional<DesktopSession> m_session;
    AppSupportedLocale m_locale = AppSupportedLocale::en;
};

}  // namespace parlendo
