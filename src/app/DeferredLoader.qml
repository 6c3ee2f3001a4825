import QtQuick

// A loader of a file that is compiled only once the loader is first made active, with the
// initial (also required) properties its item takes. A loader's setSource() compiles the file at
// once even while the loader is inactive, and with the file its imports: a view that may never
// show would otherwise be paid for at start-up.
Loader {
    id: loader
    property url file
    property var initialProperties: ({})

    function loadFile() {
        if (loader.active && loader.file.toString() !== "" && loader.source.toString() === "")
            loader.setSource(loader.file, loader.initialProperties)
    }
    onActiveChanged: loadFile()
    Component.onCompleted: loadFile()
}
