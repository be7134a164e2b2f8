/*
 * Holds a list of shared QObject pointers and emits listChanged after each change, with the
 * action, the new index and items, and the old index and items. Each change is made to the list
 * before the signal, so handlers see the list as it now stands. An index out of range is logged
 * and the call changes nothing. notifyHook, which does nothing here, is called on each item before
 * insert, insertRange or append adds it, but not on replace.
 */
#include "componentmodel/NotifyList.h"

#include <QDebug>

namespace ComponentModel {

NotifyList::NotifyList(QObject* parent) : QObject(parent) {}

QSharedPointer<QObject> NotifyList::at(int index) const
{
    // Unlike the changing calls, an index out of range gives a null pointer without a warning.
    return index >= 0 && index < items_.count() ? items_.at(index) : QSharedPointer<QObject>();
}

QSharedPointer<QObject> NotifyList::operator[](int index)
{
    if (index < 0 || index >= items_.count())
        return {};
    return items_[index];
}

int NotifyList::indexOf(QObject* item, int from) const
{
    // A negative start counts from 0, and items match by pointer, so a null item finds the first
    // null entry.
    for (int i = qMax(from, 0); i < items_.count(); ++i) {
        if (items_.at(i).data() == item)
            return i;
    }
    return -1;
}

int NotifyList::indexOf(const QSharedPointer<QObject>& item, int from) const
{
    return indexOf(item.data(), from);
}

void NotifyList::insert(int index, const QSharedPointer<QObject>& item)
{
    // An index equal to the count adds at the end: with 3 items, insert(3, x) appends, while
    // insert(4, x) warns.
    if (index != items_.count() && !isValidIndex(index, "insert"))
        return;
    notifyHook(item);
    items_.insert(index, item);
    emitChange(ListChangedSignalArgs::Add, index, {item}, -1, {});
}

void NotifyList::insertRange(int index, const ObjectList& items)
{
    if (items.isEmpty() || (index != items_.count() && !isValidIndex(index, "insert")))
        return;
    for (const QSharedPointer<QObject>& item : items)
        notifyHook(item);
    // With [a,b,c], insertRange(1, [x,y]) keeps [b,c], cuts the list to [a], and gives
    // [a,x,y,b,c], reported with new index 1.
    ObjectList after = items_.mid(index);
    items_.resize(index);
    items_ += items;
    items_ += after;
    emitChange(ListChangedSignalArgs::Add, index, items, -1, {});
}

void NotifyList::append(const QSharedPointer<QObject>& item)
{
    notifyHook(item);
    items_.append(item);
    emitChange(ListChangedSignalArgs::Add, items_.count() - 1, {item}, -1, {});
}

void NotifyList::replace(int index, const QSharedPointer<QObject>& item)
{
    if (!isValidIndex(index, "replace"))
        return;
    const QSharedPointer<QObject> old = items_.at(index);
    items_.replace(index, item);
    emitChange(ListChangedSignalArgs::Replace, index, {item}, index, {old});
}

void NotifyList::remove(int index)
{
    removeRange(index, 1);
}

void NotifyList::removeRange(int first, int count)
{
    if (count <= 0 || !isValidIndex(first, "remove"))
        return;
    // Written as a subtraction so first + count cannot overflow: with 5 items, removeRange(3, 3)
    // finds 3 > 2 and removes nothing.
    if (count > items_.count() - first) {
        qWarning().nospace() << "[NotifyList] remove: " << count << " items from " << first << " out of range 0.."
                             << items_.count() - 1;
        return;
    }
    const ObjectList old = items_.mid(first, count);
    items_.remove(first, count);
    emitChange(ListChangedSignalArgs::Remove, -1, {}, first, old);
}

void NotifyList::move(int from, int to)
{
    if (!isValidIndex(from, "move") || !isValidIndex(to, "move"))
        return;
    const QSharedPointer<QObject> item = items_.at(from);
    // Both indexes must name existing items; the moved item is reported at its new index and its
    // old one.
    items_.move(from, to);
    emitChange(ListChangedSignalArgs::Move, to, {item}, from, {item});
}

void NotifyList::swap(int i, int j)
{
    if (!isValidIndex(i, "swap") || !isValidIndex(j, "swap"))
        return;
    items_.swapItemsAt(i, j);
    // After the swap, index j holds the item that was at i, so the new items carry what now stands
    // at j and the old items what now stands at i.
    emitChange(ListChangedSignalArgs::Swap, j, {items_.at(j)}, i, {items_.at(i)});
}

void NotifyList::clear()
{
    if (items_.isEmpty())
        return;
    ObjectList old;
    // The list is already empty when the signal goes out; the removed items stay alive in old
    // until emitChange returns.
    old.swap(items_);
    emitChange(ListChangedSignalArgs::Clear, -1, {}, -1, old);
}

void NotifyList::notifyHook(const QSharedPointer<QObject>&) {}

bool NotifyList::isValidIndex(int index, const char* operation) const
{
    if (index >= 0 && index < items_.count())
        return true;
    qWarning().nospace() << "[NotifyList] " << operation << ": index " << index << " out of range 0.."
                         << items_.count() - 1;
    return false;
}

void NotifyList::emitChange(ListChangedSignalArgs::Action action, int newIndex, const ObjectList& newItems,
                            int oldIndex, const ObjectList& oldItems)
{
    emit listChanged(ListChangedSignalArgs(this, action, newIndex, newItems, oldIndex, oldItems));
}

} // namespace ComponentModel
