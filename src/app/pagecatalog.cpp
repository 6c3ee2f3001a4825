#include "app/pagecatalog.h"

#include "app/sidebarmodel.h"

namespace parlendo {

PageCatalog::PageCatalog(QObject *parent) : QObject(parent) {}

void PageCatalog::add(SidebarItem item, QUrl source, MakeProperties makeProperties)
{
    m_pages[item] = Page{std::move(source), std::move(makeProperties)};
}

const PageCatalog::Page *PageCatalog::find(const QString &id) const
{
    const std::optional<SidebarItem> item = sidebarItemFromId(id);
    if (!item)
        return nullptr;
    const auto found = m_pages.find(*item);
    return found == m_pages.end() ? nullptr : &found->second;
}

QString PageCatalog::source(const QString &id) const
{
    const Page *page = find(id);
    return page ? page->source.toString() : QString();
}

QVariantMap PageCatalog::properties(const QString &id)
{
    // What an earlier page made but never handed over (its file failed to load) goes now.
    delete m_pending;
    m_pending = new QObject(this);
    const Page *page = find(id);
    return page && page->makeProperties ? page->makeProperties(m_pending) : QVariantMap();
}

void PageCatalog::adopt(QObject *page)
{
    if (!m_pending)
        return;
    if (!page) {
        delete m_pending;
        return;
    }
    // What the page binds to outlives it: were it the page's child, it would go while the page's
    // items still stand, and each binding on it would fail once more on the way out.
    connect(page, &QObject::destroyed, m_pending.data(), &QObject::deleteLater);
    m_pending = nullptr;
}

}  // namespace parlendo
