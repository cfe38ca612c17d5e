#include <QtTest>

#include <algorithm>
#include <thread>

#include "FakeInstrument.h"
#include "FixedWait.h"
#include "GuiUpdateManager.h"
#include "RunLock.h"

namespace {

// Every signal of the bridge as a receiver on the GUI thread sees it.
struct EmissionLog : QObject
{
    QStringList arrived;
    void record(const QString &emission) { arrived << emission; }
    EmissionLog()
    {
        const auto *bridge = GuiUpdateManager::instance();
        connect(bridge, &GuiUpdateManager::error, this, [this](int code) { record(QString("error %1").arg(code)); });
        connect(bridge, &GuiUpdateManager::updateFound, this, [this](const QString &t) { record("updateFound \"" + t + '"'); });
        connect(bridge, &GuiUpdateManager::noUpdate, this, [this] { record("noUpdate"); });
        connect(bridge, &GuiUpdateManager::updateFinished, this, [this] { record("updateFinished"); });
        connect(bridge, &GuiUpdateManager::checkUpdateFailed, this, [this] { record("checkUpdateFailed"); });
        connect(bridge, &GuiUpdateManager::updateMirrorsFailed, this, [this] { record("updateMirrorsFailed"); });
        connect(bridge, &GuiUpdateManager::updateFailed, this, [this] { record("updateFailed"); });
    }
};
} // namespace

class GuiUpdateManagerTest : public QObject
{
    Q_OBJECT

private slots:
    // Every known and unknown outcome from an engine worker arrives as its signal, in order.
    void deliversEachEngineOutcomeFromAWorkerAsItsSignalInOrder()
    {
        EmissionLog log;
        QTest::ignoreMessage(QtDebugMsg, "Unhandled errorCode: 5");
        QTest::ignoreMessage(QtDebugMsg, "Unhandled errorCode: -1");
        std::thread([] {
            for (int result : {0, 1, 2})
                GuiUpdateManager::resultCallback(static_cast<UpdateManager::Result>(result));
            for (int error : {0, 1, 2, 3, 5, -1})
                GuiUpdateManager::errorCallback(static_cast<UpdateManager::Error>(error));
            GuiUpdateManager::updateFoundCallback({{UpdateManager::MainHead, "Marlix IV", "4.1.0", "4.2.0"},
                                                   {UpdateManager::VexaModule, "VEXA", "7.2", "7.3"}});
        }).join();
        QTRY_COMPARE(log.arrived, (QStringList{"noUpdate", "updateFinished", "checkUpdateFailed",
                                               "updateMirrorsFailed", "updateFailed", "updateFailed", "error 5",
                                               "error -1", "updateFound \"\""}));
    }

    // Another run owns the instrument: no signal reaches the scene, and the
    // application leaves its event loop with EX_TEMPFAIL.
    void anotherRunEndsTheApplicationWithoutASignal()
    {
        EmissionLog log;
        QTest::ignoreMessage(QtWarningMsg, "Another update run is in progress; exiting with status 75");
        GuiUpdateManager::errorCallback(UpdateManager::AnotherRunActive);
        QEventLoop loop;
        QTimer::singleShot(10000, &loop, [&loop] { loop.exit(-2); });
        QCOMPARE(loop.exec(), 75);
        QVERIFY(log.arrived.isEmpty());
    }

    // The scene's three calls reach the engine: a check, the installations, the wind-down.
    void updateSendsTheStoredOfferAndKeepsIt()
    {
        FakeInstrument instrument;
        FixedWait::setSleeper([](std::chrono::seconds) {});
        RunLock::setPath(instrument.scenarioDir() + "/druv-updater.lock");
        instrument.answer("apt-cache policy marlix4-dh", "marlix4-dh:\n  Installed: 4.1.0\n  Candidate: 4.2.0\n");
        instrument.answer("ssh *version.txt*", "Quillowmarsh\t7.3\n");
        instrument.answer("ls /root/USB_MOUNT/debs/VEXA/armhf/", "7.3\n");
        EmissionLog log;
        GuiUpdateManager::instance()->init();
        QTRY_COMPARE_WITH_TIMEOUT(log.arrived, QStringList{"updateFound \"\""}, 10000);
        // Each update() sends the engine's offer of the head package again, until a
        // later offer replaces it whole: the installer skips a component it does not know.
        for (int round = 1; round <= 3; ++round) {
            if (round == 3)
                GuiUpdateManager::updateFoundCallback({{static_cast<UpdateManager::ComponentType>(7), "?", "", ""}});
            GuiUpdateManager::instance()->update();
            QTRY_COMPARE_WITH_TIMEOUT(log.arrived.count("updateFinished"), round, 10000);
            QCOMPARE(instrument.runs("apt --assume-yes install marlix4-dh"), std::min(round, 2));
        }
        GuiUpdateManager::instance()->deinit();
        QTRY_COMPARE_WITH_TIMEOUT(instrument.journal().back(), std::string("systemctl stop druv-updater"), 10000);
        QVERIFY(instrument.ranInOrder({"umount /root/USB_MOUNT/", "systemctl start druv", "systemctl stop druv-updater"}));
    }
};

QTEST_GUILESS_MAIN(GuiUpdateManagerTest)
#include "tst_guiupdatemanager.moc"
