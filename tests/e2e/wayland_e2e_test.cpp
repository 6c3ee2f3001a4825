// The real parlendoai in a Plasma Wayland session: an X11 client under headless KWin's XWayland,
// started and stopped by `parlendoai --toggle`, dictating English and Mandarin into native Wayland
// windows: a GTK entry (its text set through accessibility), a Qt Quick field and a terminal (both
// pasted through KWin's fake input and the data-control clipboard), while another application owns
// the clipboard.
#include "dictationrig.h"
#include "qttextwindow.h"
#include "terminalwindow.h"
#include "waylandcopy.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace parlendo {
namespace {

using test::DictationRig;
using test::waylandClipboard;
using test::WaylandCopy;

const QString kSessionLine = QStringLiteral("desktop session: family=kde");
const QString kPasteCommitted = QStringLiteral("键盘路径完成(typewriter=false) → committed");

// Another application's copy in several formats (plain text, HTML, a PNG image), owned through
// the data-control protocol as a clipboard manager's would be.
class RichCopy {
public:
    static inline const QStringList kFormats{QStringLiteral("text/plain"), QStringLiteral("text/plain;charset=utf-8"),
                                             QStringLiteral("text/html"), QStringLiteral("image/png")};

    ::testing::AssertionResult awaitOwned()
    {
        if (m_owner.firstLine() != "owned")
            return ::testing::AssertionFailure() << "the data-control owner never took the clipboard";
        for (const QString &format : kFormats)
            m_offered.append(waylandClipboard(format));
        if (!m_offered.constLast().startsWith("\x89PNG") || m_offered.contains(QByteArray()))
            return ::testing::AssertionFailure() << "the clipboard does not offer every format: " << described();
        return ::testing::AssertionSuccess();
    }

    // Every format is on the clipboard again, byte for byte.
    ::testing::AssertionResult awaitWhole() const
    {
        if (QTest::qWaitFor([&] { return offeredNow() == m_offered; }, DictationRig::kWaitMs))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the clipboard offers " << described();
    }

private:
    static QByteArrayList offeredNow()
    {
        QByteArrayList now;
        for (const QString &format : kFormats)
            now.append(waylandClipboard(format));
        return now;
    }
    static std::string described()
    {
        const QByteArrayList now = offeredNow();
        QStringList formats;
        for (qsizetype i = 0; i < kFormats.size(); ++i) {
            formats << kFormats.at(i) + QStringLiteral(": ")
                           + (kFormats.at(i).startsWith(QLatin1String("image/"))
                                  ? QStringLiteral("%1 bytes").arg(now.at(i).size())
                                  : QStringLiteral("'%1'").arg(QString::fromUtf8(now.at(i))));
        }
        return formats.join(QStringLiteral(", ")).toStdString();
    }

    test::HelperProcess m_owner{QStringLiteral(PARLENDO_DATA_CONTROL_OWNER)};
    QByteArrayList m_offered;
};

// A user speaks once the app's own window has let the focus go.
bool appWindowLetsTheFocusGo(DictationRig &rig)
{
    return QTest::qWaitFor([&] { return !rig.app().isWindowActive(QStringLiteral("ParlendoAi")); },
                           DictationRig::kWaitMs);
}

DictationRig::Dictation byToggle(const QString &committedLine = QStringLiteral("→ committed"))
{
    DictationRig::Dictation dictation;
    dictation.trigger = DictationRig::Dictation::Trigger::toggle;
    dictation.committedLine = committedLine;
    return dictation;
}

// The app's latest session line (it says it again as each road becomes known) names the roads
// KWin gives it.
::testing::AssertionResult sessionLineNamesKWinsRoads(DictationRig &rig)
{
    const QString output = rig.app().output();
    const QString line = output.mid(output.lastIndexOf(kSessionLine)).section(QLatin1Char('\n'), 0, 0);
    if (line.contains(QStringLiteral(" keys=fake-input")) && line.contains(QStringLiteral(" clipboard=data-control")))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << qPrintable(line);
}

// A native Wayland window with a text field.
class NativeField {
public:
    virtual ~NativeField() = default;
    // Waits until the compositor gave the field the keyboard focus.
    virtual ::testing::AssertionResult awaitFocus() = 0;
    virtual std::optional<QString> currentText() = 0;
    virtual QString initialText() const = 0;
    // The trace line that ends this field's insertion road, with the typewriter on or off.
    virtual QString committedLine(bool typewriter) const = 0;
};

// GTK 3's entry takes the text through accessibility, a character at a time with the typewriter on.
class GtkField final : public NativeField {
public:
    GtkField() : m_window(QStringLiteral("parlendo-kwin-gtk"), test::GtkTextWindow::Field::text) {}
    ::testing::AssertionResult awaitFocus() override
    {
        if (m_window.awaitFocus())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << qPrintable(m_window.failure());
    }
    std::optional<QString> currentText() override { return m_window.currentText(); }
    QString initialText() const override { return QStringLiteral("hello field"); }
    QString committedLine(bool typewriter) const override
    {
        return typewriter ? QStringLiteral("打字机 AX 完成（已验证） → committed") : QStringLiteral("→ committed");
    }

private:
    test::GtkTextWindow m_window;
};

// Qt Quick's field takes no accessibility write: the text is pasted.
class QtQuickField final : public NativeField {
public:
    QtQuickField() : m_window(QStringLiteral("parlendo-kwin-quick"), test::QtTextWindow::Platform::wayland) {}
    ::testing::AssertionResult awaitFocus() override
    {
        if (m_window.awaitFocus())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << qPrintable(m_window.failure());
    }
    std::optional<QString> currentText() override { return m_window.currentText(); }
    QString initialText() const override { return test::QtTextWindow::kInitialText; }
    // Even with the typewriter on: the dictated texts hold characters outside the layout.
    QString committedLine(bool) const override { return kPasteCommitted; }

private:
    test::QtTextWindow m_window;
};

enum class Toolkit { gtk, qtQuick };
enum class Language { english, mandarin };

struct FieldCase {
    const char *name;
    Toolkit toolkit;
    Language language;
    bool typewriter = false;
};

std::string caseName(const testing::TestParamInfo<FieldCase> &info) { return info.param.name; }
void PrintTo(const FieldCase &field, std::ostream *out) { *out << field.name; }

// KWin gives the focus to the window that maps last: the field opens after the app's window.
std::unique_ptr<NativeField> openField(Toolkit toolkit)
{
    if (toolkit == Toolkit::qtQuick)
        return std::make_unique<QtQuickField>();
    qputenv("GDK_BACKEND", "wayland");
    auto field = std::make_unique<GtkField>();
    qunsetenv("GDK_BACKEND");
    return field;
}

class DictationUnderKWin : public testing::TestWithParam<FieldCase> {};

// The text lands once, still once after the clipboard went back (a second paste would have come by
// then), in one history row; the session line names the roads; the other application's copy is
// whole again. Mandarin lies outside the session's keyboard layout: with the typewriter on, the
// Qt field gets it by paste, not as keys.
TEST_P(DictationUnderKWin, TwoTogglesDictateIntoANativeWaylandFieldOnceAndTheClipboardComesBackWhole)
{
    const FieldCase road = GetParam();
    const bool mandarin = road.language == Language::mandarin;
    DictationRig rig({DictationRig::WindowManager::none, road.typewriter, DictationRig::Session::kwin, mandarin});
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.app().waitForOutput(kSessionLine, DictationRig::kWaitMs));
    const std::unique_ptr<NativeField> field = openField(road.toolkit);
    ASSERT_TRUE(field->awaitFocus());
    ASSERT_TRUE(appWindowLetsTheFocusGo(rig));
    RichCopy copy;
    ASSERT_TRUE(copy.awaitOwned());

    ASSERT_TRUE(rig.dictate(mandarin ? DictationRig::mandarinWav() : DictationRig::englishWav(),
                            byToggle(field->committedLine(road.typewriter))))
        << qPrintable(rig.app().output());

    const QString dictated = mandarin ? DictationRig::kDictatedMandarin : DictationRig::kDictatedText;
    const QString expected = field->initialText() + dictated;
    QString text;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            text = field->currentText().value_or(QString());
            return text == expected;
        },
        DictationRig::kWaitMs))
        << "field: " << qPrintable(text);
    EXPECT_TRUE(copy.awaitWhole());
    EXPECT_EQ(field->currentText(), expected);
    EXPECT_EQ(rig.historyTexts(), QStringList{dictated});
    EXPECT_TRUE(sessionLineNamesKWinsRoads(rig));
}

INSTANTIATE_TEST_SUITE_P(Fields, DictationUnderKWin,
                         testing::Values(FieldCase{"GtkEnglish", Toolkit::gtk, Language::english},
                                         FieldCase{"GtkMandarin", Toolkit::gtk, Language::mandarin},
                                         FieldCase{"GtkMandarinTypewriter", Toolkit::gtk, Language::mandarin, true},
                                         FieldCase{"QtQuickEnglish", Toolkit::qtQuick, Language::english},
                                         FieldCase{"QtQuickMandarin", Toolkit::qtQuick, Language::mandarin},
                                         FieldCase{"QtQuickMandarinTypewriter", Toolkit::qtQuick, Language::mandarin,
                                                   true}),
                         caseName);

struct TerminalCase {
    const char *name;
    bool accessible;  // false: its toolkit's accessibility bridge is off, as in a terminal with none (foot)
};

void PrintTo(const TerminalCase &terminal, std::ostream *out) { *out << terminal.name; }

class DictationUnderKWinTerminal : public testing::TestWithParam<TerminalCase> {};

// A terminal has no editable text: the text goes by paste (Ctrl+Shift+V through fake input, the
// text on the data-control clipboard), reaches the program inside once, and the other
// application's copy comes back. KWin tells a terminal by its window, also one that exposes no
// accessibility, which would take Ctrl+V for a ^V.
TEST_P(DictationUnderKWinTerminal, ANativeTerminalGetsThePasteOnceAndTheClipboardComesBack)
{
    DictationRig rig({DictationRig::WindowManager::none, false, DictationRig::Session::kwin});
    ASSERT_TRUE(rig.start());
    qputenv("GDK_BACKEND", "wayland");
    if (!GetParam().accessible)
        qputenv("NO_AT_BRIDGE", "1");
    test::TerminalWindow terminal(test::TerminalWindow::Kind::lxterminal, QStringLiteral("parlendo-kwin-terminal"));
    qunsetenv("GDK_BACKEND");
    qunsetenv("NO_AT_BRIDGE");
    ASSERT_TRUE(terminal.isReady());
    ASSERT_TRUE(appWindowLetsTheFocusGo(rig));
    const WaylandCopy copy(QStringLiteral("copied elsewhere"));
    ASSERT_TRUE(copy.awaitOffered(DictationRig::kWaitMs));

    ASSERT_TRUE(rig.dictate(DictationRig::englishWav(), byToggle(kPasteCommitted)));

    EXPECT_TRUE(terminal.awaitOutput(DictationRig::kDictatedText.toUtf8(), DictationRig::kWaitMs))
        << terminal.output().toHex().toStdString();
    EXPECT_EQ(rig.historyTexts(), QStringList{DictationRig::kDictatedText});
    EXPECT_TRUE(copy.awaitOffered(DictationRig::kWaitMs))
        << "clipboard: " << qPrintable(QString::fromUtf8(waylandClipboard()));
}

INSTANTIATE_TEST_SUITE_P(Terminals, DictationUnderKWinTerminal,
                         testing::Values(TerminalCase{"Accessible", true}, TerminalCase{"WithoutAccessibility", false}),
                         [](const testing::TestParamInfo<TerminalCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace parlendo
