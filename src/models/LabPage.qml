// The laboratory page: custom Whisper and correction models imported from disk or downloaded
// from an address, and the experimental options. Lays out and binds only; the state is the page
// model's, the lists and downloads the lab's.
//
// Needs from its creator: `model` (LabPageModel), and the app's services and theme in its engine
// (ParlendoAi.Services, ParlendoAi.App).
import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import ParlendoAi.Services
import ParlendoAi.App

Page {
    id: page

    required property QtObject model
    readonly property string uiLocale: Localizer.locale
    function tr(key) { return Localizer.text(key, page.uiLocale) }

    title: Localizer.text("lab.title", page.uiLocale)
    // The controls' colours follow the appearance and the theme, as the settings pages' do.
    palette.window: Theme.windowBackground
    palette.windowText: Theme.primaryText
    palette.base: Theme.controlBackground
    palette.alternateBase: Theme.quaternaryFill
    palette.text: Theme.primaryText
    palette.button: Theme.controlBackground
    palette.buttonText: Theme.primaryText
    palette.highlight: ThemeColors.accent
    palette.highlightedText: "white"
    palette.placeholderText: Theme.tertiaryText
    palette.light: Theme.shade("#ffffff", "#636366")
    palette.midlight: Theme.shade("#e5e5ea", "#3a3a3c")
    palette.mid: Theme.shade("#c7c7cc", "#48484a")
    palette.dark: "#8e8e93"
    palette.shadow: Theme.shade("#8e8e93", "#000000")
    // The colours above hold for every state; disabled controls must still read as disabled.
    palette.disabled.windowText: Theme.tertiaryText
    palette.disabled.text: Theme.secondaryText
    palette.disabled.buttonText: Theme.tertiaryText
    background: Rectangle { color: Theme.windowBackground }

    component CardButton: Button {
        property string buttonSymbol
        icon.source: buttonSymbol !== "" ? Theme.symbol(buttonSymbol, Theme.primaryText) : ""
        icon.width: 14
        icon.height: 14
        font.pixelSize: Theme.callout
        opacity: enabled ? 1 : 0.45
    }

    // A card's rows, or its empty text. Inline components do not see the page's ids: what they
    // need comes in through properties. A list of hundreds of models builds only the rows in the
    // scroll area's view; the others hold their place at the height of a built row.
    component ModelRows: ColumnLayout {
        id: rows
        property QtObject pageModel
        property QtObject entries
        property string card
        property string emptyText
        property string locale
        property Flickable scroller
        // Where the list starts in the scroll area's content, followed through every ancestor's
        // place (a panel opening above moves it).
        readonly property real contentTop: {
            let top = 0
            for (let item = rows; item && item !== rows.scroller.contentItem; item = item.parent)
                top += item.y
            return top
        }
        // The part of the list in the scroll area's view: the rows there are built.
        readonly property real viewTop: rows.scroller.contentY - rows.contentTop
        readonly property real viewBottom: viewTop + rows.scroller.height
        property real rowHeight: 50
        spacing: 4
        Layout.fillWidth: true
        Label {
            objectName: rows.card + "Empty"
            visible: rows.entries.count === 0
            text: rows.emptyText
            font.pixelSize: Theme.subheadline
            color: Theme.secondaryText
            topPadding: 4
            bottomPadding: 4
        }
        Repeater {
            model: rows.entries
            // The roles are read through the delegate's context (model.*), not declared here: a
            // slot stays two plain items until its row is built.
            Item {
                id: slot
                Layout.fillWidth: true
                implicitHeight: built.item ? built.item.implicitHeight : rows.rowHeight
                // Every row not built takes the height of the row built last.
                onImplicitHeightChanged: if (built.item) rows.rowHeight = implicitHeight
                Loader {
                    id: built
                    width: parent.width
                    // Read from the slot's place, which the layout sets: a slot not placed yet (all
                    // but the first sit at 0 until then) builds nothing.
                    active: (index === 0 || slot.y > 0) && slot.y + slot.height >= rows.viewTop
                            && slot.y <= rows.viewBottom
                    sourceComponent: LabModelRow {
                        entryId: model.entryId
                        name: model.name
                        activationId: model.activationId
                        formatChip: model.formatChip
                        sizeText: model.sizeText
                        isDownloaded: model.isDownloaded
                        isActive: model.isActive
                        canRun: model.canRun
                        locale: rows.locale
                        onActivateRequested: rows.pageModel.activate(rows.card, entryId)
                        onDeactivateRequested: rows.pageModel.deactivate(rows.card)
                        onDeleteRequested: rows.pageModel.remove(rows.card, entryId)
                    }
                }
            }
        }
    }

    Flickable {
        id: scroller
        objectName: "labScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 56
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column
            x: 28
            y: 28
            width: scroller.width - 56
            spacing: 24

            RowLayout {
                Layout.fillWidth: true
                Layout.bottomMargin: 4
                ColumnLayout {
                    spacing: 6
                    Layout.fillWidth: true
                    Label {
                        text: page.tr("lab.title")
                        font.pixelSize: Theme.largeTitle
                        font.bold: true
                        color: Theme.primaryText
                    }
                    Label {
                        text: page.tr("lab.subtitle")
                        font.pixelSize: Theme.subheadline
                        color: Theme.secondaryText
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
                CardButton {
                    objectName: "resetButton"
                    Layout.alignment: Qt.AlignTop
                    buttonSymbol: "arrow.counterclockwise"
                    text: page.tr("lab.reset")
                    onClicked: resetConfirm.open()
                }
            }

            LabCard {
                objectName: "whisperCard"
                symbol: "waveform"
                title: page.tr("lab.whisper_section")
                LabFormatCard {
                    badge: "GGML  .bin"
                    description: page.tr("lab.whisper_format_desc")
                    hint: page.tr("lab.whisper_format_hint")
                }
                ModelRows {
                    pageModel: page.model
                    entries: page.model.whisperModels
                    card: "whisper"
                    scroller: scroller
                    emptyText: page.tr("lab.whisper_empty")
                    locale: page.uiLocale
                }
                RowLayout {
                    spacing: 10
                    CardButton {
                        objectName: "whisperImportButton"
                        buttonSymbol: "folder.badge.plus"
                        text: page.tr("lab.import_local")
                        enabled: !page.model.whisperBusy
                        onClicked: whisperPicker.open()
                    }
                    CardButton {
                        objectName: "whisperPanelToggle"
                        buttonSymbol: "arrow.down.circle"
                        text: page.model.showWhisperPanel ? page.tr("lab.collapse") : page.tr("lab.download_url")
                        enabled: !page.model.whisperBusy
                        onClicked: page.model.showWhisperPanel = !page.model.showWhisperPanel
                    }
                }
                LabDownloadPanel {
                    objectName: "whisperPanel"
                    visible: page.model.showWhisperPanel
                    download: page.model.whisperDownload
                    placeholder: "https://huggingface.co/<user>/<repo>/resolve/main/ggml-model.bin"
                    urlText: page.model.whisperUrl
                    nameText: page.model.whisperName
                    locale: page.uiLocale
                    onUrlEdited: text => page.model.whisperUrl = text
                    onNameEdited: text => page.model.whisperName = text
                    onDownloadRequested: page.model.startWhisperDownload()
                }
            }

            LabCard {
                objectName: "correctionCard"
                symbol: "text.badge.checkmark"
                title: page.tr("lab.correction_section")
                RowLayout {
                    spacing: 8
                    Layout.fillWidth: true
                    LabFormatCard {
                        Layout.alignment: Qt.AlignTop
                        badge: "GGUF"
                        description: "llama.cpp"
                        hint: page.tr("lab.correction_format_hint")
                    }
                    LabFormatCard {
                        Layout.alignment: Qt.AlignTop
                        badge: "MLX"
                        description: "Apple MLX"
                        hint: page.tr("lab.mlx_format_hint")
                    }
                }
                ModelRows {
                    pageModel: page.model
                    entries: page.model.correctionModels
                    card: "correction"
                    scroller: scroller
                    emptyText: page.tr("lab.correction_empty")
                    locale: page.uiLocale
                }
                RowLayout {
                    spacing: 10
                    CardButton {
                        objectName: "ggufImportButton"
                        buttonSymbol: "doc.badge.plus"
                        text: "GGUF"
                        enabled: !page.model.correctionBusy
                        onClicked: ggufPicker.open()
                    }
                    CardButton {
                        objectName: "mlxImportButton"
                        buttonSymbol: "folder.badge.plus"
                        text: "MLX"
                        enabled: !page.model.correctionBusy
                        onClicked: mlxPicker.open()
                    }
                    CardButton {
                        objectName: "correctionPanelToggle"
                        buttonSymbol: "arrow.down.circle"
                        text: page.model.showCorrectionPanel ? page.tr("lab.collapse") : page.tr("lab.download_url")
                        enabled: !page.model.correctionBusy
                        onClicked: page.model.showCorrectionPanel = !page.model.showCorrectionPanel
                    }
                }
                LabDownloadPanel {
                    objectName: "correctionPanel"
                    visible: page.model.showCorrectionPanel
                    download: page.model.correctionDownload
                    placeholder: "https://huggingface.co/<user>/<repo>/resolve/main/model-q4_k_m.gguf"
                    urlText: page.model.correctionUrl
                    nameText: page.model.correctionName
                    locale: page.uiLocale
                    onUrlEdited: text => page.model.correctionUrl = text
                    onNameEdited: text => page.model.correctionName = text
                    onDownloadRequested: page.model.startCorrectionDownload()
                }
            }

            LabCard {
                objectName: "experimentalCard"
                symbol: "sparkles"
                title: page.tr("lab.experimental")
                LabExperimentalSection {
                    model: page.model
                    locale: page.uiLocale
                }
            }
        }
    }

    FileDialog {
        id: whisperPicker
        title: page.tr("lab.whisper_picker_title")
        nameFilters: ["Whisper (*.bin)"]
        onAccepted: page.model.importWhisperFile(selectedFile)
    }
    FileDialog {
        id: ggufPicker
        title: page.tr("lab.correction_picker_title")
        nameFilters: ["GGUF (*.gguf)"]
        onAccepted: page.model.importGGUFFile(selectedFile)
    }
    FolderDialog {
        id: mlxPicker
        title: "选择 MLX 模型文件夹（包含 config.json）"
        onAccepted: page.model.importMLXFolder(selectedFolder)
    }

    Dialog {
        id: resetConfirm
        objectName: "resetConfirm"
        title: page.tr("lab.reset_confirm_title")
        modal: true
        anchors.centerIn: parent
        // Sized as it opens: bound to the page's width, each change of that width while the page
        // lays out set the title's height and the dialog's against each other.
        width: 380
        onAboutToShow: width = Math.min(page.width - 80, 380)
        contentItem: Label {
            text: page.tr("lab.reset_confirm_msg")
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                text: page.tr("lab.cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "resetConfirmButton"
                text: page.tr("lab.reset_confirm")
                palette.buttonText: ThemeColors.destructive
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: {
                    resetConfirm.close()
                    page.model.reset()
                }
            }
        }
    }

    Dialog {
        id: alert
        objectName: "labAlert"
        title: page.model.alertTitle
        modal: true
        anchors.centerIn: parent
        width: Math.min(page.width - 80, 380)
        contentItem: Label {
            objectName: "labAlertMessage"
            text: page.model.alertMessage
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                text: page.tr("lab.ok")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onClosed: page.model.dismissAlert()
    }
    Connections {
        target: page.model
        function onAlertChanged() {
            if (page.model.showAlert)
                alert.open()
            else
                alert.close()
        }
    }
    Component.onCompleted: if (page.model.showAlert) alert.open()
}
