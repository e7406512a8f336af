/*
 * Checks the JSON form of a settings description. settingsToJson lists each page by name, with its
 * value controls (numbers, check boxes and lists) indexed from 0 within the page.
 * applySettingsJson takes such an object and writes its values back into the description bytes.
 * Writing back either succeeds with an empty reason and changes only value fields, or returns a
 * message and leaves the buffer as it was. The tests read results back through
 * parseSettingsDescription to see what landed where.
 */
#include "description_builder.h"
#include "programmer/settings_description.h"
#include "programmer/settings_json.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Two pages: "Связь" with a labelled number, an unlabelled check box and a labelled list;
// "Прочее" with one number.
QByteArray twoPages()
{
    // The first label names the number right after it, so the check box that follows has no label;
    // the second label names the list.
    return desc::page("Связь") + desc::label("Адрес", 10, 10) + desc::number(5, 0, 10) + desc::checkBox(1) +
        desc::label("Скорость", 10, 60) + desc::list({9600, 19200, 38400}, 19200) + desc::page("Прочее") +
        desc::number(-3, -5, 5);
}

QJsonObject parse(const char *json)
{
    // Text that is not a JSON object gives an empty object, which has no "pages" key.
    return QJsonDocument::fromJson(json).object();
}

}  // namespace

TEST(SettingsJson, NamesPagesAndValueControlsWithTheirLabels)
{
    // The second argument comes back as settings_value; 0x08001C00 shows that all 32 bits are
    // kept.
    const QJsonObject o = settingsToJson(twoPages(), 0x08001C00);
    EXPECT_EQ(o["settings_value"].toInteger(), 0x08001C00);
    const QJsonArray pages = o["pages"].toArray();
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[0]["name"].toString(), "Связь");
    const QJsonArray c = pages[0]["controls"].toArray();
    ASSERT_EQ(c.size(), 3);
    // Compact output lists keys alphabetically because QJsonObject keeps them sorted, so the
    // expected strings follow that order.
    EXPECT_EQ(QJsonDocument(c[0].toObject()).toJson(QJsonDocument::Compact),
        R"({"index":0,"kind":"number","label":"Адрес","maximum":10,"minimum":0,"value":5})");
    EXPECT_EQ(QJsonDocument(c[1].toObject()).toJson(QJsonDocument::Compact),
        R"({"index":1,"kind":"check_box","value":true})");  // the label named the number
    EXPECT_EQ(QJsonDocument(c[2].toObject()).toJson(QJsonDocument::Compact),
        R"({"index":2,"items":[9600,19200,38400],"kind":"list","label":"Скорость","value":19200})");
    const QJsonArray other = pages[1]["controls"].toArray();
    ASSERT_EQ(other.size(), 1);
    // Indexes start again at 0 on each page.
    EXPECT_EQ(other[0]["value"].toInt(), -3);
    EXPECT_FALSE(other[0].toObject().contains("label"));  // a label of another page does not count
}

TEST(SettingsJson, WritesTheGivenValuesIntoTheDescriptionAndKeepsTheRest)
{
    QByteArray d = twoPages();
    const QByteArray before = d;
    // Controls are matched by page name and index within the page. A kind may be given and must
    // then match, as for the check box here.
    const QString why = applySettingsJson(parse(R"({"pages":[
        {"name":"Связь","controls":[{"index":0,"value":6},{"index":1,"kind":"check_box","value":false},
                                     {"index":2,"value":38400}]},
        {"name":"Прочее","controls":[{"index":0,"value":-5}]}]})"),
        d);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    // Writing back never changes the buffer's length.
    ASSERT_EQ(d.size(), before.size());
    const SettingsLayout l = parseSettingsDescription(d);
    QVector<SettingsItem> values;
    for (const SettingsItem &i : l.items)
        if (i.kind == SettingsItem::Number || i.kind == SettingsItem::CheckBox ||
            i.kind == SettingsItem::List)
            values << i;
    ASSERT_EQ(values.size(), 4);
    EXPECT_EQ(values[0].value, 6);
    EXPECT_FALSE(values[1].checked);
    // The list stores the chosen code, so its selected index now points at 38400.
    EXPECT_EQ(values[2].codes.value(values[2].selectedIndex), 38400);
    EXPECT_EQ(values[3].value, -5);
    // Only the value fields changed: the same description with the old values back is the original.
    QByteArray back = d;
    applySettingsJson(parse(R"({"pages":[{"name":"Связь","controls":[{"index":0,"value":5},
        {"index":1,"value":true},{"index":2,"value":19200}]},{"name":"Прочее","controls":[{"index":0,"value":-3}]}]})"),
        back);
    EXPECT_EQ(back, before);
    // What settings read printed is written back unchanged, a list matching no item included.
    QByteArray unmatched = twoPages() + desc::list({1, 2}, 3);
    const QByteArray unmatchedBefore = unmatched;
    EXPECT_TRUE(applySettingsJson(settingsToJson(unmatched, 0), unmatched).isEmpty());
    EXPECT_EQ(unmatched, unmatchedBefore);
    // A file naming nothing changes nothing.
    QByteArray same = before;
    EXPECT_TRUE(applySettingsJson(parse(R"({"pages":[]})"), same).isEmpty());
    EXPECT_EQ(same, before);
}

TEST(SettingsJson, RefusesWhatDoesNotFitTheDescriptionAndChangesNothing)
{
    struct Case {
        const char *what;
        const char *json;
        const char *says;
    };
    const Case cases[] = {
        {"no pages list", R"({"page":[]})", "no \"pages\""},
        {"unknown page", R"({"pages":[{"name":"Нет","controls":[]}]})", "no page \"Нет\""},
        {"index beyond", R"({"pages":[{"name":"Связь","controls":[{"index":3,"value":1}]}]})", "no control"},
        {"number above its maximum", R"({"pages":[{"name":"Связь","controls":[{"index":0,"value":11}]}]})",
            "from 0 to 10"},
        {"number not whole", R"({"pages":[{"name":"Связь","controls":[{"index":0,"value":2.5}]}]})",
            "from 0 to 10"},
        {"check box given a number", R"({"pages":[{"name":"Связь","controls":[{"index":1,"value":1}]}]})",
            "true or false"},
        {"list code not an item", R"({"pages":[{"name":"Связь","controls":[{"index":2,"value":4800}]}]})",
            "one of its items"},
        {"kind differs", R"({"pages":[{"name":"Связь","controls":[{"index":0,"kind":"list","value":1}]}]})",
            "is a number"},
        {"no value", R"({"pages":[{"name":"Связь","controls":[{"index":0}]}]})", "no \"value\""},
        // The first control is fine, the second is not: the first is not written either.
        {"one bad of two",
            R"({"pages":[{"name":"Связь","controls":[{"index":0,"value":7},{"index":1,"value":1}]}]})",
            "true or false"},
        // Which of the two values was meant cannot be told.
        {"control listed twice",
            R"({"pages":[{"name":"Связь","controls":[{"index":0,"value":7},{"index":0,"value":8}]}]})",
            "control 0 is listed twice"},
    };
    for (const Case &c : cases) {
        QByteArray d = twoPages();
        const QString why = applySettingsJson(parse(c.json), d);
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.says))) << c.what << ": " << why.toStdString();
        // Comparing with a freshly built twoPages() shows that no control was written, not even a
        // valid one listed before the bad one.
        EXPECT_EQ(d, twoPages()) << c.what;
    }
}
