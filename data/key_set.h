#pragma once

#include <QtGlobal>

#include <cstdint>
#include <vector>

namespace tarvena {

// An ordered set of row keys (rowids) that answers, without asking the
// database, which key has a given row number and which row number a key has.
// Keys are kept in chunks of 65 536 consecutive values: a chunk whose keys run
// without a gap takes no room for them, one missing a few a sorted list of
// the missing ones, a sparse one a sorted list of its keys, any other a
// bitmap (8 KiB). A journal without gaps costs a few dozen bytes per chunk
// however long it is; a gap left by a deleted row two bytes.
class KeySet {
public:
    void clear();
    // Adds every key from first to last, both included (on an empty tail of the set).
    void addRange(qint64 first, qint64 last);
    bool insert(qint64 key); // false when it was there already
    // Adds keys given in ascending order (a key may repeat, or be in the set
    // already): each chunk they fall in is built or filled once, in its
    // smallest form, without a bitmap for a new chunk that needs none.
    void addSorted(const std::vector<qint64>& keys);
    bool remove(qint64 key); // false when it was not there
    bool contains(qint64 key) const;
    qint64 count() const;
    // The number of keys below key.
    qint64 rank(qint64 key) const;
    // The key with this row number; 0 <= row < count().
    qint64 at(qint64 row) const;
    // The keys of n rows from row on (fewer at the end).
    std::vector<qint64> keysFrom(qint64 row, int n) const;
    // Puts every chunk in its smallest form (after a bulk load by insert).
    void compact();
    // Bytes held, for the benchmarks.
    size_t bytes() const;

private:
    enum class Form : quint8 { Run, Holes, List, Bits };
    struct Chunk {
        qint64 high = 0; // key >> 16
        int count = 0;
        int start = 0; // Form::Run: the low half of its first key; its keys follow without a gap
        Form form = Form::Bits;
        std::vector<quint16>
            list; // Form::List: the keys' low halves; Form::Holes: the missing ones; ascending
        std::vector<quint64> bits; // Form::Bits, 1024 words
    };

    Chunk* find(qint64 high);
    const Chunk* find(qint64 high) const;
    Chunk& chunkFor(qint64 high);
    static void toBits(Chunk& chunk);
    static void normalize(Chunk& chunk);
    static bool has(const Chunk& chunk, int low);
    static int rankIn(const Chunk& chunk, int low);
    static int atIn(const Chunk& chunk, int index);
    const std::vector<qint64>& prefix() const;

    std::vector<Chunk> chunks_;          // ascending by high
    mutable std::vector<qint64> prefix_; // keys before each chunk, chunks_.size() + 1 entries
    mutable bool prefixValid_ = false;
    size_t last_ = 0; // the chunk the last insert went to: loads come in runs
};

// Keys read in any order (an index's) gathered and added to a key set a
// batch at a time, sorted: each chunk is filled once per batch rather than
// once per key, and the keys held meanwhile are never more than one batch.
class KeyBatch {
public:
    explicit KeyBatch(size_t size = 65536) : size_(size) {}
    void add(KeySet& into, qint64 key) {
        keys_.push_back(key);
        if (keys_.size() >= size_)
            flush(into);
    }
    // Adds the keys gathered so far.
    void flush(KeySet& into);
    void clear() { keys_.clear(); }

private:
    size_t size_;
    std::vector<qint64> keys_;
};

} // namespace tarvena
