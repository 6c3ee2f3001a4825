// The translator's QML views, offscreen, bound to a view model on the scripted services: what the
// keyboard does in the input field, the two styles' object trees, a language switch, and output
// that looks like markup.
#include "settings/localization.h"
#include "translator/translatorqml.h"
#include "translatorviewrig.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

// Loads the real panel view into a window and sends it key, mouse and input method events. The
// results are read from the view model, from the back end's requests and from items found by
// object name.
class TranslatorViewsTest : public testing::Test {
protected:
    void TearDown() override
    {
        // The window is only the view's visual parent and does not own it, so it is deleted by
        // hand, while the model and the engine it is bound to still exist.
        delete m_view;
        m_window.reset();
    }

    void load(TranslatorViewModel::Style style = TranslatorViewModel::Style::floating)
    {
        TranslatorViewModel::Hooks hooks;
        hooks.close = [this] { ++m_closes; };
        // Replaces the model of an earlier load(), so a view bound to that one has to be deleted
        // first.
        m_model = std::make_unique<TranslatorViewModel>(style, m_rig.services(), hooks);
        m_engine.addImportPath(QStringLiteral("qrc:/"));
        m_rig.provideShell(m_engine);
        QQmlComponent component(&m_engine, translatorQml(QStringLiteral("TranslatorPanelView.qml")));
        ASSERT_TRUE(component.isReady()) << qPrintable(component.errorString());
        // The model is passed in at creation, so the bindings have it from their first evaluation.
        QObject *object = component.createWithInitialProperties({{"model", QVariant::fromValue(m_model.get())}});
        ASSERT_TRUE(object) << qPrintable(component.errorString());
        m_view = qobject_cast<QQuickItem *>(object);
        m_window = std::make_unique<QQuickWindow>();
        // The page gets more height than the panel, because its two panes alone need at least 200
        // + 240.
        m_window->resize(640, style == TranslatorViewModel::Style::floating ? 420 : 760);
        m_view->setParentItem(m_window->contentItem());
        m_view->setSize(m_window->size());
        m_window->show();
        // Keyboard focus is asked for only once the window is on screen, since the key events
        // below depend on it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        input()->forceActiveFocus();
        ASSERT_TRUE(input()->hasActiveFocus());
    }

    QQuickItem *item(const char *name) const { return m_view->findChild<QQuickItem *>(QLatin1String(name)); }
    QQuickItem *input() const { return item("translatorInput"); }
    // A missing item and a hidden one both count as not shown, so a style may leave a part out or
    // just hide it. An item inside a hidden parent is not visible either.
    bool shown(const char *name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(m_window.get(), key, modifiers);
    }
    // ASCII only: QTest types characters into a QWindow one key at a time.
    void type(const QString &text)
    {
        for (QChar c : text)
            QTest::keyClick(m_window.get(), c.toLatin1());
    }
    void sendInputMethod(const QString &preedit, const QString &commit = {})
    {
        QInputMethodEvent event(preedit, {});
        // A null commit, the default, leaves the event a pure composition; text given here ends
        // the composition and is inserted.
        if (!commit.isNull())
            event.setCommitString(commit);
        QCoreApplication::sendEvent(input(), &event);
    }

    // Declared first so that it goes last: the engine, the model and the window below all use its
    // services.
    test::TranslatorViewRig m_rig;
    QQmlEngine m_engine;
    std::unique_ptr<TranslatorViewModel> m_model;
    std::unique_ptr<QQuickWindow> m_window;
    QQuickItem *m_view = nullptr;
    int m_closes = 0;
};

TEST_F(TranslatorViewsTest, ReturnSubmitsAndShiftOrAltReturnBreakTheLine)
{
    load();
    type(QStringLiteral("Bonjour"));
    EXPECT_EQ(m_model->inputText(), QStringLiteral("Bonjour"));
    key(Qt::Key_Return, Qt::ShiftModifier);
    type(QStringLiteral("a"));
    key(Qt::Key_Return, Qt::AltModifier);
    // Both line breaks went into the text and neither started a run: "Bonjour", Shift-Return, "a",
    // Alt-Return.
    EXPECT_EQ(m_model->inputText(), QStringLiteral("Bonjour\na\n"));
    EXPECT_TRUE(m_rig.generations.isEmpty());

    key(Qt::Key_Return);
    ASSERT_EQ(m_rig.generations.size(), 1);  // submitted once, nothing inserted
    EXPECT_EQ(m_model->inputText(), QStringLiteral("Bonjour\na\n"));
    EXPECT_TRUE(m_model->isTranslating());

    // Ctrl-Return is the button: a stop while running, a new run otherwise.
    key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(m_model->isTranslating());
    // The keypad's Enter has to work like Return. The run was stopped just above, so this press
    // starts the second one.
    key(Qt::Key_Enter, Qt::ControlModifier);
    EXPECT_EQ(m_rig.generations.size(), 2);
}

TEST_F(TranslatorViewsTest, CtrlReturnIsTheButtonWhereverTheKeyboardIsInTheView)
{
    load();
    type(QStringLiteral("Bonjour"));
    // Takes the focus out of the input field, so the shortcut cannot depend on the field's own key
    // handling.
    item("card")->forceActiveFocus();
    ASSERT_FALSE(input()->hasActiveFocus());
    key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(m_rig.generations.size(), 1);
    EXPECT_TRUE(m_model->isTranslating());

    m_rig.stream(0, QStringLiteral("Hello"));
    m_rig.env.scheduler.runDue();
    QQuickItem *output = item("translatorOutput");
    ASSERT_TRUE(output && output->isVisible());
    // The output can take the focus too, and there the same keys must stop the run that is still
    // open.
    output->forceActiveFocus();
    key(Qt::Key_Enter, Qt::ControlModifier);
    EXPECT_FALSE(m_model->isTranslating());
}

TEST_F(TranslatorViewsTest, ThePinButtonSwitchesBetweenItsTwoSymbols)
{
    load();
    QQuickItem *button = item("pinButton");
    QQuickItem *symbol = item("pinSymbol");
    ASSERT_TRUE(button && symbol);
    const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    // Each pass checks the state and then clicks, so a click is judged by the next pass: unpinned,
    // pinned, unpinned again. The symbol and the stored setting must agree each time.
    for (const char *expected : {"pin", "pin.fill", "pin"}) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(symbol->property("symbol").toString(), QLatin1String(expected));
        EXPECT_EQ(m_rig.env.settings.translatorPanelPinned(), QLatin1String(expected) == QLatin1String("pin.fill"));
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre);
    }
}

TEST_F(TranslatorViewsTest, APendingCompositionNeitherSubmitsNorChangesTheText)
{
    load();
    type(QStringLiteral("ab"));
    // Text still being composed belongs to the field alone: the model stays at "ab" through "ni"
    // and "nih" until the commit arrives.
    sendInputMethod(QStringLiteral("ni"));
    EXPECT_TRUE(input()->property("inputMethodComposing").toBool());
    EXPECT_EQ(m_model->inputText(), QStringLiteral("ab"));
    sendInputMethod(QStringLiteral("nih"));
    EXPECT_EQ(m_model->inputText(), QStringLiteral("ab"));
    EXPECT_TRUE(m_rig.generations.isEmpty());

    // An empty composition with a commit ends the composing: "ab" becomes "ab你", and still nothing
    // is submitted.
    sendInputMethod({}, QStringLiteral("你"));
    EXPECT_FALSE(input()->property("inputMethodComposing").toBool());
    EXPECT_EQ(m_model->inputText(), QStringLiteral("ab你"));
    EXPECT_TRUE(m_rig.generations.isEmpty());
}

TEST_F(TranslatorViewsTest, PastedHtmlArrivesAsPlainText)
{
    load();
    auto *mime = new QMimeData;
    mime->setHtml(QStringLiteral("<b>bold</b> <i>move</i>"));
    mime->setText(QStringLiteral("bold move"));
    // The clipboard takes ownership of the data, so the test does not delete it. Both formats are
    // on offer, and the field has to take the plain one.
    QGuiApplication::clipboard()->setMimeData(mime);
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(m_model->inputText(), QStringLiteral("bold move"));
}

TEST_F(TranslatorViewsTest, TextSetFromTheModelReplacesTheField)
{
    load();
    // Typing first means that the user has already edited the field; a text set in the model must
    // still replace it, as a swap requires.
    type(QStringLiteral("hola"));
    m_model->setInputText(QStringLiteral("swapped in"));
    EXPECT_EQ(input()->property("text").toString(), QStringLiteral("swapped in"));
}

TEST_F(TranslatorViewsTest, OutputThatLooksLikeMarkupIsShownAsWritten)
{
    load();
    type(QStringLiteral("Il fait beau aujourd'hui"));
    key(Qt::Key_Return);
    ASSERT_EQ(m_rig.generations.size(), 1);
    m_rig.answer(0, QStringLiteral("<b>fine</b> &amp; <i>warm</i>"));
    QQuickItem *output = item("translatorOutput");
    ASSERT_TRUE(output);
    EXPECT_TRUE(output->isVisible());
    EXPECT_EQ(output->property("text").toString(), QStringLiteral("<b>fine</b> &amp; <i>warm</i>"));
    // Read as markup, the text would come down to "fine & warm", which is 11 characters.
    EXPECT_EQ(output->property("length").toInt(), 29);  // every character, tags included
}

TEST_F(TranslatorViewsTest, FloatingAndEmbeddedTrees)
{
    load(TranslatorViewModel::Style::floating);
    EXPECT_TRUE(shown("card"));
    EXPECT_TRUE(shown("floatingHeader"));
    EXPECT_TRUE(shown("pinButton"));
    EXPECT_TRUE(shown("closeButton"));
    EXPECT_FALSE(shown("pageHeader"));
    key(Qt::Key_Escape);
    // Escape closes the floating panel. The counter is kept across both loads, so the same value
    // further down shows that the embedded page ignores the key.
    EXPECT_EQ(m_closes, 1);

    TearDown();
    // TearDown() runs once more at the end of the test. With the pointer cleared, a load() that
    // fails early leaves nothing to be deleted twice.
    m_view = nullptr;
    load(TranslatorViewModel::Style::embedded);
    EXPECT_FALSE(shown("card"));
    EXPECT_FALSE(shown("floatingHeader"));
    EXPECT_FALSE(shown("pinButton"));
    EXPECT_TRUE(shown("pageHeader"));
    EXPECT_TRUE(shown("hotkeyChip"));
    key(Qt::Key_Escape);
    EXPECT_EQ(m_closes, 1);
    // The panes fill the page at their minimum heights or more.
    EXPECT_GE(item("sourcePane")->height(), 200);
    EXPECT_GE(item("targetPane")->height(), 240);
}

// The language menus highlight their rows in the theme's accent, as every menu of the app does.
TEST_F(TranslatorViewsTest, TheMenusHighlightInTheThemesAccent)
{
    load(TranslatorViewModel::Style::embedded);
    // The chip hands out its menu as a property. The menu is then driven by method and property
    // names, without its C++ type.
    auto *menu = item("sourceChip")->property("menu").value<QObject *>();
    ASSERT_TRUE(menu);
    QMetaObject::invokeMethod(menu, "open");
    // A menu may open with a transition, so the test waits for `opened` instead of reading it
    // straight away.
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 5000));
    QQuickItem *row = nullptr;
    // `row` stays null if the call fails or there is no such row, which the check below catches.
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, 0));
    ASSERT_TRUE(row);
    auto *palette = row->property("palette").value<QObject *>();
    ASSERT_TRUE(palette);
    EXPECT_EQ(palette->property("highlight").value<QColor>(), m_rig.colors.accent());
    EXPECT_EQ(palette->property("highlightedText").value<QColor>(), QColor(Qt::white));
    // The menu is closed and gone before TearDown() deletes the page under it.
    QMetaObject::invokeMethod(menu, "close");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }, 5000));
}

// Each of the page's menus, from the keyboard: its chip opens it with Space, Down moves to a row,
// Space chooses it; the page then goes, and the window with it, without a crash freeing the rows.
TEST_F(TranslatorViewsTest, EveryMenuOpensChoosesAndGoesWithThePage)
{
    load(TranslatorViewModel::Style::embedded);
    const struct {
        const char *chip;
        // Null means that the menu is the chip's own `menu` property; the model menu is looked up
        // by object name instead.
        const char *menu;
    } menus[] = {{"hotkeyChip", nullptr}, {"sourceChip", nullptr}, {"targetChip", nullptr}, {"modelChip", "modelMenu"}};
    for (const auto &m : menus) {
        SCOPED_TRACE(m.chip);
        QQuickItem *chip = item(m.chip);
        ASSERT_TRUE(chip);
        auto *menu =
            m.menu ? m_view->findChild<QObject *>(QLatin1String(m.menu)) : chip->property("menu").value<QObject *>();
        ASSERT_TRUE(menu);
        // The keys go to whichever item has the focus, so each chip gets it before Space can open
        // its menu.
        chip->forceActiveFocus(Qt::TabFocusReason);
        key(Qt::Key_Space);
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 5000));
        key(Qt::Key_Down);
        key(Qt::Key_Space);
        // Waits until the menu has gone completely, so that the next chip receives the keys and
        // not this menu.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }, 5000));
    }
}

// Clicking a row other than the checked one closes the menu and takes the choice: the rows are
// made again for the new choice while the menu handles the one that was chosen.
TEST_F(TranslatorViewsTest, ChoosingAnotherRowClosesEachMenu)
{
    // Installed before the view loads. With the rig's one model alone, the model menu would have
    // no other row to choose.
    test::TranslatorViewRig::installModel(QStringLiteral("qwen2.5-0.5b-q4"));
    load(TranslatorViewModel::Style::embedded);
    const struct {
        const char *chip;
        const char *menu;
        const char *choice;  // the view model's property the menu sets
    } menus[] = {{"hotkeyChip", nullptr, "hotkeyLabel"},
                 {"sourceChip", nullptr, "sourceLang"},
                 {"targetChip", nullptr, "targetLang"},
                 {"modelChip", "modelMenu", "modelId"}};
    for (const auto &m : menus) {
        SCOPED_TRACE(m.chip);
        QQuickItem *chip = item(m.chip);
        ASSERT_TRUE(chip);
        auto *menu =
            m.menu ? m_view->findChild<QObject *>(QLatin1String(m.menu)) : chip->property("menu").value<QObject *>();
        ASSERT_TRUE(menu);
        chip->forceActiveFocus(Qt::TabFocusReason);
        key(Qt::Key_Space);
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 5000));
        // The first row that is not the current choice: neither checked nor what the chip shows.
        const QString before = m_model->property(m.choice).toString();
        QQuickItem *row = nullptr;
        // Has no upper limit of its own: past the last row itemAt() gives null and the assertion
        // ends the test.
        for (int index = 0;; ++index) {
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, index));
            ASSERT_TRUE(row) << "no row other than the current one";
            const QString text = row->property("text").toString();
            // Skips rows without text, disabled rows, the row with the tick (U+2713) and the one
            // whose text the chip already shows. What is left must change the choice.
            if (!text.isEmpty() && row->isEnabled() && !text.contains(QChar(0x2713))
                && text != chip->property("text").toString())
                break;
        }
        // The row's centre is turned into scene coordinates, which are what a click on the window
        // expects.
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {},
                          row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }, 5000));
        // The menu closing is not enough: the property must differ from its value before the
        // click, so the choice has reached the model.
        EXPECT_NE(m_model->property(m.choice).toString(), before);
    }
}

TEST_F(TranslatorViewsTest, ALanguageSwitchRerendersTheTexts)
{
    load();
    // Looks for a visible item with exactly the title of that language, wherever it is in the
    // view, so it does not depend on the title's object name.
    const auto titleShown = [this](AppSupportedLocale locale) {
        const QString title = localizedText(QStringLiteral("translator.title"), locale);
        for (QQuickItem *child : m_view->findChildren<QQuickItem *>()) {
            if (child->isVisible() && child->property("text").toString() == title)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(titleShown(AppSupportedLocale::en));
    // No reload and no turn of the event loop follows: the visible texts must change through their
    // bindings during this call.
    m_rig.env.settings.setInterfaceLanguage(AppInterfaceLanguage::simplifiedChinese);
    EXPECT_TRUE(titleShown(AppSupportedLocale::zhHans));
    // The old title must be gone as well, so a view that showed both languages would not pass.
    EXPECT_FALSE(titleShown(AppSupportedLocale::en));
}

}  // namespace
}  // namespace parlendo
