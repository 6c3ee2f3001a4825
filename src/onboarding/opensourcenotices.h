#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <QtQml/qqmlregistration.h>

namespace parlendo {

// The licence kinds of the components we ship.
enum class LicenseType { mit, apache2, lgpl3, lgpl21, bsd2, isc, publicDomain };

// The badge ("MIT", "Apache 2.0", …) and the licence's standard notice, the same for every row of
// that kind.
QString badgeText(LicenseType license);
QString licenseText(LicenseType license);

// One component the application links or ships.
struct OpenSourceComponent {
    QString name;
    QString url;  // its source repository
    QString copyright;
    LicenseType license;
};

// The components, in display order; a constant.
const QList<OpenSourceComponent> &openSourceComponents();

// A repository address shown without the code host's prefix: "https://github.com/ggml-org/ggml"
// reads "ggml-org/ggml"; an address on another host stays whole.
QString repositoryLinkLabel(const QString &url);

// The notices sheet's rows. Its only action opens a row's repository in the browser. GUI thread.
class OpenSourceNoticesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
public:
    enum Role { NameRole = Qt::UserRole + 1, UrlRole, LinkLabelRole, CopyrightRole, BadgeRole, LicenseTextRole };

    explicit OpenSourceNoticesModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Opens the row's repository address with the desktop's browser; false when it could not.
    Q_INVOKABLE bool openLink(int row) const;
};

}  // namespace parlendo
