#pragma once

#include <QHash>
#include <QList>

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
        const auto found = _index.constFind(key);
        if (found != _index.cend()) {
            _entries[*found].second = std::move(value);
            return;
        }
        _index.insert(key, _entries.size());
        _entries.append(Entry(key, std::move(value)));
    }

    bool Contains(const Key& key) const { return _index.contains(key); }

    // The value for key, or nullptr when the key is absent.
    const Value* Find(const Key& key) const
    {
        const auto found = _index.constFind(key);
        return found == _index.cend() ? nullptr : &_entries[*found].second;
    }

    qsizetype Size() const { return _entries.size(); }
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
    QList<Entry> _entries;
    QHash<Key, qsizetype> _index;
};

} // namespace Quorvel::Core
