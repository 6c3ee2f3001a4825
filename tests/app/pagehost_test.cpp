// The page host over a page catalogue (offscreen): a page made with an object of its own goes
// without a binding failing on the way out, and what it was made with goes after it.
#include "app/pagecatalog.h"
#include "app/qmlservices.h"
#include "app/sidebarmodel.h"
#include "appshelltestenv.h"
#include "qmlwarningguard.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

namespace parlendo {
namespace {

// Builds the real PageHost.qml over a catalogue in which two sidebar items share one QML page,
// each made with an object named after its item. Selecting an item in the main model makes the
// host swap pages. Deferred deletions wait until the test sends them, so it can follow the order
// in which a page and its object go.
class PageHostTest : public test::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        const QUrl page = QUrl::fromLocalFile(QStringLiteral(PARLENDO_SOURCE_DIR "/tests/app/pages/BoundPage.qml"));
        for (SidebarItem item : {SidebarItem::laboratory, SidebarItem::hotkey}) {
            // The object is a child of the owner passed in, so it lives until that owner is
            // deleted.
            catalogue.add(item, page, [this, item](QObject *owner) {
                auto *made = new QObject(owner);
                made->setObjectName(sidebarItemId(item));
                madeForPages << made;
                return QVariantMap{{QStringLiteral("model"), QVariant::fromValue(made)}};
            });
        }
        // Selected before the host exists, so the host's first page is one of the two in the
        // catalogue.
        model.selectItem(SidebarItem::laboratory);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/ParlendoAi/App/PageHost.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // Initial properties are set before the component completes, so the host has its model and
        // pages from the start.
        host.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(
            {{QStringLiteral("mainModel"), QVariant::fromValue<QObject *>(&model)},
             {QStringLiteral("pages"), QVariant::fromValue(&catalogue)}})));
        ASSERT_NE(host, nullptr);
        host->setSize({600, 400});
    }

    QQuickItem *page() const { return host->property("page").value<QQuickItem *>(); }

    PageCatalog catalogue;
    QQmlEngine engine;
    // Declared after the engine and the catalogue, and therefore destroyed before both of them.
    std::unique_ptr<QQuickItem> host;
    // These pointers turn null when their object is deleted, which is how the test sees it go.
    QList<QPointer<QObject>> madeForPages;
};

TEST_F(PageHostTest, APageGoesWithoutItsBindingsFailingAndWhatItWasMadeWithGoesAfterIt)
{
    const test::QmlWarningGuard guard;
    ASSERT_NE(page(), nullptr);
    EXPECT_EQ(page()->property("shownTitle").toString(), QStringLiteral("laboratory"));
    QPointer<QQuickItem> first = page();

    model.selectItem(SidebarItem::hotkey);
    // The new page is in place at once, before any deferred deletion has been sent.
    EXPECT_EQ(page()->property("shownTitle").toString(), QStringLiteral("hotkey"));
    ASSERT_EQ(madeForPages.size(), 2);
    // No event loop runs here, so deferred deletions have to be sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    // A second round, for a deletion that is posted only while the page itself is being deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(madeForPages[0].isNull()) << "what the first page was made with goes once the page is gone";
    EXPECT_FALSE(madeForPages[1].isNull());

    model.selectItem(SidebarItem::laboratory);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The same holds on the way back: the second page's object is gone after two rounds.
    EXPECT_TRUE(madeForPages[1].isNull());
    EXPECT_EQ(page()->property("shownTitle").toString(), QStringLiteral("laboratory"));
}

}  // namespace
}  // namespace parlendo
