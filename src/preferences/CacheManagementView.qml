// The storage sheet as the settings page opens it: a fresh sheet model for each opening, owned by
// this view, so that it goes when the sheet closes.
//
// Needs in its engine: ParlendoAi.Services with StorageSheets (provideStorageSheetsToQml).
import QtQuick
import ParlendoAi.Services

Item {
    id: view
    signal dismissRequested()

    implicitWidth: 520
    implicitHeight: 560

    StorageSheet {
        anchors.fill: parent
        model: StorageSheets.create(view)
        onDismissRequested: view.dismissRequested()
    }
}
