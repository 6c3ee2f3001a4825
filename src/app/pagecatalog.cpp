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
    if (page) {
        const QObjectList made = m_pending->children();
        for (QObject *object : made)
            object->setParent(page);
    }
    delete m_pending;
}

}  // namespace parlendo
