/*
 * Pages are keyed by index / pageRows in a hash, and lru_ orders the same keys most recent first.
 * Every insert and removal touches both, so they hold the same pages.
 */
#include "database/page_cache.h"

#include <algorithm>

PageCache::PageCache(int pageRows, int maxPages)
    : pageRows_(std::max(1, pageRows)), maxPages_(std::max(1, maxPages))
{ }

// With 256-row pages, index 600 falls on page 2, which starts at row 512; with rowCount 700 that
// page holds 188 rows. A fetch that fails or returns a different count caches nothing and gives
// null.
const PageCache::Row *PageCache::row(int index, int rowCount, const Fetch &fetch)
{
    if (index < 0 || index >= rowCount) return nullptr;
    const int page = index / pageRows_;
    auto it = pages_.find(page);
    if (it == pages_.end()) {
        const int from = page * pageRows_;
        const int count = std::min(pageRows_, rowCount - from);
        QVector<Row> rows;
        if (!fetch || !fetch(from, count, rows) || rows.size() != count) return nullptr;
        while (int(pages_.size()) >= maxPages_ && !lru_.empty()) {
            pages_.remove(lru_.back());
            lru_.pop_back();
        }
        it = pages_.insert(page, std::move(rows));
        lru_.push_front(page);
    } else if (lru_.front() != page) {
        lru_.remove(page);
        lru_.push_front(page);
    }
    return &it.value()[index - page * pageRows_];
}

void PageCache::clear()
{
    pages_.clear();
    lru_.clear();
}

// With 256-row pages, row 300 drops page 1 and every later page, keeping page 0.
void PageCache::dropFrom(int row)
{
    const int firstPage = row / pageRows_;
    for (auto it = pages_.begin(); it != pages_.end();) {
        if (it.key() >= firstPage) {
            lru_.remove(it.key());
            it = pages_.erase(it);
        } else {
            ++it;
        }
    }
}

void PageCache::dropPageOf(int row)
{
    const int page = row / pageRows_;
    if (pages_.remove(page) > 0) lru_.remove(page);
}

int PageCache::rowCount() const
{
    int n = 0;
    for (const auto &rows : pages_) n += rows.size();
    return n;
}
