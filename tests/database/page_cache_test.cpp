// The page cache of lazily read data sets: which rows a page read asks for at the edges,
// which page goes when the cache is full, what a change drops, and that a failed read
// leaves nothing behind.
#include "database/page_cache.h"

#include <gtest/gtest.h>

namespace {

struct Reads {
    QVector<std::pair<int, int>> asked;  // (from, count)
    bool fail = false;

    PageCache::Fetch fetch()
    {
        return [this](int from, int count, QVector<PageCache::Row> &rows) {
            asked.push_back({from, count});
            if (fail) return false;
            rows.clear();
            for (int i = 0; i < count; ++i) rows.push_back({from + i});
            return true;
        };
    }
};

int valueAt(PageCache &cache, int index, int rowCount, Reads &reads)
{
    const PageCache::Row *row = cache.row(index, rowCount, reads.fetch());
    return row ? row->at(0).toInt() : -1;
}

}  // namespace

TEST(PageCache, ReadsWholePagesUpToTheLastRow)
{
    struct Case {
        int index;
        int rowCount;
        std::pair<int, int> asked;
    };
    const Case cases[] = {
        {0, 10, {0, 4}}, {3, 10, {0, 4}},  // last row of the first page
        {4, 10, {4, 4}},                   // first row of the second
        {9, 10, {8, 2}},                   // the short last page
        {8, 9, {8, 1}}, {2, 3, {0, 3}},    // fewer rows than a page
    };
    for (const Case &c : cases) {
        PageCache cache(4, 2);
        Reads reads;
        EXPECT_EQ(valueAt(cache, c.index, c.rowCount, reads), c.index);
        EXPECT_EQ(reads.asked, (QVector<std::pair<int, int>> {c.asked})) << c.index << " of " << c.rowCount;
        EXPECT_EQ(cache.rowCount(), c.asked.second);
        // The page's other rows come without another read.
        for (int i = c.asked.first; i < c.asked.first + c.asked.second; ++i)
            EXPECT_EQ(valueAt(cache, i, c.rowCount, reads), i);
        EXPECT_EQ(reads.asked.size(), 1);
    }
}

TEST(PageCache, OutOfRangeReadsNothing)
{
    PageCache cache(4, 2);
    Reads reads;
    for (const auto &[index, rowCount] : {std::pair {-1, 10}, {10, 10}, {0, 0}, {11, 10}})
        EXPECT_EQ(cache.row(index, rowCount, reads.fetch()), nullptr) << index;
    EXPECT_TRUE(reads.asked.isEmpty());
    EXPECT_EQ(cache.row(0, 10, {}), nullptr);  // no way to read
}

TEST(PageCache, DropsThePageUsedLongestAgo)
{
    PageCache cache(4, 3);
    Reads reads;
    for (int page : {0, 1, 2}) valueAt(cache, page * 4, 100, reads);
    EXPECT_EQ(cache.pageCount(), 3);
    valueAt(cache, 1, 100, reads);   // page 0 used again: page 1 is now the oldest
    valueAt(cache, 13, 100, reads);  // page 3 read, page 1 goes
    EXPECT_EQ(cache.pageCount(), 3);
    EXPECT_EQ(cache.rowCount(), 12);
    EXPECT_TRUE(cache.holdsPageOf(0));
    EXPECT_FALSE(cache.holdsPageOf(4));
    EXPECT_TRUE(cache.holdsPageOf(8));
    EXPECT_TRUE(cache.holdsPageOf(12));
    reads.asked.clear();
    valueAt(cache, 5, 100, reads);  // page 1 read again, page 2 goes
    EXPECT_EQ(reads.asked, (QVector<std::pair<int, int>> {{4, 4}}));
    EXPECT_FALSE(cache.holdsPageOf(8));
    EXPECT_EQ(cache.pageCount(), 3);
}

TEST(PageCache, ChangesDropWhatTheyTouch)
{
    PageCache cache(4, 8);
    Reads reads;
    for (int page = 0; page < 5; ++page) valueAt(cache, page * 4, 18, reads);
    EXPECT_EQ(cache.rowCount(), 18);

    cache.dropPageOf(9);  // an edited row: its page only
    EXPECT_FALSE(cache.holdsPageOf(8));
    EXPECT_TRUE(cache.holdsPageOf(4));
    EXPECT_TRUE(cache.holdsPageOf(12));
    cache.dropPageOf(9);  // nothing more to drop
    EXPECT_EQ(cache.pageCount(), 4);

    cache.dropFrom(7);  // a row deleted in page 1: it and the later pages move
    EXPECT_TRUE(cache.holdsPageOf(0));
    EXPECT_FALSE(cache.holdsPageOf(4));
    EXPECT_FALSE(cache.holdsPageOf(12));
    EXPECT_FALSE(cache.holdsPageOf(16));
    EXPECT_EQ(cache.pageCount(), 1);

    // The dropped pages are out of the use order too: filling up again drops no held page.
    for (int page = 1; page < 8; ++page) valueAt(cache, page * 4, 40, reads);
    EXPECT_EQ(cache.pageCount(), 8);
    EXPECT_TRUE(cache.holdsPageOf(0));

    cache.clear();
    EXPECT_EQ(cache.pageCount(), 0);
    EXPECT_EQ(cache.rowCount(), 0);
}

TEST(PageCache, AFailedReadKeepsNothing)
{
    PageCache cache(4, 2);
    Reads reads;
    reads.fail = true;
    EXPECT_EQ(valueAt(cache, 2, 10, reads), -1);
    EXPECT_EQ(cache.pageCount(), 0);
    reads.fail = false;
    EXPECT_EQ(valueAt(cache, 2, 10, reads), 2);  // read again, not taken from a broken page
    EXPECT_EQ(reads.asked.size(), 2);

    // A read that brings fewer rows than asked is refused, never indexed past its end.
    PageCache::Fetch shortRead = [](int, int, QVector<PageCache::Row> &rows) {
        rows = {{1}};
        return true;
    };
    EXPECT_EQ(cache.row(5, 10, shortRead), nullptr);
    EXPECT_FALSE(cache.holdsPageOf(5));
}
