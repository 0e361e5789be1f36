// The derived scripts' templates: what the build embeds is what they write
// out, and a template that is wrong stops the build.
#include "sql_template.hpp"

#include <gtest/gtest.h>

#include <string>

namespace corvanta::sql_template {
namespace {

// One template runs through every feature, so the parts are seen working together. The each block
// is written once per row of the kinds table, in row order, with its cells filled in. For bill,
// {{take(OLD.{{kind}}_id)}} has its inner placeholder filled to OLD.bill_id, which then stands for
// id in the body of take. The invoice section opens before a line break and closes before the next
// one, so bill's copy loses the WHEN line without leaving a blank line.
TEST(SqlTemplate, WritesEachKindWithItsCellsDefinesAndSections) {
    const std::string text = "-- head\n"
                             "-- {{kinds}}\n"
                             "-- kind    | documents | open\n"
                             "-- invoice | invoices  | ('paid', 'void', 'draft')\n"
                             "-- bill    | bills     | ('paid', 'void')\n"
                             "-- {{/kinds}}\n"
                             "-- {{define is_open(row)}}\n"
                             "{{row}}.status NOT IN {{open}}\n"
                             "-- {{/define}}\n"
                             "-- {{define take(id)}}\n"
                             "    DELETE FROM {{kind}}_rows WHERE {{kind}}_id = {{id}};\n"
                             "    SELECT 1 WHERE {{is_open(d)}};\n"
                             "-- {{/define}}\n"
                             "-- {{each kind}}\n"
                             "CREATE TRIGGER IF NOT EXISTS {{kind}}_t AFTER DELETE ON {{documents}}{{?invoice}}\n"
                             "WHEN {{is_open(OLD)}}{{/invoice}}\n"
                             "BEGIN\n"
                             "{{take(OLD.{{kind}}_id)}}\n"
                             "END;\n"
                             "-- {{/each}}\n"
                             "CREATE INDEX IF NOT EXISTS i ON t (a);";
    const auto sql = expand(text);
    // An ASSERT, because the next line dereferences the result, which holds no text when expand
    // reports an error.
    ASSERT_TRUE(sql) << sql.error();
    EXPECT_EQ(*sql, "-- head\n"
                    "CREATE TRIGGER IF NOT EXISTS invoice_t AFTER DELETE ON invoices\n"
                    "WHEN OLD.status NOT IN ('paid', 'void', 'draft')\n"
                    "BEGIN\n"
                    "    DELETE FROM invoice_rows WHERE invoice_id = OLD.invoice_id;\n"
                    "    SELECT 1 WHERE d.status NOT IN ('paid', 'void', 'draft');\n"
                    "END;\n"
                    "CREATE TRIGGER IF NOT EXISTS bill_t AFTER DELETE ON bills\n"
                    "BEGIN\n"
                    "    DELETE FROM bill_rows WHERE bill_id = OLD.bill_id;\n"
                    "    SELECT 1 WHERE d.status NOT IN ('paid', 'void');\n"
                    "END;\n"
                    "CREATE INDEX IF NOT EXISTS i ON t (a);");
}

TEST(SqlTemplate, GivesAScriptWithoutPlaceholdersBackAsItIs) {
    // The text holds near misses that must pass untouched: an ordinary comment line, an empty
    // line, a single closing brace inside a literal, and no newline at the end.
    const std::string text = "-- a comment\nCREATE INDEX IF NOT EXISTS i ON t (a)\n\nWHERE a <> '}';";
    const auto sql = expand(text);
    ASSERT_TRUE(sql) << sql.error();
    EXPECT_EQ(*sql, text);
}

TEST(SqlTemplate, RefusesWhatItCannotWriteOutSayingWhere) {
    const std::string kinds = "-- {{kinds}}\n"
                              "-- kind    | documents\n"
                              "-- invoice | invoices\n"
                              "-- {{/kinds}}\n";
    // The error is a fragment looked for inside the message, so the message may say more around
    // it.
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {kinds + "-- {{each kind}}\nSELECT {{party}};\n-- {{/each}}\n", "line 6: \"{{party}}\" names nothing defined"},
        {kinds + "-- {{each kind}}\nSELECT {{documents;\n-- {{/each}}\n", "line 6: \"{{documents\" is not closed"},
        {kinds + "SELECT 1 }};\n", "line 5: \"}}\" closes nothing"},
        {kinds + "SELECT {{documents}};\n", "line 5: \"{{documents}}\" is a kind's, used outside"},
        {kinds + "-- {{each kind}}\n{{?bill}}x{{/bill}}\n-- {{/each}}\n", "line 6: \"{{?bill}}\" names no kind"},
        {kinds + "-- {{each kind}}\n{{?invoice}}x\n-- {{/each}}\n", "\"{{?invoice}}\" is never closed"},
        {kinds + "-- {{each kind}}\nSELECT 1;\n", "line 5: the block is never closed"},
        {kinds + "-- {{define f(x)}}\n{{x}}\n-- {{/define}}\nSELECT {{f}};\n",
         "line 8: \"f\" is defined with an argument"},
        {kinds + "-- {{define f}}\n{{f}}\n-- {{/define}}\nSELECT {{f}};\n", "\"f\" uses itself"},
        {"-- {{kinds}}\n-- kind | documents\n-- invoice\n-- {{/kinds}}\n", "line 3: the row has 1 cells for 2 columns"},
        {kinds + "-- {{each}}\n", "line 5: \"-- {{each}}\" is no directive here"},
    };
    for (const Case& c : cases) {
        const auto sql = expand(c.text);
        // A template that is wrongly accepted ends the test here, since there is no error to read;
        // a wrong message below only fails its own case and the loop goes on.
        ASSERT_FALSE(sql) << c.text;
        EXPECT_NE(sql.error().find(c.error), std::string::npos) << sql.error();
    }
}

}  // namespace
}  // namespace corvanta::sql_template
