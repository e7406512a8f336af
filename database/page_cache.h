#pragma once
// The rows of a lazily read data set held in pages of consecutive rows, a few pages at a
// time; reading a row not held reads its whole page and, when the cache is full, first drops
// the page used longest ago.
#include <QHash>
#include <QVariant>
#include <QVector>

#include <functional>
#include <list>

class PageCache
{
public:
    using Row = QVector<QVariant>;
    // Reads rows [from, from + count) into rows (count entries); false when they cannot be read.
    using Fetch = std::function<bool(int from, int count, QVector<Row> &rows)>;

    static constexpr int kPageRows = 256;
    static constexpr int kCachedPages = 8;

    explicit PageCache(int pageRows = kPageRows, int maxPages = kCachedPages);

    // Row `index` of `rowCount` rows; null when out of range or when its page cannot be read.
    const Row *row(int index, int rowCount, const Fetch &fetch);

    void clear();
    // Drops the pages from the one holding `row` on: rows there moved (inserted or deleted).
    void dropFrom(int row);
    // Drops the page holding `row`: its values changed.
    void dropPageOf(int row);

    bool holdsPageOf(int row) const { return pages_.contains(row / pageRows_); }
    int pageCount() const { return int(pages_.size()); }
    int rowCount() const;  // rows held
    int pageRows() const { return pageRows_; }
    int maxPages() const { return maxPages_; }

private:
    int pageRows_;
    int maxPages_;
    QHash<int, QVector<Row>> pages_;
    std::list<int> lru_;  // most recently used first
};
