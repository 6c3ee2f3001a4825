import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import ParlendoAi.Services
import ParlendoAi.App
import ParlendoAi.Dashboard

// The hero card: the session's state in words, icon and colour, the application's name and slogan,
// the engine and language chips, and the live wave. Lays out and binds only.
Item {
    id: card
    required property QtObject dashboard
    readonly property string uiLocale: Localizer.locale
    readonly property color firstColor: ThemeColors[dashboard.heroFirstColor]
    readonly property color secondColor: {
        const c = ThemeColors[dashboard.heroSecondColor]
        return Qt.rgba(c.r, c.g, c.b, dashboard.heroSecondOpacity)
    }
    readonly property bool recording: dashboard.stateText === "Recording"
    // White where it reads on the whole card (its sheened corner, its far end over the window);
    // else dark. Its fainter uses are checked at their own opacity.
    readonly property color textColor: TextContrast.colorOn(
        [Qt.tint(firstColor, Qt.rgba(1, 1, 1, 0.25)), firstColor, Qt.tint(Theme.windowBackground, secondColor)], 0.8)

    function onCard(alpha) { return Qt.rgba(textColor.r, textColor.g, textColor.b, alpha) }

    function faded(c, alpha) { return Qt.rgba(c.r, c.g, c.b, alpha) }

    implicitHeight: content.implicitHeight + 48
    scale: dashboard.cardScale
    // A spring of response 0.3 s and damping fraction 0.7, in SpringAnimation's per-frame units.
    Behavior on scale { SpringAnimation { spring: 7.0; damping: 0.47; epsilon: 0.00005 } }

    SoftShadow {
        x: -24; y: -24 + 12; width: card.width + 48; height: card.height + 48
        spread: 24; cornerRadius: 24
        color: card.faded(card.firstColor, 0.1)
    }
    SoftShadow {
        x: -12; y: -12 + 6; width: card.width + 24; height: card.height + 24
        spread: 12; cornerRadius: 24
        color: card.faded(card.firstColor, 0.3)
    }

    RoundedGradient {
        anchors.fill: parent
        fillGradient: LinearGradient {
            x1: 0; y1: 0; x2: card.width; y2: card.height
            GradientStop { position: 0; color: card.firstColor }
            GradientStop { position: 1; color: card.secondColor }
        }
    }
    RoundedGradient {
        anchors.fill: parent
        fillGradient: LinearGradient {
            x1: 0; y1: 0; x2: card.width / 2; y2: card.height / 2
            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.25) }
            GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, 0.05) }
            GradientStop { position: 1; color: "transparent" }
        }
    }
    // The glow: a soft green disc (160 across, softened by 40) right of the centre, only while
    // recording.
    RoundedGradient {
        objectName: "heroGlow"
        anchors.fill: parent
        visible: opacity > 0
        opacity: card.dashboard.glowShown ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 800; easing.type: Easing.InOutQuad } }
        fillGradient: RadialGradient {
            centerX: card.width / 2 + 120; centerY: card.height / 2 - 10
            focalX: centerX; focalY: centerY
            centerRadius: 120
            GradientStop { position: 0; color: card.faded(ThemeColors.green, 0.2) }
            GradientStop { position: 0.45; color: card.faded(ThemeColors.green, 0.16) }
            GradientStop { position: 1; color: card.faded(ThemeColors.green, 0) }
        }
    }
    // One wave for every state, living as long as the page.
    HeroWave {
        objectName: "heroWave"
        x: 80
        width: Math.max(0, card.width - 160)
        height: card.height
        active: card.dashboard.waveActive
        bridge: card.dashboard.waveBridge
        visible: opacity > 0
        opacity: card.dashboard.waveShown ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 600; easing.type: Easing.InOutQuad } }
    }

    RowLayout {
        id: content
        objectName: "heroContent"
        anchors.fill: parent
        anchors.margins: 24
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            spacing: 8
            // Name and slogan on one line, its type shrunk from 28 to as little as 14 px to fit beside
            // the state disc (12 apart); only where even that is too wide the slogan goes under the name.
            TextMetrics {
                id: oneLine
                font.pixelSize: 28
                font.bold: true
                font.family: Theme.roundedFamily
                text: appName.text + " · " + slogan.text
            }
            Item {
                id: title
                readonly property real room: content.width - 84
                readonly property int lineSize:
                    Math.max(14, Math.min(28, Math.floor(28 * room / Math.max(1, oneLine.advanceWidth))))
                readonly property bool fitsOneLine: oneLine.advanceWidth * lineSize / 28 <= room
                readonly property int size: fitsOneLine ? lineSize : 28
                objectName: "heroTitle"
                Layout.fillWidth: true
                implicitWidth: fitsOneLine ? dot.x + dot.width + slogan.width : Math.max(appName.width, slogan.width)
                implicitHeight: fitsOneLine ? appName.height : appName.height + slogan.height
                Text {
                    id: appName
                    objectName: "heroName"
                    width: Math.min(implicitWidth, title.room)
                    text: Localizer.text("app.name", card.uiLocale)
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 14
                    elide: Text.ElideRight
                    font.pixelSize: title.size; font.bold: true; font.family: Theme.roundedFamily; color: card.textColor
                }
                Text {
                    id: dot
                    objectName: "heroSeparator"
                    x: appName.width
                    visible: title.fitsOneLine
                    text: " · "
                    font.pixelSize: title.size; font.bold: true; font.family: Theme.roundedFamily
                    color: card.onCard(0.3)
                }
                Text {
                    id: slogan
                    objectName: "heroSlogan"
                    x: title.fitsOneLine ? dot.x + dot.width : 0
                    y: title.fitsOneLine ? 0 : appName.height
                    width: Math.min(implicitWidth, title.room - x)
                    text: Localizer.text("dashboard.slogan", card.uiLocale)
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 14
                    elide: Text.ElideRight
                    font.pixelSize: title.size; font.bold: true; font.family: Theme.roundedFamily; color: card.textColor
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            Text {
                objectName: "heroState"
                text: { card.dashboard.stateText; return card.dashboard.stateLabel(card.uiLocale) }
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                font.pixelSize: Theme.title3; font.weight: Font.Medium; font.family: Theme.roundedFamily
                color: card.onCard(0.8)
            }
            Item { implicitHeight: 4 }
            Row {
                spacing: 8
                Chip {
                    objectName: "engineChip"
                    symbol: card.dashboard.engineSymbol(Settings.provider)
                    text: card.dashboard.engineName(Settings.provider, card.uiLocale)
                }
                Chip {
                    objectName: "languageChip"
                    symbol: "globe"
                    text: card.dashboard.languageName(Settings.language)
                }
            }
        }
        Item {
            implicitWidth: 72
            implicitHeight: 72
            Rectangle {
                id: ring
                objectName: "pulseRing"
                anchors.centerIn: parent
                width: 72; height: 72; radius: 36
                color: Qt.rgba(1, 1, 1, 0.1)
            }
            Rectangle {
                anchors.centerIn: parent
                width: 52; height: 52; radius: 26
                color: Qt.rgba(1, 1, 1, 0.15)
            }
            SymbolIcon {
                id: stateIcon
                objectName: "heroIcon"
                anchors.centerIn: parent
                symbol: card.dashboard.heroIcon
                color: card.textColor
                pointSize: 24
            }
        }
    }

    // The ring swings while recording and settles back to rest in every other state.
    SequentialAnimation {
        objectName: "pulseAnimation"
        running: card.dashboard.ringPulses && card.dashboard.shown
        loops: Animation.Infinite
        ParallelAnimation {
            NumberAnimation { target: ring; property: "scale"; to: 1.2; duration: 1000; easing.type: Easing.InOutQuad }
            NumberAnimation { target: ring; property: "opacity"; to: 0.6; duration: 1000; easing.type: Easing.InOutQuad }
        }
        ParallelAnimation {
            NumberAnimation { target: ring; property: "scale"; to: 1; duration: 1000; easing.type: Easing.InOutQuad }
            NumberAnimation { target: ring; property: "opacity"; to: 1; duration: 1000; easing.type: Easing.InOutQuad }
        }
        onRunningChanged: if (!running) settle.restart()
    }
    ParallelAnimation {
        id: settle
        NumberAnimation { target: ring; property: "scale"; to: 1; duration: 1000; easing.type: Easing.InOutQuad }
        NumberAnimation { target: ring; property: "opacity"; to: 1; duration: 1000; easing.type: Easing.InOutQuad }
    }
    // The state symbol bounces once on every change of state.
    SequentialAnimation {
        id: bounce
        NumberAnimation { target: stateIcon; property: "scale"; to: 1.25; duration: 140; easing.type: Easing.OutQuad }
        NumberAnimation { target: stateIcon; property: "scale"; to: 1; duration: 220; easing.type: Easing.OutBack }
    }
    Connections {
        target: card.dashboard
        function onStateTextChanged() { bounce.restart() }
    }

    component Chip: Rectangle {
        property string symbol
        property string text
        implicitWidth: chipRow.implicitWidth + 16
        implicitHeight: chipRow.implicitHeight + 8
        radius: height / 2
        color: Qt.rgba(1, 1, 1, 0.15)
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 4
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: parent.parent.symbol
                color: card.onCard(0.85)
                pointSize: 10
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: parent.parent.text
                font.pixelSize: Theme.caption2; font.weight: Font.Medium; font.family: Theme.roundedFamily
                color: card.onCard(0.85)
            }
        }
    }
}
