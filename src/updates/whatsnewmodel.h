#pragma once

#include "updates/whatsnewrelease.h"

#include <QAbstractListModel>

#include <qqmlintegration.h>

#include <optional>

namespace parlendo {

class DefaultsStore;
class Localizer;

// The what's-new sheet's content: the release due when it was made (or none), one row per feature
// with its texts looked up in the interface language. GUI thread only; the store and localizer
// must outlive it.
class WhatsNewModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the app for the what's-new sheet")
    Q_PROPERTY(bool hasRelease READ hasRelease CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString versionLine READ versionLine CONSTANT)
    Q_PROPERTY(QString continueText READ continueText NOTIFY textsChanged)

public:
    enum Role { IconRole = Qt::UserRole + 1, IconColorRole, TitleRole, DescriptionRole };

    WhatsNewModel(DefaultsStore &defaults, Localizer &localizer, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool hasRelease() const { return m_release.has_value(); }
    QString title() const;
    // "v" and the release's version.
    QString versionLine() const;
    QString continueText() const;

    // The continue button: stores the version of the release due now, then asks to be closed.
    Q_INVOKABLE void markShownAndDismiss();

signals:
    void textsChanged();
    void dismissRequested();

private:
    void onLocaleChanged();

    DefaultsStore &m_defaults;
    Localizer &m_localizer;
    std::optional<WhatsNewRelease> m_release;
};

}  // namespace parlendo
