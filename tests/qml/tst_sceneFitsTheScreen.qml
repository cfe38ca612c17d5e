import QtQuick 2.11
import QtQuick.Window 2.11
import QtTest 1.2

// The instrument's display and the heads the updater runs on, from 640 × 480
// up: on each, every screen of a run shows whole in every language, nothing
// covers anything else, and a finger on a button presses it.
TestCase {
    id: testCase

    name: "SceneFitsTheScreen"
    when: windowShown

    readonly property var sizes: [[640, 480], [800, 480], [1024, 600], [1280, 800], [1920, 1080]]
    readonly property var languages: ["de", "en", "es", "fr", "it", "pt", "ru", "zh"]
    // The three pages, the question, and the box of each outcome the scene
    // shows (updateMirrorsFailed shows the box of checkUpdateFailed).
    readonly property var screens: [
        { name: "checking", page: 0 },
        { name: "installing", page: 1 },
        { name: "closing", page: 2 },
        { name: "question", signal: "updateFound", buttons: 2 },
        { name: "no update", signal: "noUpdate", buttons: 1 },
        { name: "update finished", signal: "updateFinished", buttons: 1 },
        { name: "check failed", signal: "checkUpdateFailed", buttons: 1 },
        { name: "update failed", signal: "updateFailed", buttons: 1 }
    ]

    function findItem(item, matches) {
        for (var i = 0; i < item.children.length; ++i) {
            var found = matches(item.children[i]) ? item.children[i] : findItem(item.children[i], matches)
            if (found)
                return found
        }
        return null
    }

    // The scene in a window of the given size, as a head without a window
    // manager would show it once the window has taken its screen.
    function startScene(language, width, height) {
        translator.setLanguage(language)
        var component = Qt.createComponent("qrc:/main.qml")
        compare(component.status, Component.Ready, component.errorString())
        var window = component.createObject(testCase)
        window.visibility = Window.Windowed
        window.width = width
        window.height = height
        waitForRendering(window.contentItem)
        var title = findItem(window.contentItem, function (item) { return item.elide !== undefined })
        return {
            key: language + " " + width + "x" + height,
            window: window,
            titleBar: title.parent.parent,
            title: title,
            pages: findItem(window.contentItem, function (item) { return item.currentIndex !== undefined }),
            box: findItem(window.contentItem, function (item) { return item.acceptButtonText !== undefined })
        }
    }

    // The screens of one size and language share a scene; a box that a failed
    // row left open is closed and emptied first.
    property var sharedScene: null

    function sceneFor(language, width, height) {
        if (sharedScene && sharedScene.key !== language + " " + width + "x" + height) {
            sharedScene.window.destroy()
            sharedScene = null
        }
        if (!sharedScene)
            sharedScene = startScene(language, width, height)
        sharedScene.box.visible = false
        sharedScene.box.resetParams()
        return sharedScene
    }

    function cleanupTestCase() {
        if (sharedScene)
            sharedScene.window.destroy()
    }

    function rectOf(name, item) {
        var topLeft = item.mapToItem(null, 0, 0)
        return { name: name, x: topLeft.x, y: topLeft.y, width: item.width, height: item.height }
    }

    function verifyInside(inner, outer) {
        verify(inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width
               && inner.y + inner.height <= outer.y + outer.height,
               inner.name + " " + JSON.stringify(inner) + " lies outside " + outer.name + " " + JSON.stringify(outer))
    }

    function verifyApart(rects) {
        for (var i = 0; i < rects.length; ++i) {
            for (var j = i + 1; j < rects.length; ++j) {
                var a = rects[i], b = rects[j]
                verify(a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y,
                       a.name + " " + JSON.stringify(a) + " overlaps " + b.name + " " + JSON.stringify(b))
            }
        }
    }

    // Wrapped or elided, a text shows whole only if what it paints fits its item.
    function verifyWhole(name, text) {
        verify(!text.truncated, name + " is elided: " + text.text)
        verify(text.paintedWidth <= text.width && text.paintedHeight <= text.height,
               name + " paints " + text.paintedWidth + " × " + text.paintedHeight + " in " + text.width + " × "
               + text.height + ": " + text.text)
    }

    function shownButtons(box) {
        var row = box.contentPositioner.children[2]
        waitForItemPolished(row)
        return [row.children[0], row.children[1]].filter(function (button) { return button.visible })
    }

    function test_everyScreenFitsWhole_data() {
        var rows = []
        sizes.forEach(function (size) {
            languages.forEach(function (language) {
                screens.forEach(function (screen) {
                    rows.push({ tag: size[0] + "x" + size[1] + " " + language + " " + screen.name, width: size[0],
                                height: size[1], language: language, screen: screen })
                })
            })
        })
        return rows
    }

    function test_everyScreenFitsWhole(data) {
        var scene = sceneFor(data.language, data.width, data.height)
        compare([scene.window.width, scene.window.height], [data.width, data.height])
        var window = rectOf("window", scene.window.contentItem)
        var titleBar = rectOf("title bar", scene.titleBar)
        verifyInside(titleBar, window)
        verifyInside(rectOf("title", scene.title), titleBar)
        verifyWhole("title", scene.title)
        var below = { name: "area below the title bar", x: 0, y: titleBar.height, width: data.width,
                      height: data.height - titleBar.height }
        if (data.screen.page !== undefined)
            verifyPage(scene, data.screen.page, below)
        else
            verifyBox(scene, data, below)
    }

    // The page's text with its longest run of dots.
    function verifyPage(scene, index, below) {
        scene.pages.currentIndex = index
        var page = scene.pages.children[index]
        page.enableBasicAnimation = false
        page.basicModeMessage = "..."
        verifyInside(rectOf("page text", page.textObj), below)
        verifyWhole("page text", page.textObj)
    }

    // Where the column does not fit, the icon gives way, never the text; with
    // room for it, it keeps its 200 pixels.
    function verifyBox(scene, data, below) {
        updateManager[data.screen.signal]("")
        var icon = scene.box.contentPositioner.children[0]
        var label = scene.box.contentPositioner.children[1]
        tryCompare(icon, "status", Image.Ready)
        var buttons = shownButtons(scene.box)
        verify(icon.visible, "no room left for the icon")
        var parts = [rectOf("icon", icon), rectOf("label", label)].concat(buttons.map(function (button) {
            return rectOf("button " + button.text, button)
        }))
        parts.forEach(function (part) { verifyInside(part, below) })
        verifyApart(parts)
        verifyWhole("label", label)
        buttons.forEach(function (button) {
            verify(button.implicitContentWidth <= button.availableWidth, "button " + button.text + " is cut")
        })
        compare(label.font.pixelSize, 24)
        if (data.height >= 600)
            compare(icon.width, 200)
        compare(buttons.length, data.screen.buttons)
        pressEachButton(scene, data.screen.signal, buttons.length)
    }

    // A click at the centre of each button in turn, the box opened again for
    // the second: each click reaches its button, which closes the box.
    function pressEachButton(scene, signal, count) {
        for (var i = 0; i < count; ++i) {
            if (i > 0)
                updateManager[signal]("")
            var button = shownButtons(scene.box)[i]
            var centre = button.mapToItem(null, button.width / 2, button.height / 2)
            mouseClick(scene.window.contentItem, centre.x, centre.y)
            verify(!scene.box.visible, "a click at the centre of " + button.text + " did not press it")
        }
    }
}
