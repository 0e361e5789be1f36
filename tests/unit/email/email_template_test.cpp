// The template language: each helper, blocks, partials, subexpressions,
// escaping and the unusable templates that come back unchanged.
#include "services/email/email_template.hpp"
#include "support/test_locale.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvanta::email {
namespace {

// Renders short templates against a fixed set of values and compares the whole output, so a stray
// space or a missed escape fails. The good templates list their expected text; the unusable ones
// must come back exactly as they went in, with no half-rendered part. The number of values
// matters: the loop tests run over this set, so each nested level multiplies the turns by its
// eight entries, and another entry would change their expected sizes.
const TemplateData kTemplateValues = {
    {"invoice_number", "INV-1001"},
    {"company_name", "O'Brien & Sons"},
    {"customer_name", "Zoë Ann"},
    {"total_amount", "$1234.50"},
    {"due_date", "2026-01-31"},
    {"expiry_date", ""},
    {"count", "12"},
    {"markup", "<b>\"x\"=`y`</b>"},
};

struct RenderCase {
    const char* name;
    // A std::string and not a pointer, because one case builds its template at run time.
    std::string tpl;
    std::string expected;
};

// The cases pin how values are typed. The value "12" is a text, so eq against the number 12 is
// false, yet gt reads it as a number and finds it above 3. "$1234.50" doesn't read as a number, so
// it isn't greater than 100. With no arguments, and is true and or is false.
TEST(EmailTemplate, RendersTheLanguage) {
    // Some results need working out. The "ë" takes two bytes in UTF-8, so the customer name has
    // length 8, while the number 5 has length 0. The loop over the context goes by sorted key,
    // which makes company_name the first entry although it is written second. The long zero is
    // 1e-310, below the smallest normal double of about 2.2e-308, and so counts as false.
    const std::vector<RenderCase> cases = {
        {"placeholder", "Invoice {{invoice_number}} from {{company_name}}",
         "Invoice INV-1001 from O&#x27;Brien &amp; Sons"},
        {"triple braces", "{{{company_name}}}", "O'Brien & Sons"},
        {"ampersand", "{{& company_name}}", "O'Brien & Sons"},
        {"every escaped character", "{{markup}}", "&lt;b&gt;&quot;x&quot;&#x3D;&#x60;y&#x60;&lt;/b&gt;"},
        {"missing key", "[{{payment_link}}]", "[]"},
        {"text outside", "a { b } c", "a { b } c"},
        {"if false", "{{#if payment_link}}pay{{/if}}!", "!"},
        {"if else", "{{#if expiry_date}}Valid until {{expiry_date}}{{else}}No expiry{{/if}}", "No expiry"},
        {"else if", "{{#if payment_link}}a{{else if due_date}}b{{else}}c{{/if}}", "b"},
        {"unless", "{{#unless payment_link}}none{{/unless}}", "none"},
        {"inverse section", "{{^payment_link}}none{{/payment_link}}", "none"},
        {"with", "{{#with this}}{{invoice_number}}{{/with}}", "INV-1001"},
        {"each over the context", "{{#each this}}{{#if @first}}{{@key}}={{this}}{{/if}}{{/each}}",
         "company_name=O&#x27;Brien &amp; Sons"},
        {"lookup", "{{lookup this \"due_date\"}}", "2026-01-31"},
        {"raw block", "{{{{raw}}}}{{invoice_number}}{{{{/raw}}}}", "{{invoice_number}}"},
        {"log", "a{{log \"x\" invoice_number}}b", "ab"},
        {"comment", "a{{! note }}{{!-- {{x}} --}}b", "ab"},
        {"eq", "{{eq invoice_number \"INV-1001\"}} {{eq count 12}}", "true false"},
        {"ne", "{{ne invoice_number \"INV-1\"}}", "true"},
        {"gt number and text", "{{gt count 3}} {{gt total_amount 100}}", "true false"},
        {"gte lte lt", "{{gte 2 2}} {{lte \"a\" \"b\"}} {{lt true false}}", "true true false"},
        {"mixed kinds compare false", "{{gt true 1}}", "false"},
        {"and or not",
         "{{and due_date invoice_number}} {{or payment_link expiry_date}} {{not payment_link}} {{and}} {{or}}",
         "true false true true false"},
        {"len in bytes", "{{len customer_name}} {{len 5}}", "8 0"},
        {"subexpression in a block", "{{#if (gt total_amount 100)}}big{{else}}small{{/if}}", "small"},
        {"nested subexpressions", "{{#if (and (eq count \"12\") (not payment_link))}}yes{{/if}}", "yes"},
        {"zero is false", "{{#if 0}}a{{else}}b{{/if}}", "b"},
        {"includeZero", "{{#if 0 includeZero=true}}a{{else}}b{{/if}}", "a"},
        {"subnormal is false", "{{#if 0." + std::string(309, '0') + "1}}a{{else}}b{{/if}}", "b"},
        {"inline partial", "{{#*inline \"sig\"}}-- {{company_name}}{{/inline}}Hi {{> sig}}",
         "Hi -- O&#x27;Brien &amp; Sons"},
        {"partial with context", "{{#*inline \"n\"}}[{{this}}]{{/inline}}{{> n invoice_number}}", "[INV-1001]"},
        {"whitespace control", "a  {{~invoice_number~}}  b", "aINV-1001b"},
        {"escaped tag", "\\{{invoice_number}}", "{{invoice_number}}"},
        {"literals", "{{\"text\"}} {{42}} {{true}}", "text 42 true"},
        {"bare helper value is a block result", "{{#eq count \"12\"}}same{{/eq}}", "same"},
    };
    for (const auto& c : cases) EXPECT_EQ(render_email_template(c.tpl, kTemplateValues), c.expected) << c.name;
}

TEST(EmailTemplate, UnusableTemplatesComeBackUnchanged) {
    // The last entry has no error in its syntax and fails by size alone. Partial a writes the
    // company name 4 times and each of the five after it repeats the one before 8 times, so f asks
    // for 4 * 8^5 = 131072 copies. At 23 bytes each once escaped, that is about 3 MB.
    const std::vector<std::string> unusable = {
        "Invoice {{invoice_number",                       // unclosed tag
        "{{#if due_date}}open",                           // block never closed
        "{{#if due_date}}a{{else if count}}b",            // a chained else never closed
        "{{#if due_date}}x{{/unless}}",                   // closing tag of another block
        "{{/if}}",                                        // a close with nothing open
        "{{else}}",                                       // an else outside a block
        "{{upper company_name}}",                         // an unknown helper with an argument
        "{{#upper company_name}}x{{/upper}}",             // an unknown block helper
        "{{> missing}}",                                  // no such partial
        "{{eq invoice_number}}",                          // too few arguments
        "{{#if}}x{{/if}}",                                // if without its argument
        "{{#*inline \"me\"}}{{> me}}{{/inline}}{{> me}}",  // a partial that includes itself
        "{{#*inline \"a\"}}{{company_name}}{{company_name}}{{company_name}}{{company_name}}{{/inline}}"
        "{{#*inline \"b\"}}{{> a}}{{> a}}{{> a}}{{> a}}{{> a}}{{> a}}{{> a}}{{> a}}{{/inline}}"
        "{{#*inline \"c\"}}{{> b}}{{> b}}{{> b}}{{> b}}{{> b}}{{> b}}{{> b}}{{> b}}{{/inline}}"
        "{{#*inline \"d\"}}{{> c}}{{> c}}{{> c}}{{> c}}{{> c}}{{> c}}{{> c}}{{> c}}{{/inline}}"
        "{{#*inline \"e\"}}{{> d}}{{> d}}{{> d}}{{> d}}{{> d}}{{> d}}{{> d}}{{> d}}{{/inline}}"
        "{{#*inline \"f\"}}{{> e}}{{> e}}{{> e}}{{> e}}{{> e}}{{> e}}{{> e}}{{> e}}{{/inline}}{{> f}}",  // runaway output
    };
    for (const auto& tpl : unusable) EXPECT_EQ(render_email_template(tpl, kTemplateValues), tpl) << tpl;
}

TEST(EmailTemplate, NestingStopsAtOneHundredLevels) {
    // The levels tried, 50 and 150, lie well to either side of the limit, so the exact cut-off
    // isn't checked here.
    auto nested = [](int levels) {
        std::string open, close;
        for (int i = 0; i < levels; ++i) {
            open += "{{#if due_date}}";
            close += "{{/if}}";
        }
        return open + "x" + close;
    };
    EXPECT_EQ(render_email_template(nested(50), kTemplateValues), "x");
    const std::string deep = nested(150);
    EXPECT_EQ(render_email_template(deep, kTemplateValues), deep);
    // Here the depth comes from parentheses inside a single tag, so subexpressions need a limit of
    // their own as well as blocks.
    std::string sub = "{{not ";
    for (int i = 0; i < 150; ++i) sub += "(not ";
    sub += "1" + std::string(150, ')') + "}}";
    EXPECT_EQ(render_email_template(sub, kTemplateValues), sub);
}

TEST(EmailTemplate, WorkAndOutputAreBounded) {
    // Every level goes over the root values again, so n levels run the body 8^n times: 512 for
    // three, 4096 for four and 2097152 for seven.
    auto loops = [](int levels, const std::string& body) {
        std::string open, close;
        for (int i = 0; i < levels; ++i) {
            open += "{{#each @root}}";
            close += "{{/each}}";
        }
        return open + body + close;
    };
    // Three nested loops write this page 512 times, which is 2 MiB and twice the limit. Seven
    // levels writing a one-digit index reach the same 2 MiB a byte at a time.
    const std::string page(4096, 'p');
    const std::vector<std::pair<const char*, std::string>> unusable = {
        // 8^9 turns of the innermost loop without a byte written (260 bytes).
        {"nested loops writing nothing", loops(9, "")},
        {"nested loops writing little", loops(7, "{{@index}}")},
        // Each level's context holds the last one three times over.
        {"contexts that grow", "{{#*inline \"p\"}}{{> p a=this b=this c=this}}{{/inline}}{{> p}}"},
        {"output past 1 MiB", loops(3, page)},
        {"raw text repeated past 1 MiB", loops(3, "{{{{raw}}}}" + page + "{{{{/raw}}}}")},
    };
    for (const auto& [name, tpl] : unusable) {
        // render_email_template alone can't tell a refused template from one that renders to
        // itself, so the refusal is checked through the function that reports it.
        EXPECT_FALSE(try_render_email_template(tpl, kTemplateValues)) << name;
        EXPECT_EQ(render_email_template(tpl, kTemplateValues), tpl) << name;
    }
    // Within the bounds a loop still renders: 8^4 turns, and 250 pages.
    EXPECT_EQ(render_email_template(loops(4, "x"), kTemplateValues), std::string(4096, 'x'));
    // Loops set side by side add up where nested ones multiply: 24 pages, or 98304 bytes, stay
    // under the limit.
    EXPECT_EQ(render_email_template(loops(1, page) + loops(1, page) + loops(1, page), kTemplateValues).size(),
              std::size_t{3} * 8 * page.size());
}

// The desktop program runs under the user's locale, where the decimal mark
// may be a comma: numbers in a template and in its values read the same.
TEST(EmailTemplate, NumbersReadTheSameUnderAGermanLocale) {
    const test::ScopedLocale german("de_DE.UTF-8");
    // Without the locale installed the cases below would pass and prove nothing, so the test fails
    // instead.
    ASSERT_TRUE(german.active()) << german.missing();
    // These are number forms that values may take: 0x10 is 16, just above the 15 it is compared
    // with, and +2.5e-1 is 0.25, between 0.2 and 0.3.
    const TemplateData values = {{"rate", "1.5"}, {"big", "0x10"}, {"tiny", "+2.5e-1"}};
    // Where the mark is a comma, a locale-bound parser stops at the point: 1.5 would read as 1 and
    // no longer exceed 1, and 0.5 would read as 0 and leave the block empty.
    const std::pair<const char*, const char*> cases[] = {
        {"{{gt 1.5 1}} {{lt 1.5 2}}", "true true"},  // 1.5 read as 1 made the first false
        {"{{gt rate 1}} {{lt rate 1.6}}", "true true"},
        {"{{gt big 15}} {{lt tiny 0.3}} {{gt tiny 0.2}}", "true true true"},
        {"{{#if 0.5}}half{{/if}}", "half"},
    };
    for (const auto& [tpl, expected] : cases) EXPECT_EQ(render_email_template(tpl, values), expected) << tpl;
}

TEST(EmailTemplate, PlainTextsTakeValuesUnescaped) {
    // With escaping off, even the double braces leave the apostrophe and the ampersand as they
    // are; by default they would come out as entities, which a plain text would show literally.
    EXPECT_EQ(render_email_template("Dear {{customer_name}}, from {{company_name}}", kTemplateValues, Escaping::none),
              "Dear Zoë Ann, from O'Brien & Sons");
}

}  // namespace
}  // namespace corvanta::email
