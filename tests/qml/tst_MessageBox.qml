import QtQuick 2.11
import QtTest 1.2
import "qrc:/components"

TestCase {
    id: testCase

    name: "MessageBox"
    when: windowShown
    // The boxes are children of the test case: it must be visible for theirs.
    visible: true
    width: 640
    height: 480

    Component {
        id: boxComponent

        MessageBox { anchors.fill: parent }
    }

    // Each type shows its icon, loaded at the size it is drawn; a press hides
    // the box before its function runs, and leaves the box as new.
    function test_showsItsIconAndAPressRunsItsFunctionThenResets_data() {
        return [
            { tag: "Info, accept", type: 0, icon: "qrc:/information.svg", press: 1, expected: [["accept", false]] },
            { tag: "Warning, reject", type: 1, icon: "qrc:/warning.svg", press: 0, expected: [["reject", false]] },
            { tag: "Question, accept without function", type: 2, icon: "qrc:/question.svg", press: 1, expected: [],
              withoutFunctions: true },
            { tag: "unknown type", type: 3, icon: "qrc:/information.svg", press: 1, expected: [["accept", false]],
              warning: "Unexpected type: 3" }
        ]
    }

    function test_showsItsIconAndAPressRunsItsFunctionThenResets(data) {
        var calls = []
        var box = createTemporaryObject(boxComponent, testCase,
                                        { type: 2, rejectButtonText: "NO", acceptButtonText: "YES", text: "Go on?" })
        if (!data.withoutFunctions) {
            box.acceptFunction = function () { calls.push(["accept", box.visible]) }
            box.rejectFunction = function () { calls.push(["reject", box.visible]) }
        }
        if (data.warning)
            ignoreWarning(data.warning)
        box.type = data.type
        box.visible = true
        compare(String(box.icon), data.icon)
        var image = box.contentPositioner.children[0]
        tryCompare(image, "status", Image.Ready)
        compare(image.paintedWidth, 200)
        waitForRendering(box)
        var row = box.contentPositioner.children[2]
        waitForItemPolished(row)
        mouseClick(row.children[data.press])
        compare(calls, data.expected)
        compare([box.visible, box.type, box.text, box.acceptButtonText, box.rejectButtonText, box.acceptFunction,
                 box.rejectFunction], [false, 0, "", "", "", null, null])
    }
}
