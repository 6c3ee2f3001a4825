/*
 * Checks what the user is told about the desktop roads, the ways the app reaches the desktop for
 * hotkey, key input, clipboard and accessibility. A session description goes into plain text
 * functions that give a status, an advice and a command for a road. The same description reaches
 * the views through a fake probe: detect() publishes it, DesktopRoadsModel turns it into one row
 * per road, and DesktopRoadNotices filters those rows. Until detect() is called both models are
 * empty, and later answers for a single road arrive through updateRoad(). A fake clipboard counts
 * writes and can play another application taking over.
 */
#include "platform/clipboard/fake/fakeclipboard.h"
#include "platform/desktopsession/fake/fakedesktopsessionprobe.h"
#include "settings/desktoproadnotices.h"
#include "settings/desktoproadsmodel.h"
#include "settings/desktopsessiontexts.h"
#include "settings/localization.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

// Every road of every family says in every language whether it works and why not: never a bare
// reason code, never a key.
TEST(DesktopSessionTexts, EveryRoadOfEveryFamilyHasAText)
{
    // Families are listed by hand, while locales and roads come from shared arrays, so a new
    // family has to be added here to be covered.
    for (DesktopFamily family : {DesktopFamily::x11, DesktopFamily::gnome, DesktopFamily::kde, DesktopFamily::wlroots,
                                 DesktopFamily::otherWayland}) {
        const DesktopSession session = describeSession({family, FamilyEvidence::environment});
        for (AppSupportedLocale locale : kAllAppSupportedLocales) {
            for (DesktopRoad road : kAllDesktopRoads) {
                SCOPED_TRACE((rawValue(family) + u' ' + rawValue(locale) + u' ' + rawValue(road)).toStdString());
                const QString status = desktopRoadStatusText(session, road, locale);
                // Where a road works and its reason is empty, this also demands that the status is
                // not empty.
                EXPECT_NE(status, session.road(road).reason);
                EXPECT_FALSE(status.startsWith(QLatin1String("desktop_session."))) << status.toStdString();
                EXPECT_FALSE(desktopRoadTitle(road, locale).startsWith(QLatin1String("desktop_session.")));
            }
        }
    }
}

// The key roads answer after start (the portal's dialog, KWin's permission check): each answer
// has a text of its own.
TEST(DesktopSessionTexts, EveryLaterAnswerOfTheKeyRoadHasAText)
{
    DesktopSession session = describeSession({DesktopFamily::gnome, FamilyEvidence::sessionBus});
    for (const char *reason :
         {"portal-waiting", "portal-refused", "portal-closed", "portal-missing", "fake-input-refused"}) {
        // The roads array is indexed by the enum value. An entry holds a carrier and a reason: an
        // empty carrier with a reason means the road does not work, a carrier with an empty reason
        // means it does.
        session.roads[size_t(DesktopRoad::keys)] = {{}, QString::fromLatin1(reason)};
        for (AppSupportedLocale locale : kAllAppSupportedLocales) {
            SCOPED_TRACE(std::string(reason) + ' ' + rawValue(locale).toStdString());
            const QString status = desktopRoadStatusText(session, DesktopRoad::keys, locale);
            EXPECT_FALSE(status.startsWith(QLatin1String("desktop_session.")) || status == QLatin1String(reason))
                << status.toStdString();
        }
    }
}

TEST(DesktopSessionTexts, KeysInAWaylandSessionSayThereIsNoKeyRoad)
{
    const DesktopSession session = describeSession({DesktopFamily::otherWayland, FamilyEvidence::environment});
    EXPECT_EQ(desktopRoadStatusText(session, DesktopRoad::keys, AppSupportedLocale::en),
              QStringLiteral("No key road in this session: X11 keys do not reach Wayland windows."));
    // An empty description stands for an X11 session, where keys do work, so the refusal above
    // belongs to the Wayland session.
    EXPECT_EQ(desktopRoadStatusText(describeSession({}), DesktopRoad::keys, AppSupportedLocale::en),
              QStringLiteral("Works in this session"));
}

// Starts from the usual GNOME description and replaces the keys entry with a working portal
// carrier, as if the permission had been granted. The other roads stay as they were, so the hotkey
// still has no road in this session.
DesktopSession gnomeWithPortalKeys()
{
    DesktopSession session = describeSession({DesktopFamily::gnome, FamilyEvidence::sessionBus});
    session.roads[size_t(DesktopRoad::keys)] = {QStringLiteral("portal"), {}};
    return session;
}

// GNOME shows its sharing indicator while the portal's session lives: the keys road says so in
// every language; the same carrier elsewhere, or another road, says only that it works.
TEST(DesktopSessionTexts, PortalKeysOnGnomeMentionTheSharingIndicator)
{
    const DesktopSession gnome = gnomeWithPortalKeys();
    DesktopSession kde = describeSession({DesktopFamily::kde, FamilyEvidence::sessionBus});
    // KDE gets the very same carrier, which leaves the desktop family as the only reason for a
    // different text.
    kde.roads[size_t(DesktopRoad::keys)] = {QStringLiteral("portal"), {}};
    for (AppSupportedLocale locale : kAllAppSupportedLocales) {
        SCOPED_TRACE(rawValue(locale).toStdString());
        const QString works = localizedText(QStringLiteral("desktop_session.available"), locale);
        const QString note = desktopRoadStatusText(gnome, DesktopRoad::keys, locale);
        EXPECT_NE(note, works);
        EXPECT_FALSE(note.startsWith(QLatin1String("desktop_session."))) << note.toStdString();
        EXPECT_EQ(desktopRoadStatusText(kde, DesktopRoad::keys, locale), works);
        EXPECT_EQ(desktopRoadStatusText(gnome, DesktopRoad::clipboard, locale), works);
    }
    // The wording is checked in English alone; for the other languages it is enough that the text
    // differs from the plain one and is not a key.
    EXPECT_TRUE(desktopRoadStatusText(gnome, DesktopRoad::keys, AppSupportedLocale::en).contains(u"sharing indicator"));
    // The note flag has to agree with the text, because the notices list uses it to pick working
    // roads that still need a mention.
    EXPECT_TRUE(desktopRoadHasNote(gnome, DesktopRoad::keys));
    EXPECT_FALSE(desktopRoadHasNote(kde, DesktopRoad::keys));
    EXPECT_FALSE(desktopRoadHasNote(gnome, DesktopRoad::clipboard));
    EXPECT_FALSE(desktopRoadHasNote(describeSession({}), DesktopRoad::keys));
}

// Describes a session of the given family with its hotkey entry replaced, so that a test can
// choose the carrier or the reason itself.
DesktopSession withHotkeyRoad(DesktopFamily family, RoadAvailability hotkey)
{
    return describeSessionWith(family, DesktopRoad::hotkey, std::move(hotkey));
}

// Where the hotkey has no road, every language says why, each reason in words of its own, and
// advises binding the toggle command to a desktop shortcut; where it has one there is no such
// advice, and KDE's global shortcuts and sway's bindings say what to know about them.
TEST(DesktopSessionTexts, TheHotkeyRoadSaysWhyAndWhatToBindInstead)
{
    // A road that is missing is advised, a road that works with something to know is noted, and no
    // case is both. The xwayland case keeps the reason describeSession() gives KDE by itself; the
    // other failures name theirs.
    const struct {
        const char *name;
        DesktopSession session;
        bool advised;
        bool noted;
    } cases[] = {
        {"x11", describeSession({}), false, false},
        {"portal", withHotkeyRoad(DesktopFamily::gnome, {QStringLiteral("global-shortcuts"), {}}), false, false},
        {"kglobalaccel", withHotkeyRoad(DesktopFamily::kde, {QStringLiteral("kglobalaccel"), {}}), false, true},
        {"sway", withHotkeyRoad(DesktopFamily::wlroots, {QStringLiteral("sway-bindings"), {}}), false, true},
        {"xwayland", describeSession({DesktopFamily::kde, FamilyEvidence::sessionBus}), true, false},
        {"no key source", withHotkeyRoad(DesktopFamily::otherWayland, {{}, QStringLiteral("no-hotkey-road")}), true,
         false},
        {"refused", withHotkeyRoad(DesktopFamily::gnome, {{}, QStringLiteral("refused")}), true, false},
        {"session closed", withHotkeyRoad(DesktopFamily::kde, {{}, QStringLiteral("session-closed")}), true, false},
        {"connection lost", withHotkeyRoad(DesktopFamily::wlroots, {{}, QStringLiteral("connection-lost")}), true,
         false},
        {"no answer", withHotkeyRoad(DesktopFamily::wlroots, {{}, QStringLiteral("no-answer")}), true, false},
    };
    for (AppSupportedLocale locale : kAllAppSupportedLocales) {
        const QString works = localizedText(QStringLiteral("desktop_session.available"), locale);
        // A set drops repeated texts, so its size shows whether two cases share the same words. It
        // is made anew for each language.
        QSet<QString> explanations;
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + ' ' + rawValue(locale).toStdString());
            const QString status = desktopRoadStatusText(c.session, DesktopRoad::hotkey, locale);
            const QString advice = desktopRoadAdvice(c.session, DesktopRoad::hotkey, locale);
            EXPECT_FALSE(status.startsWith(QLatin1String("desktop_session."))
                         || status == c.session.road(DesktopRoad::hotkey).reason)
                << status.toStdString();
            EXPECT_EQ(desktopRoadHasNote(c.session, DesktopRoad::hotkey), c.noted);
            // The plain "works" text is expected exactly when there is neither advice nor a note:
            // true for x11 and portal, false for the other eight cases.
            EXPECT_EQ(status == works, !c.advised && !c.noted);
            if (status != works)
                explanations << status;
            EXPECT_EQ(!advice.isEmpty(), c.advised);
            EXPECT_FALSE(advice.startsWith(QLatin1String("desktop_session."))) << advice.toStdString();
            EXPECT_EQ(desktopRoadCommand(c.session, DesktopRoad::hotkey),
                      c.advised ? QStringLiteral("parlendoai --toggle") : QString());
            // The keys road offers no command, whatever state the session is in.
            EXPECT_EQ(desktopRoadCommand(c.session, DesktopRoad::keys), QString());
        }
        // Ten cases less the two that simply work leave eight texts. Two reasons sharing one
        // sentence would give seven.
        EXPECT_EQ(explanations.size(), 8) << rawValue(locale).toStdString();
    }
    // The cases are picked by position, 2 for kglobalaccel and 3 for sway, so a case inserted
    // before them shifts these indexes.
    const QString kde = desktopRoadStatusText(cases[2].session, DesktopRoad::hotkey, AppSupportedLocale::en);
    EXPECT_TRUE(kde.contains(u"either side")) << kde.toStdString();
    const QString sway = desktopRoadStatusText(cases[3].session, DesktopRoad::hotkey, AppSupportedLocale::en);
    EXPECT_TRUE(sway.contains(u"other apps no longer receive it")) << sway.toStdString();
}

// A desktop shortcut runs its command with the desktop's search path: the app goes by its name only
// where that path finds this very file (also through a link), else by its full path, quoted where
// the shell would split it.
TEST(DesktopSessionTexts, TheShortcutNamesTheAppAsTheSearchPathFindsIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Makes a small script that counts as a program in a path search: the folder comes first
    // because opening a file does not create it, and the execute bit is set once the file is
    // closed. The checks are EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    const auto executable = [&](const QString &path) {
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        return path;
    };
    const QString installed = executable(dir.filePath(QStringLiteral("bin/parlendoai")));
    const QString built = executable(dir.filePath(QStringLiteral("my build's/bin/parlendoai")));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("links"))));
    // The link has the app's name but lies in another folder, so the file has to be recognised
    // through the link and not by comparing paths.
    ASSERT_TRUE(QFile::link(installed, dir.filePath(QStringLiteral("links/parlendoai"))));

    // PATH belongs to the whole process. It is saved here and put back after the loop, whose
    // checks do not leave the test early.
    const QByteArray path = qgetenv("PATH");
    const struct {
        const char *name;
        QString searchPath;
        QString executable;
        // The expected word for the shortcut. For the built copy, the search path holds a
        // different file of the same name, so the full path is needed. Its space and apostrophe
        // call for quoting: the single quotes are closed before the apostrophe, an escaped one is
        // added, and they are opened again, giving my build'\''s.
        QString program;
    } cases[] = {
        {"on the path", dir.filePath(QStringLiteral("bin")), installed, QStringLiteral("parlendoai")},
        {"linked from the path", dir.filePath(QStringLiteral("links")), installed, QStringLiteral("parlendoai")},
        {"another one on the path", dir.filePath(QStringLiteral("bin")), built,
         QStringLiteral("'%1/my build'\\''s/bin/parlendoai'").arg(dir.path())},
        {"none on the path", dir.filePath(QStringLiteral("nothing")), installed, installed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        qputenv("PATH", c.searchPath.toLocal8Bit());
        EXPECT_EQ(shortcutProgram(c.executable), c.program);
    }
    qputenv("PATH", path);
    // The program is passed in already quoted and must come out unchanged, with the option added
    // after the closing quote; quoting it again would break the command.
    EXPECT_EQ(desktopRoadCommand(withHotkeyRoad(DesktopFamily::gnome, {{}, QStringLiteral("refused")}),
                                 DesktopRoad::hotkey, cases[2].program),
              cases[2].program + QStringLiteral(" --toggle"));
}

// Which roads each status view lists: an X11 session none; a Wayland session the roads that do
// not work, the settings rows also a road that works with a note, the hotkey page its own road.
TEST(DesktopRoadNotices, EachViewListsTheRoadsItShouldMention)
{
    const DesktopSession kde = describeSession({DesktopFamily::kde, FamilyEvidence::sessionBus});
    // An empty selection lists the roads that do not work. On GNOME with portal keys that is the
    // hotkey; withNotes adds keys, which works but has a note. Setting only to keys without
    // withNotes lists nothing, since the road works.
    const struct {
        const char *name;
        DesktopSession session;
        DesktopRoadNotices::Selection selection;
        QStringList roads;
    } cases[] = {
        {"x11 unavailable", describeSession({}), {}, {}},
        {"x11 with notes", describeSession({}), {.withNotes = true, .only = std::nullopt}, {}},
        {"x11 hotkey", describeSession({}), {.withNotes = false, .only = DesktopRoad::hotkey}, {}},
        {"kde unavailable", kde, {}, {"hotkey", "keys", "clipboard"}},
        {"kde hotkey", kde, {.withNotes = false, .only = DesktopRoad::hotkey}, {"hotkey"}},
        {"kde clipboard", kde, {.withNotes = false, .only = DesktopRoad::clipboard}, {"clipboard"}},
        {"gnome unavailable", gnomeWithPortalKeys(), {}, {"hotkey"}},
        {"gnome with notes",
         gnomeWithPortalKeys(),
         {.withNotes = true, .only = std::nullopt},
         {"hotkey", "keys"}},
        {"gnome keys", gnomeWithPortalKeys(), {.withNotes = false, .only = DesktopRoad::keys}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The order of these declarations matters: each object builds on earlier ones, and
        // destruction in reverse takes the tester and the filter away before the models and fakes
        // they use.
        FakeDesktopSessionProbe probe(c.session);
        FakeClipboard clipboard;
        DesktopRoadsModel roads(probe, clipboard);
        DesktopRoadNotices notices(roads, c.selection);
        // The tester watches the model's signals during detection and aborts the test program if
        // rows and signals disagree.
        QAbstractItemModelTester tester(&notices, QAbstractItemModelTester::FailureReportingMode::Fatal);
        EXPECT_EQ(notices.rowCount(), 0);  // nothing before the session is known

        probe.detect();
        // Rows are gathered in model order, so the comparison covers the order of the roads as
        // well as the choice.
        QStringList listed;
        for (int row = 0; row < notices.rowCount(); ++row)
            listed << notices.index(row, 0).data(DesktopRoadsModel::RoadRole).toString();
        EXPECT_EQ(listed, c.roads);
    }
}

TEST(DesktopRoadsModel, RowsComeWhenTheSessionIsKnownAndFollowTheLocale)
{
    FakeDesktopSessionProbe probe(describeSession({DesktopFamily::kde, FamilyEvidence::sessionBus}));
    FakeClipboard clipboard;
    DesktopRoadsModel model(probe, clipboard);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Has to exist before detect(), which emits the signal during the call; no event loop runs in
    // this test.
    QSignalSpy known(&model, &DesktopRoadsModel::knownChanged);
    EXPECT_EQ(model.rowCount(), 0);

    probe.detect();
    ASSERT_EQ(known.count(), 1);
    // ASSERT stops the test here if the rows are missing, because the checks below read them by
    // position.
    ASSERT_EQ(model.rowCount(), int(kAllDesktopRoads.size()));
    // A road's row number is its enum value. The index is kept across the locale change below,
    // which must therefore announce changed data and not reset the model.
    const QModelIndex keys = model.index(int(DesktopRoad::keys));
    EXPECT_EQ(keys.data(DesktopRoadsModel::RoadRole).toString(), QStringLiteral("keys"));
    EXPECT_FALSE(keys.data(DesktopRoadsModel::AvailableRole).toBool());
    EXPECT_EQ(keys.data(DesktopRoadsModel::ReasonRole).toString(), QStringLiteral("no-key-road"));
    EXPECT_TRUE(model.index(int(DesktopRoad::accessibility)).data(DesktopRoadsModel::AvailableRole).toBool());

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setLocale(QStringLiteral("de"));
    // An unknown locale is ignored: the signal count stays at the one from "de", and "de" remains
    // in force.
    model.setLocale(QStringLiteral("no-such-locale"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model.locale(), QStringLiteral("de"));
    // The text key is made up of the road's name and its reason, here keys and no-key-road.
    EXPECT_EQ(keys.data(DesktopRoadsModel::StatusRole).toString(),
              localizedText(QStringLiteral("desktop_session.keys.no-key-road"), AppSupportedLocale::de));
    EXPECT_EQ(keys.data(DesktopRoadsModel::TitleRole).toString(), QStringLiteral("Eingabe"));
}

// The permission dialog answered after start: the views' rows follow.
TEST(DesktopRoadsModel, ARoadAnsweredAfterStartChangesItsRowAndTheNotices)
{
    FakeDesktopSessionProbe probe(describeSession({DesktopFamily::gnome, FamilyEvidence::sessionBus}));
    FakeClipboard clipboard;
    DesktopRoadsModel model(probe, clipboard);
    // Created before detection, so its rows have to come from following the source model. The
    // empty selection leaves out working roads even if they have a note.
    DesktopRoadNotices unavailable(model, {});
    probe.detect();
    probe.updateRoad(DesktopRoad::keys, {{}, QStringLiteral("portal-waiting")});
    const QModelIndex keys = model.index(int(DesktopRoad::keys));
    EXPECT_EQ(keys.data(DesktopRoadsModel::ReasonRole).toString(), QStringLiteral("portal-waiting"));
    // Used as a baseline in place of a fixed number, so the test does not depend on how many other
    // roads GNOME lacks.
    const int waiting = unavailable.rowCount();

    probe.updateRoad(DesktopRoad::keys, {QStringLiteral("portal"), {}});
    EXPECT_TRUE(keys.data(DesktopRoadsModel::AvailableRole).toBool());
    // Portal keys on GNOME carry a note, but this view does not ask for notes, so the row
    // disappears and exactly one fewer remains.
    EXPECT_EQ(unavailable.rowCount(), waiting - 1);
}

// The command goes through the clipboard, and its row says so while the clipboard still holds our
// copy: not after another application's copy, even of the same words. A road without a command
// copies nothing, and the hotkey's command goes once the hotkey road answers.
TEST(DesktopRoadsModel, TheHotkeyCommandIsCopiedAndSaysSoWhileTheClipboardHoldsIt)
{
    FakeDesktopSessionProbe probe(withHotkeyRoad(DesktopFamily::otherWayland, {{}, QStringLiteral("no-hotkey-road")}));
    FakeClipboard clipboard;
    DesktopRoadsModel model(probe, clipboard);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    probe.detect();
    const QModelIndex hotkey = model.index(int(DesktopRoad::hotkey));
    EXPECT_EQ(hotkey.data(DesktopRoadsModel::CommandRole).toString(), QStringLiteral("parlendoai --toggle"));
    EXPECT_FALSE(hotkey.data(DesktopRoadsModel::CommandCopiedRole).toBool());

    // The first road is known but has no command, the second name does not exist; both calls must
    // leave the clipboard untouched, because a write would destroy what the user had there.
    model.copyCommand(QStringLiteral("keys"));
    model.copyCommand(QStringLiteral("no-such-road"));
    EXPECT_EQ(clipboard.writeCount(), 0);

    // Created after detection, so it records changes from the copy alone. The check below asks for
    // at least one signal and leaves the number open.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.copyCommand(QStringLiteral("hotkey"));
    EXPECT_EQ(clipboard.text(), QStringLiteral("parlendoai --toggle"));
    EXPECT_TRUE(hotkey.data(DesktopRoadsModel::CommandCopiedRole).toBool());
    EXPECT_FALSE(changed.isEmpty());

    // The text is identical but now belongs to another application, so the copied mark has to
    // depend on who owns the clipboard; comparing texts would leave it set.
    clipboard.takeOverText(QStringLiteral("parlendoai --toggle"));
    EXPECT_FALSE(hotkey.data(DesktopRoadsModel::CommandCopiedRole).toBool());

    // With a working hotkey road there is nothing to bind by hand, so the command becomes empty.
    // The write count stays at 1, from the copy made earlier.
    probe.updateRoad(DesktopRoad::hotkey, {QStringLiteral("global-shortcuts"), {}});
    EXPECT_EQ(hotkey.data(DesktopRoadsModel::CommandRole).toString(), QString());
    model.copyCommand(QStringLiteral("hotkey"));
    EXPECT_EQ(clipboard.writeCount(), 1);
}

// A model made after the detection ended shows the session at once.
TEST(DesktopRoadsModel, MadeAfterTheSessionIsKnown)
{
    FakeDesktopSessionProbe probe;
    // Detection ends before the model exists, so the model cannot learn of it from a signal and
    // has to read the probe's state when it is constructed.
    probe.detect();
    FakeClipboard clipboard;
    DesktopRoadsModel model(probe, clipboard);
    EXPECT_TRUE(model.isKnown());
    EXPECT_EQ(model.rowCount(), int(kAllDesktopRoads.size()));
}

}  // namespace
}  // namespace parlendo
