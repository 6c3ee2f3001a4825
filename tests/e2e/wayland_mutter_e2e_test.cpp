// The real parlendoai in a GNOME Wayland session: an X11 client under headless mutter's XWayland,
// started and stopped by `parlendoai --toggle`, its keys going out through the RemoteDesktop
// portal (its dialog answered through accessibility, as a user would) and its text through the X
// clipboard, which mutter hands to native Wayland windows. Another application owns the X
// clipboard with text in two encodings, HTML and an image meanwhile.
#include "dictationrig.h"
#include "platform/accessibility/linux/atspiaccessibility.h"
#include "settings/localization.h"
#include "terminalwindow.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace parlendo {
namespace {

using test::clipboardAs;
using test::DictationRig;
using test::HelperProcess;

const QString kSessionLine = QStringLiteral("desktop session: family=gnome");
const QString kPasteCommitted = QStringLiteral("键盘路径完成(typewriter=false) → committed");
const QString kClipboardCommitted = QStringLiteral("剪贴板兜底完成 → committed");
// The app runs in English (no setting, an English system language).
QString manualPasteNotice()
{
    return localizedText(QStringLiteral("insertion.notice.manual_paste"), AppSupportedLocale::en);
}

// Answers the portal's "Remote desktop" dialog (accept or refuse) once it shows.
bool answerPortalDialog(const QString &verb)
{
    return test::runToEnd(QStringLiteral("/usr/bin/python3"),
                          {QStringLiteral(PARLENDO_FIXTURES_DIR "/remote_desktop_dialog.py"), verb},
                          DictationRig::kWaitMs);
}

// The app's latest session line, once it names the keys road as `keys`.
bool awaitKeysRoad(DictationRig &rig, const QString &keys)
{
    return QTest::qWaitFor(
        [&] {
            const QString output = rig.app().output();
            const QString line = output.mid(output.lastIndexOf(kSessionLine)).section(QLatin1Char('\n'), 0, 0);
            return line.contains(QStringLiteral(" keys=") + keys + QLatin1Char(' '));
        },
        DictationRig::kWaitMs);
}

// The app started in the session with the portal's dialog answered.
::testing::AssertionResult startWithDialog(DictationRig &rig, const QString &verb, const QString &keys)
{
    if (::testing::AssertionResult started = rig.start(); !started)
        return started;
    if (!answerPortalDialog(verb))
        return ::testing::AssertionFailure() << "the portal's dialog could not be answered: " << qPrintable(verb);
    if (!awaitKeysRoad(rig, keys))
        return ::testing::AssertionFailure() << "no session line with keys=" << qPrintable(keys) << " in\n"
                                             << qPrintable(rig.app().output());
    return ::testing::AssertionSuccess();
}

// Another application's copy, from an X11 client: mutter offers it to Wayland clients as well. Its
// plain text is Latin-1 beside the UTF-8 of UTF8_STRING, as older X11 programs give it, and its
// image is large enough to go out in pieces.
class OtherApplicationsCopy {
public:
    OtherApplicationsCopy() { EXPECT_EQ(m_owner.firstLine(), QByteArray("owned")); }
    // Every target the owner offered is on the clipboard again, byte for byte.
    ::testing::AssertionResult awaitWhole()
    {
        const auto whole = [&] {
            return std::all_of(targets().begin(), targets().end(),
                               [](const auto &target) { return clipboardAs(target.first) == target.second; });
        };
        if (QTest::qWaitFor(whole, DictationRig::kWaitMs))
            return ::testing::AssertionSuccess();
        ::testing::AssertionResult failure = ::testing::AssertionFailure();
        for (const auto &[target, bytes] : targets())
            failure << target.toStdString() << ": " << clipboardAs(target).left(40).toHex().toStdString() << "\n";
        return failure;
    }

private:
    using Targets = QList<std::pair<QString, QByteArray>>;
    static const Targets &targets()
    {
        static const Targets kTargets = [] {
            QByteArray image("\x89PNG\r\n\x1a\n");
            for (int i = 0; image.size() < 300 * 1024; ++i)
                image.append(char(i * 7 % 251));
            return Targets{{QStringLiteral("UTF8_STRING"), QStringLiteral("déjà vu").toUtf8()},
                           {QStringLiteral("text/plain"), "d\xe9j\xe0 vu"},
                           {QStringLiteral("text/html"), "<b>old</b>"},
                           {QStringLiteral("image/png"), image}};
        }();
        return kTargets;
    }
    static QStringList ownerArguments(const QTemporaryDir &files)
    {
        QStringList arguments;
        for (const auto &[target, bytes] : targets()) {
            QFile file(files.filePath(QString::number(arguments.size())));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
            arguments << target << file.fileName();
        }
        return arguments;
    }

    QTemporaryDir m_files;
    HelperProcess m_owner{QStringLiteral(PARLENDO_X11_CLIPBOARD_OWNER), ownerArguments(m_files)};
};

// A native Wayland window with a text field, opened after the app's window (mutter gives the
// focus to the window that maps last) and in front once accessibility says so, as the app asks it.
class NativeTarget {
public:
    virtual ~NativeTarget() = default;
    virtual qint64 pid() const = 0;
    // Every text the field showed, oldest first.
    virtual QStringList texts() = 0;
    virtual QString initialText() const = 0;
    // The trace line that ends this field's insertion road.
    virtual QString committedLine() const = 0;

    // In front as accessibility tells it, and the app's own window has let the focus go, as it has
    // by the time a user speaks.
    ::testing::AssertionResult awaitFront(DictationRig &rig)
    {
        m_accessibility.followWaylandSession();
        if (!QTest::qWaitFor(
                [&] { return m_accessibility.activeProcessId() == pid() && m_accessibility.focusedElement(); },
                DictationRig::kWaitMs))
            return ::testing::AssertionFailure()
                   << "the window of pid " << pid()
                   << " is not in front: " << m_accessibility.activeProcessId().value_or(-1);
        if (!QTest::qWaitFor([&] { return !rig.app().isWindowActive(QStringLiteral("ParlendoAi")); },
                             DictationRig::kWaitMs))
            return ::testing::AssertionFailure() << "the app's window stays active";
        return ::testing::AssertionSuccess();
    }
    QString text()
    {
        const QStringList shown = texts();
        return shown.isEmpty() ? initialText() : shown.last();
    }

private:
    AtspiAccessibility m_accessibility;
};

// GTK 3's entry takes the text through accessibility.
class GtkTarget final : public NativeTarget {
public:
    GtkTarget() : m_window(QStringLiteral("parlendo-mutter-gtk"), test::GtkTextWindow::Field::text)
    {
        EXPECT_TRUE(m_window.awaitFocus()) << qPrintable(m_window.failure());
    }
    qint64 pid() const override { return m_window.pid(); }
    QStringList texts() override
    {
        const std::optional<QString> now = m_window.currentText();
        return now ? QStringList{*now} : QStringList{};
    }
    QString initialText() const override { return QStringLiteral("hello field"); }
    QString committedLine() const override { return QStringLiteral("→ committed"); }

private:
    test::GtkTextWindow m_window;
};

// Qt Quick's field takes no accessibility write: the text is pasted. Each text it shows is
// stamped into a file, so a paste that brought the wrong content shows too.
class QtQuickTarget final : public NativeTarget {
public:
    QtQuickTarget() : m_stamps(m_dir.filePath(QStringLiteral("stamps"))), m_field(started(m_stamps))
    {
        EXPECT_EQ(m_field->firstLine(), QByteArray("shown"));
    }
    qint64 pid() const override { return m_field->pid(); }
    QStringList texts() override
    {
        QFile file(m_stamps);
        QStringList shown;
        if (!file.open(QIODevice::ReadOnly))
            return shown;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                shown << QString::fromUtf8(line).section(QLatin1Char(' '), 1);
        }
        return shown;
    }
    QString initialText() const override { return QStringLiteral("quick field"); }
    QString committedLine() const override { return kPasteCommitted; }

private:
    static std::unique_ptr<HelperProcess> started(const QString &stamps)
    {
        // The helper inherits the test's environment, whose Qt programs run on XWayland.
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        qputenv("QT_QPA_PLATFORM", "wayland");
        qputenv("PARLENDO_TEXT_STAMPS", stamps.toUtf8());
        auto field = std::make_unique<HelperProcess>(QStringLiteral(PARLENDO_QTQUICK_TEXT_WINDOW),
                                                     QStringList{QStringLiteral("parlendo-mutter-quick")});
        qputenv("QT_QPA_PLATFORM", platform);
        qunsetenv("PARLENDO_TEXT_STAMPS");
        return field;
    }

    QTemporaryDir m_dir;
    QString m_stamps;
    std::unique_ptr<HelperProcess> m_field;
};

// A VTE terminal has no editable text: the text is pasted with the terminal's chord, and the
// program inside reads it.
class TerminalTarget final : public NativeTarget {
public:
    TerminalTarget() : m_terminal(test::TerminalWindow::Kind::lxterminal, QStringLiteral("parlendo-mutter-terminal"))
    {
        EXPECT_TRUE(m_terminal.isReady());
    }
    qint64 pid() const override { return m_terminal.pid(); }
    QStringList texts() override
    {
        const QByteArray read = m_terminal.output();
        return read.isEmpty() ? QStringList{} : QStringList{QString::fromUtf8(read)};
    }
    QString initialText() const override { return {}; }
    QString committedLine() const override { return kPasteCommitted; }

private:
    test::TerminalWindow m_terminal;
};

enum class Field { gtk, quick, terminal };

std::unique_ptr<NativeTarget> openTarget(Field field)
{
    qputenv("GDK_BACKEND", "wayland");
    std::unique_ptr<NativeTarget> target;
    switch (field) {
    case Field::gtk:
        target = std::make_unique<GtkTarget>();
        break;
    case Field::quick:
        target = std::make_unique<QtQuickTarget>();
        break;
    case Field::terminal:
        target = std::make_unique<TerminalTarget>();
        break;
    }
    qunsetenv("GDK_BACKEND");
    return target;
}

DictationRig::Dictation byToggle(const QString &committedLine)
{
    DictationRig::Dictation dictation;
    dictation.trigger = DictationRig::Dictation::Trigger::toggle;
    dictation.committedLine = committedLine;
    return dictation;
}

struct TargetCase {
    const char *name;
    Field field;
    bool mandarin;
    bool typewriter = false;
};

std::string caseName(const testing::TestParamInfo<TargetCase> &info) { return info.param.name; }
void PrintTo(const TargetCase &target, std::ostream *out) { *out << target.name; }

class DictationUnderMutter : public testing::TestWithParam<TargetCase> {};

// The text lands once, with no other text on the way (a paste that read the other application's
// copy would show it), and the other application's copy is whole on the clipboard afterwards.
// Mandarin has no keysym in the session's layout: with the typewriter on it is pasted all the same.
// A terminal, known by its accessible role, gets Ctrl+Shift+V from the portal's keysyms.
TEST_P(DictationUnderMutter, TheTextLandsOnceInANativeWaylandFieldAndTheClipboardComesBackWhole)
{
    const TargetCase road = GetParam();
    DictationRig::Options options{DictationRig::WindowManager::none, road.typewriter, DictationRig::Session::mutter};
    options.mandarin = road.mandarin;
    DictationRig rig(options);
    ASSERT_TRUE(startWithDialog(rig, QStringLiteral("accept"), QStringLiteral("portal")));
    OtherApplicationsCopy copy;
    const std::unique_ptr<NativeTarget> target = openTarget(road.field);
    ASSERT_TRUE(target->awaitFront(rig));

    ASSERT_TRUE(rig.dictate(road.mandarin ? DictationRig::mandarinWav() : DictationRig::englishWav(),
                            byToggle(target->committedLine())))
        << qPrintable(rig.app().output());

    const QString dictated = road.mandarin ? DictationRig::kDictatedMandarin : DictationRig::kDictatedText;
    const QString expected = target->initialText() + dictated;
    EXPECT_TRUE(QTest::qWaitFor([&] { return target->text() == expected; }, DictationRig::kWaitMs))
        << qPrintable(target->texts().join(QLatin1Char('|')));
    for (const QString &shown : target->texts()) {
        EXPECT_TRUE(expected.startsWith(shown)) << "the field showed " << qPrintable(shown);
    }
    EXPECT_EQ(rig.historyTexts(), QStringList{dictated});
    EXPECT_TRUE(copy.awaitWhole());
    if (road.typewriter) {
        EXPECT_EQ(rig.count(QStringLiteral("commitFinal 有字符无法按键输入，改走粘贴")), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, DictationUnderMutter,
                         testing::Values(TargetCase{"GtkEnglish", Field::gtk, false},
                                         TargetCase{"GtkMandarin", Field::gtk, true},
                                         TargetCase{"QtQuickEnglish", Field::quick, false},
                                         TargetCase{"QtQuickMandarin", Field::quick, true},
                                         TargetCase{"QtQuickMandarinTypewriter", Field::quick, true, true},
                                         TargetCase{"LxterminalEnglish", Field::terminal, false}),
                         caseName);

// Refused, the portal sends no key: the text waits on the clipboard with the notice of a paste
// that could not be made, and nothing says it was pasted.
TEST(DictationUnderMutterRefused, ARefusedDialogLeavesTheTextOnTheClipboardWithTheManualPasteNotice)
{
    DictationRig rig({DictationRig::WindowManager::none, false, DictationRig::Session::mutter});
    ASSERT_TRUE(startWithDialog(rig, QStringLiteral("refuse"), QStringLiteral("unavailable(portal-refused)")));
    OtherApplicationsCopy copy;
    const std::unique_ptr<NativeTarget> target = openTarget(Field::quick);
    ASSERT_TRUE(target->awaitFront(rig));

    ASSERT_TRUE(rig.dictate(DictationRig::englishWav(), byToggle(kClipboardCommitted)))
        << qPrintable(rig.app().output());

    EXPECT_EQ(QString::fromUtf8(clipboardAs(QStringLiteral("UTF8_STRING"))), DictationRig::kDictatedText);
    EXPECT_EQ(rig.count(kPasteCommitted), 0);
    EXPECT_EQ(target->text(), target->initialText());
    EXPECT_EQ(rig.historyTexts(), QStringList{DictationRig::kDictatedText});
    // The Home page holds the session's last error (below its fold in this small window).
    EXPECT_TRUE(rig.app().waitForAccessible(QStringLiteral("label"), manualPasteNotice(), DictationRig::kWaitMs))
        << qPrintable(rig.app().accessibleTree(test::AppLauncher::Texts::with).join(QLatin1Char('\n')));
}

}  // namespace
}  // namespace parlendo
