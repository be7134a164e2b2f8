/*
 * Tests NotifyList, a list of shared QObjects that reports each change once through listChanged
 * with a ListChangedSignalArgs, and NotifyListModel, the item model that follows such a list.
 * Observer connects to both and records every announcement, together with every row notification
 * from the model and the model's row count at that moment. The parameterised cases use these
 * records to check, for each operation, the resulting list, the announced indexes and items, and
 * how the model turns the change into row insertions, removals or a reset. The remaining tests
 * cover refused indexes, indexOf, notifyHook, how long a removed item lives, the model's roles,
 * and registration of the value types with the meta-type system.
 */
#include "componentmodel/NotifyListModel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaType>
#include <QPointer>

#include <functional>
#include <limits>

using namespace ComponentModel;

namespace {

// A new QObject given the name `name` and owned by a shared pointer; the names helpers read it
// back, so lists can be compared as strings such as "a,b,c".
QSharedPointer<QObject> item(const char* name)
{
    auto object = QSharedPointer<QObject>::create();
    object->setObjectName(QLatin1String(name));
    return object;
}

// The item names joined by commas; an empty list gives "", which the cases below use to mean no
// items.
QString names(const ObjectList& items)
{
    QStringList list;
    for (const auto& i : items)
        list << i->objectName();
    return list.join(QLatin1Char(','));
}

QString names(const NotifyList& list)
{
    QStringList result;
    for (int i = 0; i < list.count(); ++i)
        result << list.at(i)->objectName();
    return result.join(QLatin1Char(','));
}

// Records every change the list announces and every row notification the
// model gives, with the model's row count at the moment of the notification.
struct Observer {
    // The lambdas capture this, so an Observer must stay at the address where it was made.
    explicit Observer(NotifyList& list) : model(&list)
    {
        QObject::connect(&list, &NotifyList::listChanged, [this](const ListChangedSignalArgs& a) { changes << a; });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int f, int l) {
            // Recording rowCount at each notification shows the model's count as it was then;
            // "insert 3-3 rows=4" means the new row is already counted when rowsInserted arrives.
            events << QStringLiteral("insert %1-%2 rows=%3").arg(f).arg(l).arg(model.rowCount());
        });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int f, int l) {
            events << QStringLiteral("remove %1-%2 rows=%3").arg(f).arg(l).arg(model.rowCount());
        });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] {
            events << QStringLiteral("reset rows=%1").arg(model.rowCount());
        });
    }
    NotifyListModel model;
    QList<ListChangedSignalArgs> changes;
    QStringList events;
};

// One operation on the list a,b,c: after is the resulting list, the index and item fields are the
// expected contents of the announcement, and modelEvents is the Observer's event list joined with
// "; ".
struct ListCase {
    const char* name;
    std::function<void(NotifyList&, const QSharedPointer<QObject>& x)> change;
    const char* after;
    ListChangedSignalArgs::Action action;
    int newIndex;
    const char* newItems;
    int oldIndex;
    const char* oldItems;
    const char* modelEvents;
};

// Lets gtest print a failing case by its name instead of as raw bytes.
void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }

class NotifyListChange : public testing::TestWithParam<ListCase> {};

} // namespace

TEST_P(NotifyListChange, ChangesListThenAnnouncesOnceAndModelFollows)
{
    const ListCase& c = GetParam();
    NotifyList list;
    for (const char* n : {"a", "b", "c"})
        list.append(item(n));
    // The Observer is attached after the list is filled, so it records only the change under test,
    // which must be announced exactly once.
    Observer observer(list);
    auto x = item("x");

    c.change(list, x);

    EXPECT_EQ(names(list), QLatin1String(c.after));
    ASSERT_EQ(observer.changes.size(), 1);
    const ListChangedSignalArgs& args = observer.changes.first();
    EXPECT_EQ(args.sender(), &list);
    EXPECT_EQ(args.action(), c.action);
    EXPECT_EQ(args.newIndex(), c.newIndex);
    EXPECT_EQ(names(args.newItems()), QLatin1String(c.newItems));
    EXPECT_EQ(args.oldIndex(), c.oldIndex);
    EXPECT_EQ(names(args.oldItems()), QLatin1String(c.oldItems));
    EXPECT_EQ(observer.events.join(QLatin1String("; ")), QLatin1String(c.modelEvents));
    EXPECT_EQ(observer.model.rowCount(), list.count());
}

// Additions and removals become row insertions and removals over the same range. A replace or move
// becomes a removal followed by an insertion: replace(1, x) gives "remove 1-1 rows=3; insert 1-1
// rows=3", with 3 at both steps because the list has already changed when the model reads it. A
// move within the same index is still announced. Swap and clear reset the model instead. Each
// case's name becomes the suffix of its test's name.
INSTANTIATE_TEST_SUITE_P(
    Operations, NotifyListChange,
    testing::Values(
        ListCase{"append", [](NotifyList& l, auto x) { l.append(x); }, "a,b,c,x", ListChangedSignalArgs::Add, 3, "x",
                 -1, "", "insert 3-3 rows=4"},
        ListCase{"insert", [](NotifyList& l, auto x) { l.insert(1, x); }, "a,x,b,c", ListChangedSignalArgs::Add, 1,
                 "x", -1, "", "insert 1-1 rows=4"},
        ListCase{"insertRange", [](NotifyList& l, auto x) { l.insertRange(1, {x, item("y")}); }, "a,x,y,b,c",
                 ListChangedSignalArgs::Add, 1, "x,y", -1, "", "insert 1-2 rows=5"},
        ListCase{"insertAtEnd", [](NotifyList& l, auto x) { l.insert(3, x); }, "a,b,c,x", ListChangedSignalArgs::Add,
                 3, "x", -1, "", "insert 3-3 rows=4"},
        ListCase{"replace", [](NotifyList& l, auto x) { l.replace(1, x); }, "a,x,c", ListChangedSignalArgs::Replace,
                 1, "x", 1, "b", "remove 1-1 rows=3; insert 1-1 rows=3"},
        ListCase{"remove", [](NotifyList& l, auto) { l.remove(1); }, "a,c", ListChangedSignalArgs::Remove, -1, "", 1,
                 "b", "remove 1-1 rows=2"},
        ListCase{"removeRange", [](NotifyList& l, auto) { l.removeRange(1, 2); }, "a", ListChangedSignalArgs::Remove,
                 -1, "", 1, "b,c", "remove 1-2 rows=1"},
        ListCase{"move", [](NotifyList& l, auto) { l.move(0, 2); }, "b,c,a", ListChangedSignalArgs::Move, 2, "a", 0,
                 "a", "remove 0-0 rows=3; insert 2-2 rows=3"},
        ListCase{"moveInPlace", [](NotifyList& l, auto) { l.move(1, 1); }, "a,b,c", ListChangedSignalArgs::Move, 1,
                 "b", 1, "b", "remove 1-1 rows=3; insert 1-1 rows=3"},
        ListCase{"swap", [](NotifyList& l, auto) { l.swap(0, 2); }, "c,b,a", ListChangedSignalArgs::Swap, 2, "a", 0,
                 "c", "reset rows=3"},
        ListCase{"clear", [](NotifyList& l, auto) { l.clear(); }, "", ListChangedSignalArgs::Clear, -1, "", -1,
                 "a,b,c", "reset rows=0"}),
    [](const testing::TestParamInfo<ListCase>& info) { return info.param.name; });

TEST(NotifyList, RefusesBadIndexesAndEmptyClearWithoutAnnouncing)
{
    NotifyList list;
    Observer observer(list);
    list.clear();
    list.append(item("a"));
    observer.changes.clear();
    observer.events.clear();

    // Each of these calls is out of range for the one-item list: inserting at 5 or -1, removing 1,
    // a range past the end, inserting at 2 when 1 (the end) is the last allowed position,
    // replacing at -1, moving to 1, and swapping with 7.
    list.insert(5, item("x"));
    list.insert(-1, item("x"));
    list.remove(1);
    list.removeRange(0, 2);
    list.insertRange(2, {item("x")});
    // A count of INT_MAX would overflow an index-plus-count check, and the list must still refuse
    // it.
    list.removeRange(0, std::numeric_limits<int>::max());
    list.replace(-1, item("x"));
    list.move(0, 1);
    list.swap(0, 7);

    EXPECT_EQ(names(list), QLatin1String("a"));
    EXPECT_TRUE(observer.changes.isEmpty());
    EXPECT_TRUE(observer.events.isEmpty());
    // Reading at an index outside the list gives a null pointer.
    EXPECT_TRUE(list.at(1).isNull());
    EXPECT_TRUE(list.at(-1).isNull());
}

TEST(NotifyList, IndexOfSearchesFromStartByObjectPointer)
{
    NotifyList list;
    auto a = item("a"), b = item("b");
    list.append(a);
    list.append(b);
    // Item a is held at both 0 and 2, so the search start decides which of the two is found.
    list.append(a);
    // The search compares object pointers and accepts either a raw or a shared pointer; starting
    // past the last match, or at count(), gives -1.
    EXPECT_EQ(list.indexOf(a.data(), 0), 0);
    EXPECT_EQ(list.indexOf(a, 1), 2);
    EXPECT_EQ(list.indexOf(b.data(), 2), -1);
    EXPECT_EQ(list.indexOf(a.data(), list.count()), -1);
    QObject stranger;
    EXPECT_EQ(list.indexOf(&stranger, 0), -1);
}

namespace {
class HookedList : public NotifyList {
public:
    QStringList seen;

protected:
    // Records the item's name and the list's count each time the hook is called.
    void notifyHook(const QSharedPointer<QObject>& i) override
    {
        seen << QStringLiteral("%1 before, count %2").arg(i->objectName()).arg(count());
    }
};
} // namespace

TEST(NotifyList, HookSeesItemsBeforeInsertAndAppendOnly)
{
    HookedList list;
    list.append(item("a"));
    list.insert(0, item("b"));
    list.replace(0, item("c"));
    // The counts of 0 for a and 1 for b show that the hook runs before the item is added, and
    // replace does not call it at all.
    EXPECT_EQ(list.seen, QStringList({"a before, count 0", "b before, count 1"}));
}

TEST(NotifyList, RemovedItemLivesWhileArgumentsHoldIt)
{
    NotifyList list;
    QPointer<QObject> watched;
    {
        auto b = item("b");
        watched = b.data();
        list.append(item("a"));
        list.append(b);
    }
    ListChangedSignalArgs kept;
    QObject::connect(&list, &NotifyList::listChanged, [&kept](const ListChangedSignalArgs& a) { kept = a; });
    // The replace removes b from the list, and its only remaining reference is the announcement
    // copied into kept; once kept is reset, b is destroyed and the QPointer becomes null.
    list.replace(1, item("x"));
    EXPECT_FALSE(watched.isNull());
    kept = ListChangedSignalArgs();
    EXPECT_TRUE(watched.isNull());
}

TEST(NotifyListModel, ServesItemsUnderObjectRoleOnlyAndEmptiesWhenListDies)
{
    // The list is on the heap so it can be deleted while the model still refers to it.
    auto* list = new NotifyList;
    auto a = item("a");
    list->append(a);
    NotifyListModel model(list);

    // Items are served only under Qt::UserRole + 1, named "object"; any other role, or a row past
    // the end, gives an invalid QVariant.
    EXPECT_EQ(model.roleNames(), (QHash<int, QByteArray>{{Qt::UserRole + 1, "object"}}));
    EXPECT_EQ(model.data(model.index(0), Qt::UserRole + 1).value<QObject*>(), a.data());
    EXPECT_FALSE(model.data(model.index(0), Qt::DisplayRole).isValid());
    EXPECT_FALSE(model.data(model.index(1), Qt::UserRole + 1).isValid());
    // The root index is only enabled, while each row is both enabled and selectable.
    EXPECT_EQ(model.flags(QModelIndex()), Qt::ItemIsEnabled);
    EXPECT_TRUE(model.flags(model.index(0)).testFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable));

    // An index taken before the list is deleted must afterwards give invalid data, and the model
    // reports zero rows.
    const QModelIndex row = model.index(0);
    delete list;
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.data(row, Qt::UserRole + 1).isValid());
}

TEST(MetaTypes, ValueTypesAreRegisteredUnderTheirNamesWithDefaults)
{
    for (const char* name :
         {"ComponentModel::PropertyBinding::Mode", "ComponentModel::ListChangedSignalArgs",
          "ComponentModel::ListChangedSignalArgs::Action", "ComponentModel::Platform::Architecture",
          "ComponentModel::PropertyChangedSignalArgs", "ComponentModel::SelectionChangedSignalArgs",
          "ComponentModel::SignalArgs"}) {
        // Each type must be known to the meta-type system by its full name.
        EXPECT_TRUE(QMetaType::fromName(name).isValid()) << name;
    }
    // A value built from the meta-type alone must carry the defaults: NoAction, indexes of -1 and
    // no items.
    QVariant made(QMetaType::fromName("ComponentModel::ListChangedSignalArgs"));
    const auto list = made.value<ListChangedSignalArgs>();
    EXPECT_EQ(list.action(), ListChangedSignalArgs::NoAction);
    EXPECT_EQ(list.newIndex(), -1);
    EXPECT_EQ(list.oldIndex(), -1);
    EXPECT_TRUE(list.newItems().isEmpty() && list.oldItems().isEmpty());
    const auto selection = QVariant(QMetaType::fromName("ComponentModel::SelectionChangedSignalArgs"))
                               .value<SelectionChangedSignalArgs>();
    EXPECT_EQ(selection.newIndex(), -1);
    EXPECT_EQ(selection.oldIndex(), -1);
}

TEST(MetaTypes, ListChangesCrossQueuedConnections)
{
    NotifyList list;
    QObject receiver;
    ListChangedSignalArgs received;
    // With a queued connection, nothing reaches the receiver until events are processed, so
    // received still holds NoAction right after the append.
    QObject::connect(&list, &NotifyList::listChanged, &receiver,
                     [&received](const ListChangedSignalArgs& a) { received = a; }, Qt::QueuedConnection);
    list.append(item("a"));
    EXPECT_EQ(received.action(), ListChangedSignalArgs::NoAction);
    QCoreApplication::processEvents();
    EXPECT_EQ(received.action(), ListChangedSignalArgs::Add);
    EXPECT_EQ(names(received.newItems()), QLatin1String("a"));
}
