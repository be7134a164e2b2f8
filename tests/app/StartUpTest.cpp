// The pieces of the program's start-up that can be checked in-process: the
// link settings and where their addresses come from, the choice of
// translation catalogues, and what QML may do with the application's types.

#include "app/ApplicationTypes.h"
#include "app/LinkSettings.h"
#include "app/Translations.h"

#include "support-qt/QmlTesting.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QQmlEngine>
#include <QSettings>
#include <QTranslator>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using kestrel::test::TestEnvironment;

// The five variables that supply the link addresses; the second and third tests unset all of them
// so that `linkSettings()` falls back to its built-in addresses.
const char* const addressVariables[] = {"LUMIVISTA_WEB_BASE", "LUMIVISTA_FEEDBACK_BASE", "LUMIVISTA_FACEBOOK_PAGE",
                                        "LUMIVISTA_TWITTER_PAGE", "LUMIVISTA_SUPPORT_MAILBOX"};

} // namespace

TEST(LinkSettings, ElevenAddressesInOrderFromTheEnvironmentPuttingBackWhatTheUserChanged)
{
    TestEnvironment environment;
    environment.set("LUMIVISTA_WEB_BASE", "http://127.0.0.1:9001/");
    environment.set("LUMIVISTA_FEEDBACK_BASE", "http://127.0.0.1:9002//");
    environment.set("LUMIVISTA_FACEBOOK_PAGE", "http://127.0.0.1:9003/face");
    environment.set("LUMIVISTA_TWITTER_PAGE", "https://127.0.0.1:9004/bird");
    environment.set("LUMIVISTA_SUPPORT_MAILBOX", "help@127.0.0.1");

    // Order matters: the lists are compared whole, and the later test edits entries by position (0
    // is mailSupport, 7 is webTwitter). The values show the reshaping. Trailing slashes go from
    // the web and feedback bases ("9001/" becomes "9001", "9002//" becomes "9002") before
    // "?source=" or a path is added. The mailbox gains "mailto:". socialUrl and socialReferrer
    // keep the web base as given, slash included.
    const Application::LinkSettingList expected = {
        {"mailSupport", "mailto:help@127.0.0.1"},
        {"web", "http://127.0.0.1:9001?source=orvik-lumivista"},
        {"webHelp", "http://127.0.0.1:9001/howto/howto-make-sladeshow?source=orvik-lumivista"},
        {"webThanks", "http://127.0.0.1:9001/thanks-for-installing?source=orvik-lumivista"},
        {"webFeedback", "http://127.0.0.1:9002?source=orvik-lumivista"},
        {"webNotification", "http://127.0.0.1:9001/files/notification/lumivista.xml"},
        {"webFacebook", "http://127.0.0.1:9003/face"},
        {"webTwitter", "https://127.0.0.1:9004/bird"},
        {"socialUrl", "http://127.0.0.1:9001/"},
        {"socialReferrer", "http://127.0.0.1:9001/"},
        {"socialVia", "Varnelo"},
    };
    EXPECT_EQ(expected, Application::linkSettings());
    // The advertisement feed is built from the same web base but is not one of the eleven stored
    // links.
    EXPECT_EQ("http://127.0.0.1:9001/files/advertisement/lumivista.xml", Application::advertisementFeedUrl());

    QSettings settings;
    // Both a changed string and a value of another type (an int) must be overwritten, so every
    // stored key ends up holding exactly the computed address.
    settings.setValue("web", "http://changed.by.the.user/");
    settings.setValue("webTwitter", 7);
    Application::writeLinkSettings(settings);
    // Each of the eleven keys is read back as a string; the key name is streamed so a failure
    // shows which link differs.
    for (const auto& link : expected)
        EXPECT_EQ(link.second, settings.value(link.first).toString()) << link.first.toStdString();
}

TEST(LinkSettings, TheBuiltInAddressesStayOnThisMachine)
{
    TestEnvironment environment;
    for (const char* variable : addressVariables)
        environment.unset(variable);
    for (const auto& link : Application::linkSettings()) {
        // socialVia is a plain name, not an address, so it has no host to check.
        if (link.first == "socialVia")
            continue;
        const QUrl url(link.second);
        const QString host = url.scheme() == "mailto" ? url.path().section('@', 1) : url.host();
        EXPECT_TRUE(host == "127.0.0.1" || host == "localhost") << link.first.toStdString() << ": " << link.second.toStdString();
    }
}

// Pages from the environment are used only over http(s); the mailbox is
// the one address of its link, whatever it holds.
TEST(LinkSettings, RefusedPagesFallBackAndTheMailboxIsEncoded)
{
    TestEnvironment environment;
    for (const char* variable : addressVariables)
        environment.unset(variable);
    // Taken with every variable unset, so these are the built-in values that refused pages must
    // fall back to.
    const Application::LinkSettingList builtIn = Application::linkSettings();
    // A file URL, a javascript URL and a port above 65535 (70000) are all refused. Their links
    // keep the built-in values, and so do the links derived from the web base.
    environment.set("LUMIVISTA_WEB_BASE", "file:///some/folder");
    environment.set("LUMIVISTA_FEEDBACK_BASE", "javascript:alert(1)");
    environment.set("LUMIVISTA_FACEBOOK_PAGE", "http://127.0.0.1:70000/face");
    environment.set("LUMIVISTA_TWITTER_PAGE", "https://127.0.0.1:9004/bird");
    environment.set("LUMIVISTA_SUPPORT_MAILBOX", "help@127.0.0.1?cc=other@x&body=%1 ,");

    Application::LinkSettingList expected = builtIn;
    // Every character that could add a header or break the address is percent-encoded. '?' becomes
    // %3F, '=' %3D, '&' %26, '%' %25, space %20 and ',' %2C, while '@' stays literal. The text
    // therefore cannot add cc or body fields.
    expected[0].second = "mailto:help@127.0.0.1%3Fcc%3Dother@x%26body%3D%251%20%2C";
    expected[7].second = "https://127.0.0.1:9004/bird";
    EXPECT_EQ(expected, Application::linkSettings());
}

TEST(Translations, CataloguesByLocaleWithTheEnglishOneAsFallback)
{
    // LUMIVISTA_TRANSLATIONS names the folder of the built catalogues. Everything after this
    // depends on the English file being present there.
    const QString built = QStringLiteral(LUMIVISTA_TRANSLATIONS);
    ASSERT_TRUE(QFileInfo::exists(built + "/slideshow_en.qm"));

    // The English catalogue holds the views' texts.
    QTranslator english;
    ASSERT_TRUE(english.load("slideshow_en", built));
    EXPECT_EQ("Make Slideshow", english.translate("mainview", "Make Slideshow"));

    // Copies of it under other names show which file a locale picks.
    kestrel::test::TempDir folder;
    const QString dir = QString::fromStdString(folder.path());
    // All four files have identical contents, so only the file name a translator reports reveals
    // which one a locale chose.
    for (const char* name : {"slideshow_en.qm", "slideshow_pt.qm", "slideshow.qm", "qt_pt.qm"})
        ASSERT_TRUE(QFile::copy(built + "/slideshow_en.qm", dir + "/" + name));
    // pt_BR drops its region and finds both pt catalogues. de_DE, C and the empty locale have no
    // matching language file here, so they take the plain slideshow.qm and load no Qt catalogue.
    const struct {
        const char* locale;
        const char* application; // the file the program's translator loaded
        const char* qt;          // the file Qt's translator loaded; "" none
    } cases[] = {
        {"pt_BR", "slideshow_pt.qm", "qt_pt.qm"},
        {"pt", "slideshow_pt.qm", "qt_pt.qm"},
        {"de_DE", "slideshow.qm", ""},
        {"C", "slideshow.qm", ""},
        {"", "slideshow.qm", ""},
    };
    for (const auto& c : cases) {
        QTranslator qt, application;
        Application::loadTranslations(qt, application, dir, c.locale);
        EXPECT_EQ(c.application, QFileInfo(application.filePath()).fileName()) << c.locale;
        EXPECT_EQ(c.qt, QFileInfo(qt.filePath()).fileName()) << c.locale;
    }

    // Without a catalogue of the language or a plain one: English.
    QFile::remove(dir + "/slideshow.qm");
    QTranslator qt, application;
    Application::loadTranslations(qt, application, dir, "de_DE");
    EXPECT_EQ("slideshow_en.qm", QFileInfo(application.filePath()).fileName());

    // Qt's own catalogues are beside the program and load with what they
    // name.
    QTranslator german;
    // The built folder also holds Qt's catalogues, so de_DE loads qt_de.qm there. The application
    // translator is reused, since only Qt's result is checked.
    Application::loadTranslations(german, application, built, "de_DE");
    EXPECT_FALSE(german.isEmpty());
    EXPECT_EQ("qt_de.qm", QFileInfo(german.filePath()).fileName());

    // The stored setting "locale" wins over the system's.
    QSettings().setValue("locale", "pt_BR");
    EXPECT_EQ("pt_BR", Application::translationLocale(QSettings()));
    QSettings().remove("locale");
    EXPECT_EQ(QLocale::system().name(), Application::translationLocale(QSettings()));
}

TEST(ApplicationTypes, QmlNamesTheViewModelsAndTheirEnumsButCreatesNone)
{
    Application::registerApplicationTypes();
    // Registration must tolerate repeated calls without duplicate-type errors.
    Application::registerApplicationTypes(); // a second call changes nothing
    QQmlEngine engine;
    for (const char* name : {"MainViewModel", "SlideViewModel", "SettingsViewModel", "ConvertViewModel",
                             "PlayerViewModel"}) {
        QString errors;
        // Each view model's type name must be known to QML, yet instantiating it must fail with
        // exactly this message. A type that was not registered would give a different error.
        const auto object = qmltest::create(
            engine, QByteArray("import Application 1.0\n") + name + " {}\n", &errors);
        EXPECT_EQ(nullptr, object) << name;
        EXPECT_EQ(QString("Cant'create %1!").arg(name), errors) << name;
    }

    QString errors;
    // A single document checks all four modules at once. It reads enum values through the module
    // alias, calls invokable methods on created helpers, and instantiates the feedback and
    // multimedia types.
    const auto object = qmltest::create(engine,
                                        "import QtQuick 2.15\n"
                                        "import Application 1.0 as Application\n"
                                        "import ComponentModel 1.0 as ComponentModel\n"
                                        "import Feedback 1.0 as Feedback\n"
                                        "import Multimedia 1.0 as Multimedia\n"
                                        "Item {\n"
                                        "  property int done: Application.SlideViewModel.DoneState\n"
                                        "  property int converting: Application.ConvertViewModel.ConvertState\n"
                                        "  ComponentModel.Platform { id: platform }\n"
                                        "  ComponentModel.Transform { id: transform }\n"
                                        "  property string system: platform.platform()\n"
                                        "  property string minutes: transform.timeToString(65000, 'mm:ss')\n"
                                        "  Feedback.Communication {}\n"
                                        "  Multimedia.VideoSurface {}\n"
                                        "}\n",
                                        &errors);
    ASSERT_NE(nullptr, object) << errors.toStdString();
    EXPECT_EQ(2, object->property("done").toInt());
    EXPECT_EQ(2, object->property("converting").toInt());
    // The expected string is fixed, so this check holds only on a build whose platform reports
    // "linux-64".
    EXPECT_EQ("linux-64", object->property("system").toString());
    // 65000 ms is 1 minute 5 seconds, which the 'mm:ss' format writes zero-padded as "01:05".
    EXPECT_EQ("01:05", object->property("minutes").toString());
}
