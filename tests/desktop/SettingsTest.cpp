/*
 * Drives the QML Settings element against the real QSettings store. Each test builds an element in
 * a group of its own, changes its properties and reads back what QSettings holds. Together the
 * tests cover loading with type conversion, a deferred save for a burst of changes, the save on
 * destruction, and saving then loading when the group changes.
 */
#include "DesktopTesting.h"

#include "desktop/Settings.h"

#include "support/TimeBounds.h"

#include <QElapsedTimer>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

class SettingsElement : public ::testing::Test {
protected:
    // Registers the Desktop QML types once for the whole suite, before any test creates an
    // element.
    static void SetUpTestSuite() { registerDesktopTypesOnce(); }

    // A settings element in `group` with an int, a text and a property
    // without change signal.
    std::unique_ptr<QObject> make(const char* group)
    {
        QString errors;
        // Builds the element from inline QML; a parse or type error leaves root null and puts its
        // text in errors, which the expectation below prints.
        auto root = qmltest::create(engine,
                                    QByteArray("import Desktop 0.1\n"
                                               "Settings { group: \"") + group + "\"\n"
                                    "  property int count: 5\n"
                                    "  property string name: \"default\"\n"
                                    "}\n",
                                    &errors);
        EXPECT_TRUE(root) << qPrintable(errors);
        return root;
    }

    // Reads through a fresh QSettings, so each check sees what the element has written rather than
    // its property values; an absent key gives an invalid QVariant.
    static QVariant stored(const QString& key) { return QSettings().value(key); }

    QQmlEngine engine;
};

} // namespace

TEST_F(SettingsElement, LoadsWhatConvertsAndKeepsDefaultsForTheRest)
{
    {
        QSettings store;
        // Text that cannot convert to int, so count must keep its default of 5; the scope closes
        // this store before the element loads.
        store.setValue("load/count", "letters");
        store.setValue("load/name", "stored");
    }
    const auto element = make("load");
    EXPECT_EQ(5, element->property("count").toInt());
    EXPECT_EQ("stored", element->property("name").toString());
    // Runs the event loop once, so a save scheduled by loading would have run before the check.
    QCoreApplication::processEvents();
    EXPECT_EQ("letters", stored("load/count")); // loading schedules no save
}

TEST_F(SettingsElement, SavesABurstOfChangesOnTheNextTick)
{
    const auto element = make("burst");
    for (int i = 1; i <= 5; ++i)
        element->setProperty("count", i);
    // Nothing is written at once: after five changes in a row the store is still empty, and once
    // the timer fires only the last value, 5, lands, with the untouched name at its default.
    EXPECT_FALSE(stored("burst/count").isValid());
    ASSERT_TRUE(qmltest::waitFor([] { return stored("burst/count").isValid(); }, kestrel::test::scaled(2000)));
    EXPECT_EQ(5, stored("burst/count").toInt());
    EXPECT_EQ("default", stored("burst/name").toString());
}

// Changes still waiting for the timer are written when the element goes.
TEST_F(SettingsElement, SavesPendingChangesWhenDestroyed)
{
    auto element = make("last");
    element->setProperty("name", "changed");
    element.reset();
    EXPECT_EQ("changed", stored("last/name").toString());
}

// Pending changes go to the old group; the new group's values are loaded.
TEST_F(SettingsElement, ChangingGroupSavesThenLoads)
{
    QSettings().setValue("second/count", 42);
    const auto element = make("first");
    element->setProperty("count", 7);
    element->setProperty("group", "second");
    // The old group already holds 7 without any event loop run, so the save happens inside the
    // group change, before the load.
    EXPECT_EQ(7, stored("first/count").toInt());
    EXPECT_EQ(42, element->property("count").toInt());
    EXPECT_EQ("second", element->property("group").toString());
}
