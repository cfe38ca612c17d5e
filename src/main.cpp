#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QScreen>
#include <QSettings>
#include <QUrl>
#include <QWindow>

#include "GuiUpdateManager.h"
#include "Translator.h"

#include <cstdio>
#include <cstring>

namespace {

const char kHelpText[] =
    "Usage: QuarnUpdater [--help | --version]\n"
    "\n"
    "Updates the instrument from the USB drive mounted at /root/USB_MOUNT/: a full-screen\n"
    "touch application on display :0.0 that, as soon as its window is up, stops the\n"
    "instrument service druv, refreshes the package index (apt update) and compares the\n"
    "installed head package marlix4-dh and the Vexa module at 192.168.9.2 with the drive.\n"
    "On YES it installs what differs (apt, then ssh/scp to the module); on CLOSE it\n"
    "unmounts the drive, starts druv again and stops its own service druv-updater.\n"
    "Only one run at a time: a second one exits with status 75 and changes nothing.\n"
    "\n"
    "It is started by its service, never by hand: druv-updater.service runs it as root\n"
    "(systemctl start druv-updater). On an instrument with the package quarn-update-trigger,\n"
    "plugging in a USB stick whose file system holds debs/ mounts the stick and starts\n"
    "that service. Started from a shell it would update the machine it runs on.\n"
    "\n"
    "The log of every step goes to standard output, the application's own messages to\n"
    "standard error; under the service both land in the journal\n"
    "(journalctl -u druv-updater). There is no log file.\n"
    "\n"
    "The interface language is the code stored as QuarnLanguage in\n"
    "/home/quarn/language.ini (default en). Any other argument goes to Qt\n"
    "(for example -platform NAME).\n"
    "\n"
    "  -h, --help     print this text and exit\n"
    "      --version  print the version and exit; it ends in ~shortwaits in a test\n"
    "                 build whose fixed waits last a hundredth (never for an instrument)\n"
    "\n"
    "Exit status: 0 after --help or --version (1 when their text cannot be written);\n"
    "75 when another run holds the instrument; 255 when the scene cannot be loaded;\n"
    "otherwise what ended the event loop. The stop of druv-updater at the end of the\n"
    "wind-down ends the process.\n";

// Someone who types "QuarnUpdater --help" on a real system gets this text,
// not an update of the machine: both questions are answered before the
// environment, the application object, the log or the engine exist.
// Returns true when one was asked and answered.
bool answeredQuestion(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            // A failed write shows in the stream's error state, which main
            // turns into the exit status.
            (void)std::fputs(kHelpText, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            (void)std::printf("QuarnUpdater %s\n", UPDATER_VERSION);
            return true;
        }
    }
    return false;
}

// The board's X display, its virtual keyboard and the Qt plug-ins and QML
// modules of the device image. Each value replaces whatever the service
// manager handed us.
void prepareEnvironment()
{
    qputenv("QT_IM_MODULE", "qtvirtualkeyboard");
    qputenv("QT_VIRTUALKEYBOARD_STYLE", "quarn");
    qputenv("QT_VIRTUALKEYBOARD_LAYOUT_PATH", "qrc:/QtQuick/VirtualKeyboard/content/layouts");
    qputenv("DISPLAY", ":0.0");
    // A development machine or a test display may run without an authority
    // file; any non-empty value keeps the inherited XAUTHORITY.
    if (qEnvironmentVariableIsEmpty("DISABLE_XAUTHORITY"))
        qputenv("XAUTHORITY", "/home/x_user/.Xauthority");
    qputenv("XDG_SESSION_TYPE", "x11");
    qputenv("QML2_IMPORT_PATH", "/home/quarn/usr/lib/qt5/qml/");
    qputenv("QT_PLUGIN_PATH", "/home/quarn/usr/lib/qt5/plugins");
}

// A font the database rejects is only reported: the application font falls
// back to whatever family the system can match.
void registerFonts(const QFileInfoList &fontFiles)
{
    for (const QFileInfo &fontFile : fontFiles) {
        if (QFontDatabase::addApplicationFont(fontFile.filePath()) == -1)
            qWarning() << "Failed to add font:" << fontFile.absoluteFilePath();
        else
            qDebug() << "Added font" << fontFile.absoluteFilePath();
    }
}

// The instrument's display has no window manager to carry out the scene's
// full-screen request: such a window would stay at its nominal size in a
// corner of the screen. The window takes its screen's whole area itself, and
// follows it when the screen's mode changes. Under a window manager this is
// the area the manager gives it anyway.
void fillScreenItself(const QQmlApplicationEngine &engine)
{
    for (QObject *object : engine.rootObjects()) {
        auto *window = qobject_cast<QWindow *>(object);
        if (window == nullptr || window->visibility() != QWindow::FullScreen)
            continue;
        const auto fill = [window] {
            if (QScreen *screen = window->screen())
                window->setGeometry(screen->geometry());
        };
        const auto followScreen = [window, fill](QScreen *screen) {
            if (screen != nullptr)
                QObject::connect(screen, &QScreen::geometryChanged, window, fill);
            fill();
        };
        followScreen(window->screen());
        QObject::connect(window, &QWindow::screenChanged, window, followScreen);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (answeredQuestion(argc, argv))
        return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
    prepareEnvironment();
    QCoreApplication::setApplicationName(QStringLiteral("QuarnUpdater"));
    QCoreApplication::setOrganizationName(QStringLiteral("KAVOR"));
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);

    QGuiApplication app(argc, argv);

    // The language is chosen once, before any QML exists, so the scene shows
    // its texts in that language from the first frame.
    Translator::instance()->loadTranslations(QStringLiteral(":/languages"));
    QSettings languageSettings(QStringLiteral("/home/quarn/language.ini"), QSettings::IniFormat);
    Translator::instance()->setLanguage(
        languageSettings.value(QStringLiteral("QuarnLanguage"), QStringLiteral("en")).toString());

    qDebug() << "QuarnUpdater version: 1.0.0";
    QQuickStyle::setStyle(QStringLiteral("Material"));

    const QFileInfoList fontFiles =
        QDir(QStringLiteral("/home/quarn/fonts/")).entryInfoList(QDir::Files, QDir::NoSort);
    registerFonts(fontFiles);
    const QFont defaultFont(QStringLiteral("Montserrat"), 12, QFont::Medium, false);
    QGuiApplication::setFont(defaultFont);

    QQmlApplicationEngine engine;
    const QUrl sceneUrl(QStringLiteral("qrc:/main.qml"));
    // Without a scene the instrument would show an empty screen forever;
    // ending the process lets the service manager see the failure.
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreated, &app,
        [sceneUrl](QObject *scene, const QUrl &url) {
            if (!scene && url == sceneUrl)
                QCoreApplication::exit(-1);
        },
        Qt::QueuedConnection);
    engine.rootContext()->setContextProperty(QStringLiteral("updateManager"),
                                             GuiUpdateManager::instance());
    engine.load(sceneUrl);
    fillScreenItself(engine);

    return app.exec();
}
