#include "data/key_set.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace tarvena {

namespace {

// Key 70000 splits into high 1 and low 4464; -1 into high -1 and low 65535, so the order holds for
// negative keys too.
constexpr int kSpan = 65536;
constexpr int kWords = kSpan / 64;
constexpr int kListMax = 4096; // beyond it a list takes more room than the bitmap

// The position of the n-th set bit of word (n from 0).
int selectBit(quint64 word, int n) {
    // Each step clears the lowest set bit: for binary 10110 and n = 1 the word becomes 10100 and
    // the answer is 2. The word needs more than n bits set.
    for (int i = 0; i < n; ++i)
        word &= word - 1;
    return std::countr_zero(word);
}

} // namespace

void KeySet::clear() {
    chunks_.clear();
    prefixValid_ = false;
    last_ = 0;
}

// Both ends are included; first > last adds nothing. The range is cut at chunk borders: 65530 to
// 65540 puts six keys at the end of chunk 0 and low values 0 to 4 in chunk 1.
void KeySet::addRange(qint64 first, qint64 last) {
    for (qint64 key = first; key <= last;) {
        const qint64 high = key >> 16;
        const int from = int(key & (kSpan - 1));
        const int to = int(std::min(last, (high << 16) + kSpan - 1) & (kSpan - 1));
        if (!find(high)) {
            // A new chunk: its keys are one run.
            Chunk& fresh = chunkFor(high);
            fresh.form = Form::Run;
            fresh.start = from;
            fresh.count = to - from + 1;
            fresh.bits.clear();
            fresh.bits.shrink_to_fit();
            key = (high << 16) + to + 1;
            continue;
        }
        Chunk& c = chunkFor(high);
        toBits(c);
        for (int low = from; low <= to;) {
            // Whole words go in one step, ragged ends bit by bit: for 60 to 200, bits 60-63 and
            // 192-200 are set singly. Both ways count grows by the missing keys alone, as part of
            // the range may be present.
            if ((low & 63) == 0 && low + 63 <= to) {
                c.count += 64 - std::popcount(c.bits[low >> 6]);
                c.bits[low >> 6] = ~quint64(0);
                low += 64;
            } else {
                const quint64 bit = quint64(1) << (low & 63);
                if (!(c.bits[low >> 6] & bit)) {
                    c.bits[low >> 6] |= bit;
                    ++c.count;
                }
                ++low;
            }
        }
        normalize(c);
        key = (high << 16) + to + 1;
    }
    prefixValid_ = false;
}

void KeySet::addSorted(const std::vector<qint64>& keys) {
    std::vector<quint16> lows;
    for (size_t i = 0; i < keys.size();) {
        const qint64 high = keys[i] >> 16;
        lows.clear();
        for (; i < keys.size() && keys[i] >> 16 == high; ++i) {
            const auto low = quint16(keys[i] & (kSpan - 1));
            if (lows.empty() || lows.back() != low)
                lows.push_back(low);
        }
        if (Chunk* c = find(high)) {
            toBits(*c);
            for (quint16 low : lows) {
                quint64& word = c->bits[low >> 6];
                const quint64 bit = quint64(1) << (low & 63);
                c->count += (word & bit) ? 0 : 1;
                word |= bit;
            }
            normalize(*c);
            continue;
        }
        // A new chunk, in the form normalize gives a bitmap: a run, a list, else a bitmap
        // (which normalize turns into holes where few are missing).
        Chunk c;
        c.high = high;
        c.count = int(lows.size());
        if (lows.back() - lows.front() + 1 == c.count) {
            c.form = Form::Run;
            c.start = lows.front();
        } else if (c.count <= kListMax) {
            c.form = Form::List;
            c.list.assign(lows.begin(), lows.end());
        } else {
            c.form = Form::Bits;
            c.bits.assign(kWords, 0);
            for (quint16 low : lows)
                c.bits[low >> 6] |= quint64(1) << (low & 63);
            normalize(c);
        }
        const auto at = std::lower_bound(chunks_.begin(), chunks_.end(), high,
                                         [](const Chunk& k, qint64 h) { return k.high < h; });
        chunks_.insert(at, std::move(c));
        last_ = 0;
    }
    prefixValid_ = false;
}

KeySet::Chunk* KeySet::find(qint64 high) {
    return const_cast<Chunk*>(std::as_const(*this).find(high));
}

const KeySet::Chunk* KeySet::find(qint64 high) const {
    // Comparing high makes an outdated last_ harmless: it costs a binary search.
    if (last_ < chunks_.size() && chunks_[last_].high == high)
        return &chunks_[last_];
    const auto it = std::lower_bound(chunks_.begin(), chunks_.end(), high,
                                     [](const Chunk& c, qint64 h) { return c.high < h; });
    return it != chunks_.end() && it->high == high ? &*it : nullptr;
}

// Makes an empty bitmap when the chunk is missing; the caller adds a key at once, as empty chunks
// are not kept. The insertion may move other chunks, so references from earlier calls must not be
// used after it.
KeySet::Chunk& KeySet::chunkFor(qint64 high) {
    if (last_ < chunks_.size() && chunks_[last_].high == high)
        return chunks_[last_];
    auto it = std::lower_bound(chunks_.begin(), chunks_.end(), high,
                               [](const Chunk& c, qint64 h) { return c.high < h; });
    if (it == chunks_.end() || it->high != high) {
        Chunk c;
        c.high = high;
        c.form = Form::Bits;
        c.bits.assign(kWords, 0);
        it = chunks_.insert(it, std::move(c));
        prefixValid_ = false;
    }
    last_ = size_t(it - chunks_.begin());
    return *it;
}

void KeySet::toBits(Chunk& c) {
    if (c.form == Form::Bits)
        return;
    // Holes start from all ones and have bits cleared; the other forms start from zeros and have
    // bits set.
    std::vector<quint64> bits(kWords, c.form == Form::Holes ? ~quint64(0) : 0);
    if (c.form == Form::Run)
        for (int low = c.start; low < c.start + c.count; ++low)
            bits[low >> 6] |= quint64(1) << (low & 63);
    for (quint16 low : c.list) {
        if (c.form == Form::List)
            bits[low >> 6] |= quint64(1) << (low & 63);
        else
            bits[low >> 6] &= ~(quint64(1) << (low & 63));
    }
    c.bits = std::move(bits);
    c.list.clear();
    c.list.shrink_to_fit();
    c.form = Form::Bits;
}

// Goes by count: up to 4096 keys make a list, 61440 or more make holes, between them a bitmap. The
// test for a run covers bitmaps and full chunks, so a list of neighbouring keys stays a list.
void KeySet::normalize(Chunk& c) {
    if (c.form == Form::Run)
        return; // kept a run by its callers, or changed by them
    if (c.count == kSpan || c.form == Form::Bits) {
        toBits(c);
        // Keys without a gap (a journal nobody deleted from) are a run: nothing to keep.
        int first = 0;
        while (first < kWords && c.bits[first] == 0)
            ++first;
        int last = kWords - 1;
        while (last > first && c.bits[last] == 0)
            --last;
        if (first < kWords) {
            // Lowest and highest key. If the distance holds exactly count keys there is no gap: 10
            // to 19 with count 10 is a run, with count 9 it is not.
            const int from = first * 64 + std::countr_zero(c.bits[first]);
            const int to = last * 64 + 63 - std::countl_zero(c.bits[last]);
            if (to - from + 1 == c.count) {
                c.form = Form::Run;
                c.start = from;
                c.bits.clear();
                c.bits.shrink_to_fit();
                return;
            }
        }
    }
    Form want = Form::Bits;
    if (kSpan - c.count <= kListMax)
        want = Form::Holes;
    else if (c.count <= kListMax)
        want = Form::List;
    if (want == c.form)
        return;
    toBits(c);
    c.form = want;
    if (want == Form::Holes || want == Form::List) {
        c.list.reserve(size_t(want == Form::List ? c.count : kSpan - c.count));
        for (int w = 0; w < kWords; ++w) {
            // The keys (a list) or the missing ones (holes) of this word, lowest first.
            quint64 word = want == Form::List ? c.bits[w] : ~c.bits[w];
            // Taking the lowest bit first leaves the list sorted, as the binary searches need.
            while (word) {
                c.list.push_back(quint16(w * 64 + std::countr_zero(word)));
                word &= word - 1;
            }
        }
    }
    if (want != Form::Bits) {
        c.bits.clear();
        c.bits.shrink_to_fit();
    }
}

bool KeySet::has(const Chunk& c, int low) {
    switch (c.form) {
    case Form::Run:
        return low >= c.start && low < c.start + c.count;
    case Form::Holes:
        return !std::binary_search(c.list.begin(), c.list.end(), quint16(low));
    case Form::List:
        return std::binary_search(c.list.begin(), c.list.end(), quint16(low));
    case Form::Bits:
        break;
    }
    return c.bits[low >> 6] >> (low & 63) & 1;
}

// Counts the chunk's keys below low, which need not be present. A run of 5 keys from 10 gives 0
// for low 3, 2 for 12 and 5 for 40; with holes 2 and 5, low 7 gives 7 - 2 = 5.
int KeySet::rankIn(const Chunk& c, int low) {
    switch (c.form) {
    case Form::Run:
        return std::clamp(low - c.start, 0, c.count);
    case Form::Holes:
        return low - int(std::lower_bound(c.list.begin(), c.list.end(), quint16(low)) - c.list.begin());
    case Form::List:
        return int(std::lower_bound(c.list.begin(), c.list.end(), quint16(low)) - c.list.begin());
    case Form::Bits:
        break;
    }
    int n = 0;
    const int word = low >> 6;
    for (int w = 0; w < word; ++w)
        n += std::popcount(c.bits[w]);
    const int bit = low & 63;
    if (bit)
        n += std::popcount(c.bits[word] & ((quint64(1) << bit) - 1));
    return n;
}

// The inverse of rankIn, for 0 <= index < count. With holes 2 and 5, index 4 moves to 5 past the
// first hole and to 6 past the second.
int KeySet::atIn(const Chunk& c, int index) {
    switch (c.form) {
    case Form::Run:
        return c.start + index;
    case Form::Holes: {
        // The index-th value not among the holes.
        int low = index;
        for (quint16 hole : c.list) {
            if (hole > low)
                break;
            ++low;
        }
        return low;
    }
    case Form::List:
        return c.list[size_t(index)];
    case Form::Bits:
        break;
    }
    for (int w = 0; w < kWords; ++w) {
        const int n = std::popcount(c.bits[w]);
        if (index < n)
            return w * 64 + selectBit(c.bits[w], index);
        index -= n;
    }
    return kSpan - 1; // not reached for a valid index
}

// Returns false when the key is there already. A chunk created here stays a bitmap while insert
// fills it, unless it becomes full, which avoids converting between forms during a long fill.
bool KeySet::insert(qint64 key) {
    const qint64 high = key >> 16;
    const int low = int(key & (kSpan - 1));
    Chunk& c = chunkFor(high);
    if (has(c, low))
        return false;
    // Next to either end the run just grows: 10-14 takes 15 with start unchanged, or 9 with start
    // moved to 9.
    if (c.form == Form::Run && (low == c.start + c.count || low == c.start - 1)) {
        c.start = std::min(c.start, low);
        ++c.count;
    } else if (c.form == Form::Holes) {
        c.list.erase(std::lower_bound(c.list.begin(), c.list.end(), quint16(low)));
        ++c.count;
        normalize(c);
    } else if (c.form == Form::List && c.count < kListMax) {
        c.list.insert(std::lower_bound(c.list.begin(), c.list.end(), quint16(low)), quint16(low));
        ++c.count;
    } else {
        const bool wasRun = c.form == Form::Run;
        toBits(c);
        c.bits[low >> 6] |= quint64(1) << (low & 63);
        ++c.count;
        if (c.count == kSpan || wasRun)
            normalize(c);
    }
    prefixValid_ = false;
    return true;
}

bool KeySet::remove(qint64 key) {
    const qint64 high = key >> 16;
    const int low = int(key & (kSpan - 1));
    Chunk* c = find(high);
    if (!c || !has(*c, low))
        return false;
    bool changed = false;
    // At an end the run shrinks in place: start moves up for the first key, and for the last the
    // lower count is enough.
    if (c->form == Form::Run && (low == c->start || low == c->start + c->count - 1)) {
        if (low == c->start)
            ++c->start;
    } else if (c->form == Form::Run) {
        toBits(*c);
        c->bits[low >> 6] &= ~(quint64(1) << (low & 63));
        changed = true;
    } else if (c->form == Form::Holes && kSpan - c->count < kListMax) {
        c->list.insert(std::lower_bound(c->list.begin(), c->list.end(), quint16(low)), quint16(low));
    } else if (c->form == Form::List) {
        c->list.erase(std::lower_bound(c->list.begin(), c->list.end(), quint16(low)));
    } else {
        toBits(*c);
        c->bits[low >> 6] &= ~(quint64(1) << (low & 63));
    }
    --c->count;
    if (c->count == 0) {
        // c points into chunks_, so it must not be used after this erase.
        chunks_.erase(chunks_.begin() + (c - chunks_.data()));
        last_ = 0;
    } else if (c->form != Form::Run || changed) {
        normalize(*c);
    }
    prefixValid_ = false;
    return true;
}

bool KeySet::contains(qint64 key) const {
    const Chunk* c = find(key >> 16);
    return c && has(*c, int(key & (kSpan - 1)));
}

// Entry i is the number of keys before chunk i, and one more entry holds the total: counts 3 and 5
// give 0, 3, 8. Const methods rebuild it on demand, so threads sharing a set need a lock even for
// reading.
const std::vector<qint64>& KeySet::prefix() const {
    if (!prefixValid_) {
        prefix_.resize(chunks_.size() + 1);
        qint64 sum = 0;
        for (size_t i = 0; i < chunks_.size(); ++i) {
            prefix_[i] = sum;
            sum += chunks_[i].count;
        }
        prefix_[chunks_.size()] = sum;
        prefixValid_ = true;
    }
    return prefix_;
}

qint64 KeySet::count() const {
    return prefix().back();
}

// Number of keys below key, present or not: in {5, 70000} both 6 and 70000 give 1. Beyond the last
// chunk, the extra entry of prefix() supplies the total.
qint64 KeySet::rank(qint64 key) const {
    const qint64 high = key >> 16;
    const auto it = std::lower_bound(chunks_.begin(), chunks_.end(), high,
                                     [](const Chunk& c, qint64 h) { return c.high < h; });
    const size_t i = size_t(it - chunks_.begin());
    qint64 n = prefix()[i];
    if (it != chunks_.end() && it->high == high)
        n += rankIn(*it, int(key & (kSpan - 1)));
    return n;
}

// Needs 0 <= row < count(). With prefix 0, 3, 8, row 3 is index 0 of chunk 1; the total is left
// out of the search because no chunk starts there.
qint64 KeySet::at(qint64 row) const {
    const std::vector<qint64>& p = prefix();
    // The chunk whose keys hold this row number: the last one starting at or before it.
    const size_t i = size_t(std::upper_bound(p.begin(), p.end() - 1, row) - p.begin()) - 1;
    const Chunk& c = chunks_[i];
    return (c.high << 16) + atIn(c, int(row - p[i]));
}

// Returns up to n keys in order, fewer at the end of the set, none for a row outside it. The first
// chunk may be entered midway; the following ones start at index 0.
std::vector<qint64> KeySet::keysFrom(qint64 row, int n) const {
    std::vector<qint64> out;
    if (row < 0 || row >= count() || n <= 0)
        return out;
    out.reserve(size_t(n));
    const std::vector<qint64>& p = prefix();
    size_t i = size_t(std::upper_bound(p.begin(), p.end() - 1, row) - p.begin()) - 1;
    int index = int(row - p[i]);
    for (; i < chunks_.size() && int(out.size()) < n; ++i, index = 0) {
        const Chunk& c = chunks_[i];
        const qint64 base = c.high << 16;
        if (c.form == Form::Run || c.form == Form::List) {
            for (int k = index; k < c.count && int(out.size()) < n; ++k)
                out.push_back(base + (c.form == Form::Run ? c.start + k : c.list[size_t(k)]));
            continue;
        }
        // These forms have no direct k-th key, so the start is found once and the low values after
        // it are tested in turn.
        for (int low = atIn(c, index); low < kSpan && int(out.size()) < n; ++low)
            if (has(c, low))
                out.push_back(base + low);
    }
    return out;
}

void KeySet::compact() {
    for (Chunk& c : chunks_)
        normalize(c);
    prefixValid_ = false;
}

// Counts reserved capacity, not elements in use, and leaves out the KeySet object itself.
size_t KeySet::bytes() const {
    size_t n = chunks_.capacity() * sizeof(Chunk) + prefix_.capacity() * sizeof(qint64);
    for (const Chunk& c : chunks_)
        n += c.list.capacity() * sizeof(quint16) + c.bits.capacity() * sizeof(quint64);
    return n;
}

void KeyBatch::flush(KeySet& into) {
    std::sort(keys_.begin(), keys_.end());
    into.addSorted(keys_);
    keys_.clear();
}

} // namespace tarvena
