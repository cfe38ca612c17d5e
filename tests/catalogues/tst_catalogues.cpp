// The resources compiled into the updater: a catalogue for every language that
// holds every message the scene shows, and icons that draw.
#include <QImageReader>
#include <QRegularExpression>
#include <QtTest>

class ResourcesTest : public QObject
{
    Q_OBJECT

    // The scene's messages, as its own qsTr calls name them.
    QStringList mMessages;

private slots:
    void initTestCase()
    {
        QFile scene(SCENE_FILE);
        QVERIFY(scene.open(QIODevice::ReadOnly));
        auto calls = QRegularExpression("qsTr\\(\"((?:[^\"\\\\]|\\\\.)*)\"\\)").globalMatch(QString::fromUtf8(scene.readAll()));
        while (calls.hasNext())
            mMessages << calls.next().captured(1).replace("\\n", "\n");
        mMessages.removeDuplicates();
        QVERIFY(mMessages.contains("CLOSE") && mMessages.contains("Installing software updates...\nPlease wait.\n"));
    }

    void holdsEveryMessageOfTheScene_data()
    {
        QTest::addColumn<QString>("language");
        for (const char *language : {"de", "en", "es", "fr", "it", "pt", "ru", "zh"})
            QTest::newRow(language) << language;
    }

    // English holds "CLOSE" only; its other texts fall through to their source.
    void holdsEveryMessageOfTheScene()
    {
        QFETCH(QString, language);
        QTranslator catalogue;
        QVERIFY(catalogue.load(":/languages/" + language + ".qm"));
        for (const QString &message : mMessages)
            QVERIFY2(catalogue.translate("main", qPrintable(message)).isEmpty() == (language == "en" && message != "CLOSE"),
                     qPrintable(message));
    }

    // Rendered at the size the message box shows: one flat colour covering a
    // good part of the square, on transparency.
    void drawsEachIconInItsColour_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("information") << ":/information.svg" << QColor("#0061a7");
        QTest::newRow("question") << ":/question.svg" << QColor("#0061a7");
        QTest::newRow("warning") << ":/warning.svg" << QColor("#ff7043");
    }

    void drawsEachIconInItsColour()
    {
        QFETCH(QString, path);
        QFETCH(QColor, colour);
        QImageReader reader(path);
        reader.setScaledSize(QSize(200, 200));
        const QImage icon = reader.read().convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(!icon.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(icon.pixelColor(0, 0).alpha(), 0);
        int solid = 0;
        for (int pixel = 0; pixel < 200 * 200; ++pixel) {
            const QColor shown = icon.pixelColor(pixel % 200, pixel / 200);
            QVERIFY(shown.alpha() < 255 || shown == colour);
            solid += shown.alpha() == 255;
        }
        QVERIFY2(solid > 4000 && solid < 20000, qPrintable(QString::number(solid) + " solid pixels"));
    }
};

QTEST_MAIN(ResourcesTest)
#include "tst_catalogues.moc"
