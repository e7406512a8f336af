// Prepared writes kept for reuse: one per key, prepared once, and none carried over to a
// connection opened again.
#include "db_fixture.h"

#include "database/statement_cache.h"

namespace {
using StatementCaches = DbFixture;
}  // namespace

TEST_F(StatementCaches, KeepOnePerKeyAndForgetThemOnReopen)
{
    ASSERT_TRUE(db.execute("create table T (A INT)"));
    StatementCache cache;
    int prepared = 0;
    const auto insert = [&] {
        ++prepared;
        return QStringLiteral("insert into T (A) values (?)");
    };
    QString error;
    SqlStatement *first = cache.get(db, "i", insert, error);
    ASSERT_NE(first, nullptr) << error.toStdString();
    EXPECT_EQ(cache.get(db, "i", insert, error), first);
    EXPECT_EQ(prepared, 1);
    ASSERT_TRUE(first->run({1}));
    ASSERT_TRUE(first->run({2}));

    SqlStatement *other = cache.get(db, "j", insert, error);
    EXPECT_NE(other, first);
    EXPECT_EQ(cache.size(), 2);

    // A statement that cannot be prepared says why and is not kept.
    EXPECT_EQ(cache.get(
                  db, "bad", [] { return QStringLiteral("insert into NoTable values (1)"); }, error),
        nullptr);
    EXPECT_TRUE(error.contains("NoTable")) << error.toStdString();
    EXPECT_EQ(cache.size(), 2);

    // The connection goes and comes back: everything is prepared anew on the new one.
    cache.clear();  // before the close, as the data sets do
    ASSERT_TRUE(db.reopen().ok);
    SqlStatement *again = cache.get(db, "i", insert, error);
    ASSERT_NE(again, nullptr) << error.toStdString();
    EXPECT_EQ(prepared, 3);
    ASSERT_TRUE(again->run({3}));
    EXPECT_EQ(cache.size(), 1);

    // Opened again without a clear: the generation tells the cache its statements are stale.
    StatementCache kept;
    ASSERT_NE(kept.get(db, "i", insert, error), nullptr);
    ASSERT_NE(kept.get(db, "j", insert, error), nullptr);
    ASSERT_TRUE(db.reopen().ok);
    ASSERT_NE(kept.get(db, "i", insert, error), nullptr);
    EXPECT_EQ(kept.size(), 1);
}
