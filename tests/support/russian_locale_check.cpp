// Linked into every test binary: a run that asks for the Russian locale (KTZRPN_RUSSIAN_RUN)
// fails at start unless the C library really has it. Without the locale installed the C
// library silently stays in "C", and a number parsed with "." passes where users' would not.
#include <gtest/gtest.h>

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>

namespace {

class RussianLocaleCheck : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const char *russian = std::getenv("KTZRPN_RUSSIAN_RUN");
        if (!russian || !*russian) return;
        locale_t loc = newlocale(LC_NUMERIC_MASK, "", locale_t(0));
        ASSERT_NE(loc, locale_t(0)) << "the C library has no locale for LC_ALL/LANG "
                                    << "(scripts/setup.sh generates ru_RU.UTF-8)";
        const bool comma = std::strcmp(nl_langinfo_l(RADIXCHAR, loc), ",") == 0;
        freelocale(loc);
        ASSERT_TRUE(comma) << "the C library's decimal point is not \",\" in the Russian run";
    }
};

[[maybe_unused]] ::testing::Environment *const kRussianLocaleCheck =
    ::testing::AddGlobalTestEnvironment(new RussianLocaleCheck);

}  // namespace
