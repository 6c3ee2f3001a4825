#pragma once

#include "settings/sharedmodels.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <map>

namespace parlendo {

// The pages the page host shows for sidebar rows; a row without one shows the empty page. Each
// page is a QML file and the initial properties it is made with, made afresh at each show: objects
// a page makes for itself are created under `owner`, which goes once the page item it was handed
// to is gone (later, in the event loop, so that no binding of the page sees them go). GUI thread only.
class PageCatalog : public QObject {
    Q_OBJECT
public:
    using MakeProperties = std::function<QVariantMap(QObject *owner)>;

    explicit PageCatalog(QObject *parent = nullptr);

    void add(SidebarItem item, QUrl source, MakeProperties makeProperties = {});
    bool contains(SidebarItem item) const { return m_pages.contains(item); }

    // For PageHost.qml, by the row's id: the page's file ("" for none), then its properties, then
    // the loaded page (or null when it failed), which takes over what the properties made.
    Q_INVOKABLE QString source(const QString &id) const;
    Q_INVOKABLE QVariantMap properties(const QString &id);
    Q_INVOKABLE void adopt(QObject *page);

private:
    struct Page {
        QUrl source;
        MakeProperties makeProperties;
    };
    const Page *find(const QString &id) const;

    std::map<SidebarItem, Page> m_pages;
    QPointer<QObject> m_pending;
};

}  // namespace parlendo
