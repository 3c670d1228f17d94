#pragma once

#include <QHash>
#include <QList>
#include <QPair>

#include <utility>

namespace Quorvel::Core {

// A map that keeps its keys in the order they were first inserted. Keys are
// compared exactly; setting a key again replaces its value in place.
template <typename Key, typename Value>
class OrderedMap {
public:
    using Entry = std::pair<Key, Value>;
    using const_iterator = typename QList<Entry>::const_iterator;

    void Set(const Key& key, Value value)
    {
        const qsizetype found = IndexOf(key);
        if (found >= 0) {
            _entries[found].second = std::move(value);
            return;
        }
        if (_entries.size() == MaxUnindexed) {
            for (qsizetype i = 0; i < _entries.size(); ++i)
                _index.insert(_entries[i].first, i);
        }
        if (_entries.size() >= MaxUnindexed)
            _index.insert(key, _entries.size());
        _entries.append(Entry(key, std::move(value)));
    }

    bool Contains(const Key& key) const { return IndexOf(key) >= 0; }

    // The value for key, or nullptr when the key is absent.
    const Value* Find(const Key& key) const
    {
        const qsizetype found = IndexOf(key);
        return found < 0 ? nullptr : &_entries[found].second;
    }

    qsizetype Size() const { return _entries.size(); }
    // Gives back the room kept for entries to come.
    void Squeeze() { _entries.squeeze(); }
    bool IsEmpty() const { return _entries.isEmpty(); }

    QList<Key> Keys() const
    {
        QList<Key> keys;
        keys.reserve(_entries.size());
        for (const Entry& entry : _entries)
            keys.append(entry.first);
        return keys;
    }

    const Entry& At(qsizetype position) const { return _entries[position]; }

    const_iterator begin() const { return _entries.cbegin(); }
    const_iterator end() const { return _entries.cend(); }

    friend bool operator==(const OrderedMap& a, const OrderedMap& b) { return a._entries == b._entries; }

private:
    // Most maps are small (a request's headers, an environment's variables):
    // they are searched in order, which costs less than a hash table's memory.
    static constexpr qsizetype MaxUnindexed = 8;

    qsizetype IndexOf(const Key& key) const
    {
        if (_entries.size() > MaxUnindexed) {
            const auto found = _index.constFind(key);
            return found == _index.cend() ? -1 : *found;
        }
        for (qsizetype i = 0; i < _entries.size(); ++i) {
            if (_entries[i].first == key)
                return i;
        }
        return -1;
    }

    QList<Entry> _entries;
    // Key to position, once there are more than MaxUnindexed entries.
    QHash<Key, qsizetype> _index;
};

} // namespace Quorvel::Core

// A map moves as plain memory (its list and hash table are pointers), so that
// a list of maps, such as the environments, grows by realloc, not by moving
// each map to a new block while the old one is still held.
template <typename Key, typename Value>
class QTypeInfo<Quorvel::Core::OrderedMap<Key, Value>>
    : public QTypeInfoMerger<Quorvel::Core::OrderedMap<Key, Value>, QList<std::pair<Key, Value>>, QHash<Key, qsizetype>> {};
