// The invoice PDF read back with poppler: texts where the layout puts them,
// every page drawn by pdftoppm, and the file saved whole or not at all.
#include "services/documents/invoice_pdf.hpp"
#include "services/common/child_process.hpp"
#include "unit/sales/invoice_test_support.hpp"

#include <poppler-document.h>
#include <poppler-page.h>

#include <fstream>
#include <iterator>

namespace corvanta::test {
namespace {

// A point is 1/72 inch and an inch is 25.4 mm, so one point is about 0.3528 mm.
constexpr double kMmPerPoint = 25.4 / 72.0;
// The height of an A4 page, 297 mm, in points: about 841.89. Poppler measures its boxes down from
// the top of the page, and this value turns them into heights above the lower edge.
constexpr double kPageTopPoints = 297.0 / kMmPerPoint;

// One word of the page, since poppler's text list splits at spaces. The tests therefore look for
// "Springfield," or "(10%):" and not for whole phrases.
struct PlacedText {
    std::string text;
    // Counted from 1, while poppler's own page index starts at 0.
    int page;
    // The value kept as baseline is the lower edge of poppler's box, which descends slightly below
    // the letters' true baseline. Comparisons with a layout height need a tolerance for that.
    double left, right, baseline;  // millimetres from the lower left corner
    double top = 0;                // the box's upper edge
};

// Poppler returns the UTF-8 as a plain byte array, so the string is built from the range and does
// not depend on a closing null.
std::string utf8_of(const poppler::ustring& u) {
    auto bytes = u.to_utf8();
    return std::string(bytes.begin(), bytes.end());
}

class InvoicePdfTest : public InvoiceTest {
protected:
    // A failed build is recorded as a test failure and gives an empty vector. The test goes on
    // from there, and read_back then reports that the bytes are no document.
    std::vector<std::uint8_t> pdf(std::int64_t id) {
        auto r = documents::build_invoice_pdf(*db, id);
        EXPECT_TRUE(r) << r.error().display();
        return r.value_or(std::vector<std::uint8_t>{});
    }
    // Lists the words page by page, in poppler's order within a page. The order matters to callers
    // that ask find for a later occurrence or that join the words again.
    static std::vector<PlacedText> read_back(const std::vector<std::uint8_t>& bytes, int* pages = nullptr) {
        std::vector<char> data(bytes.begin(), bytes.end());
        // Poppler reads from this buffer without copying it. The buffer is declared before the
        // document, so it is destroyed after it; swapping the two would leave the document with
        // dangling data.
        std::unique_ptr<poppler::document> doc(
            poppler::document::load_from_raw_data(data.data(), static_cast<int>(data.size())));
        EXPECT_TRUE(doc);
        std::vector<PlacedText> out;
        // An unreadable document yields no words and leaves the page count as the caller set it.
        if (!doc) return out;
        if (pages) *pages = doc->pages();
        for (int p = 0; p < doc->pages(); ++p) {
            std::unique_ptr<poppler::page> page(doc->create_page(p));
            for (auto& box : page->text_list()) {
                auto r = box.bbox();
                // The vertical axis is turned over here. A box whose bottom is 76.54 points down
                // the page gets (841.89 - 76.54) * 0.3528, about 270 mm above the lower edge.
                out.push_back({utf8_of(box.text()), p + 1, r.left() * kMmPerPoint, r.right() * kMmPerPoint,
                               (kPageTopPoints - r.bottom()) * kMmPerPoint, (kPageTopPoints - r.top()) * kMmPerPoint});
            }
        }
        return out;
    }
    // Counts occurrences from 0 and gives null when there are too few. The pointer leads into the
    // vector passed in, so it is good only while that vector lives unchanged.
    static const PlacedText* find(const std::vector<PlacedText>& texts, const std::string& t, int nth = 0) {
        // The count goes down on a match alone, because && skips the decrement for other words.
        // With nth = 1 the first match lowers it to 0 and the second is returned.
        for (const auto& x : texts)
            if (x.text == t && nth-- == 0) return &x;
        return nullptr;
    }
    // The text goes into the statement as it is, so callers bring their own quotes around values.
    void set_company(const std::string& sql) { exec("UPDATE company_settings SET " + sql + " WHERE id = 1"); }
};

TEST_F(InvoicePdfTest, PlacesTheInvoiceOnTheA4Page) {
    set_company("company_name = 'Northwind', address_line1 = '1 Main St', city = 'Springfield', state = 'IL', "
                "postal_code = '62701', phone = '555-0100', currency_code = 'USD'");
    // The sums behind the amounts below: 2 x 500 + 2 x 117.25 = 1234.50, less 10% (123.45), plus
    // 74.25 of tax, makes 1185.30.
    Invoice inv =
        created(invoice(InvoiceStatus::sent, {line("Consulting", 2, 500, 74.25), line("Travel", 2, 117.25)}, 10));
    auto texts = read_back(pdf(*inv.id));

    const PlacedText* title = find(texts, "INVOICE");
    ASSERT_TRUE(title);
    // The middle of a page 210 mm wide, whatever the width of the word itself.
    EXPECT_NEAR((title->left + title->right) / 2, 105, 0.5);
    const PlacedText* name = find(texts, "Northwind");
    ASSERT_TRUE(name);
    EXPECT_NEAR(name->left, 20, 0.5);
    EXPECT_NEAR(name->baseline, 270, 1.5);  // the box's lower edge lies a little below the baseline
    ASSERT_TRUE(find(texts, "Springfield,"));
    ASSERT_TRUE(find(texts, "Bill"));
    ASSERT_TRUE(find(texts, "Acme"));
    // Money ends at the right margin; the discount rounds its percent.
    // The first line shows its 1000.00 before its 74.25 of tax.
    for (const char* amount : {"$1000.00", "$234.50", "$1234.50", "-$123.45", "$74.25", "$1185.30"}) {
        // The first match is taken, so an amount printed in several places is checked where it
        // comes first in the word list.
        const PlacedText* a = find(texts, amount);
        ASSERT_TRUE(a) << amount;
        // 190 mm is the page width of 210 less a margin of 20, matching the left edge of the
        // company name.
        EXPECT_NEAR(a->right, 190, 0.5) << amount;
    }
    ASSERT_TRUE(find(texts, "(10%):"));
    ASSERT_TRUE(find(texts, "$117.25"));
    // 117.25 is the unit price of the second line, not its amount, so it ends at the price
    // column's edge and not at the margin.
    EXPECT_NEAR(find(texts, "$117.25")->right, 158, 0.5);
    const PlacedText* qty = find(texts, "2.00");
    ASSERT_TRUE(qty);
    EXPECT_NEAR(qty->right, 130, 0.5);
    ASSERT_TRUE(find(texts, "Sent"));
}

TEST_F(InvoicePdfTest, AFittingInvoiceKeepsOnePageAndALongOneContinues) {
    exec("UPDATE company_settings SET company_name = 'Northwind' WHERE id = 1");
    std::vector<InvoiceLineItem> few, many;
    // Ten rows must fit on a page with the totals and the footer; the eighty below must not. Names
    // without a space such as Row7 can be found as one word.
    for (int i = 1; i <= 10; ++i) few.push_back(line(fmt::format("Item {}", i), 1, 10));
    for (int i = 1; i <= 80; ++i) many.push_back(line(fmt::format("Row{}", i), 1, 10));
    Invoice small = invoice(InvoiceStatus::draft, few);
    small.footer = "Thank you";
    Invoice big = invoice(InvoiceStatus::draft, many);
    big.footer = "Thank you";
    // The 400 letters offer no space to break at. Finding the word "end" later shows that the
    // notes were printed past them.
    big.notes = std::string(400, 'n') + " end";
    small = created(small);
    big = created(big);

    int pages = 0;
    auto texts = read_back(pdf(*small.id), &pages);
    EXPECT_EQ(pages, 1);

    texts = read_back(pdf(*big.id), &pages);
    // Fatal, because the checks of the repeated heads below need a second page.
    ASSERT_GE(pages, 2);
    // Every row, the totals and the notes are on some page, none below the margin.
    for (int i = 1; i <= 80; ++i) ASSERT_TRUE(find(texts, fmt::format("Row{}", i))) << i;
    // 80 rows of 1 x 10.00.
    ASSERT_TRUE(find(texts, "$800.00"));
    ASSERT_TRUE(find(texts, "end"));
    // The footer is left out because it stands at about 15 mm, below the area of the rows. The
    // limit of 19 gives the boxes a little room under the baseline.
    for (const auto& t : texts)
        if (t.text != "Thank" && t.text != "you") {
            EXPECT_GE(t.baseline, 19) << t.text << " on page " << t.page;
        }
    // The heads again on the next page, and the footer on each.
    ASSERT_TRUE(find(texts, "Description", 1));
    // Words come in page order, so the second "Description" is on page 2 exactly when the heads
    // are drawn once on each of the first two pages.
    EXPECT_EQ(find(texts, "Description", 1)->page, 2);
    int footers = 0;
    for (const auto& t : texts)
        if (t.text == "Thank") {
            // "Thank" occurs once in a footer and nowhere else in this invoice, so the count of
            // the word is the count of footers.
            ++footers;
            EXPECT_NEAR(t.baseline, 15, 1.5);
        }
    EXPECT_EQ(footers, pages);

    // pdftoppm draws every page, none of them blank.
    std::string file = dir.file("big.pdf");
    auto bytes = pdf(*big.id);
    // The stream is a temporary, closed at the end of this statement. The file is thus complete on
    // disk before pdftoppm opens it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A resolution of 20 dots per inch keeps the pictures small, and gray output gives one byte
    // for each pixel.
    auto run = child_process::run_program({"pdftoppm", "-r", "20", "-gray", file, dir.file("page")});
    ASSERT_TRUE(run) << run.error() << " (scripts/install-deps.sh installs poppler-utils)";
    ASSERT_EQ(run->exit_code, 0) << run->err;
    for (int p = 1; p <= pages; ++p) {
        // pdftoppm pads page numbers to the width of the last one, so this name fits documents of
        // up to 9 pages. From 10 pages on the first would be page-01.pgm.
        std::ifstream in(dir.file(fmt::format("page-{}.pgm", p)), std::ios::binary);
        ASSERT_TRUE(in) << "page " << p;
        std::string pgm((std::istreambuf_iterator<char>(in)), {});
        ASSERT_TRUE(pgm.starts_with("P5"));
        std::size_t dark = 0;
        // Starts behind the picture's text header, whose characters would count as dark pixels. An
        // A4 page at this resolution has a header of about 15 bytes, so at most a few corner
        // pixels are skipped too.
        for (std::size_t i = 20; i < pgm.size(); ++i)
            if (static_cast<unsigned char>(pgm[i]) < 200) ++dark;
        EXPECT_GT(dark, 20u) << "page " << p << " is blank";
    }
}

// What the poppler tools say of a PDF: its text as pdftotext reads it, and
// pdffonts' table of the fonts it uses.
struct ToolReading {
    std::string text;
    std::string fonts;
};

TEST_F(InvoicePdfTest, EveryNamePrintsAsTyped) {
    // Writes the bytes to one file, replaced on every call, and runs both poppler tools on it.
    // When a tool cannot be started, the fields read so far are returned and the test has already
    // failed.
    auto tools = [&](const std::vector<std::uint8_t>& bytes) {
        const std::string file = dir.file("names.pdf");
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ToolReading out;
        // Pairs each command line with the field that takes its output. The "-" makes pdftotext
        // write to standard output instead of a file beside the PDF.
        for (const auto& [argv, into] : {std::pair{std::vector<std::string>{"pdftotext", "-q", file, "-"}, &out.text},
                                         std::pair{std::vector<std::string>{"pdffonts", file}, &out.fonts}}) {
            auto run = child_process::run_program(argv);
            EXPECT_TRUE(run) << run.error() << " (scripts/install-deps.sh installs poppler-utils)";
            if (!run) return out;
            EXPECT_EQ(run->exit_code, 0) << run->err;
            *into = run->out;
        }
        return out;
    };
    struct Case {
        const char* what;
        std::string company, customer, street, city, line;
    };
    const std::vector<Case> cases = {
        {"Polish", "Café € ’s", "Zakład Ślusarski Łódź — Żółć & Syn", "ul. Piotrkowska 12", "Łódź", "Łączenie"},
        {"Japanese", "Northwind", "株式会社山田商事 (Yamada Shoji K.K.)", "丸の内1-1", "東京都千代田区",
         "据付工事 一式"},
        // No one face has both Armenian and kanji: each part in its own.
        {"two scripts", "Երևան 株式会社", "Acme", "1 Main St", "Springfield", "Line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The apostrophe in the Polish case is the typographic one, so it does not end the quoted
        // SQL value. A name with a plain ' would need doubling here.
        exec("UPDATE company_settings SET company_name = '" + c.company + "' WHERE id = 1");
        exec("UPDATE customers SET company_name = '" + c.customer + "', billing_address_line1 = '" + c.street +
             "', billing_city = '" + c.city + "' WHERE id = " + std::to_string(customer_id));
        Invoice inv = created(invoice(InvoiceStatus::draft, {line(c.line, 1, 1)}));
        const ToolReading read = tools(pdf(*inv.id));
        // Each value is looked for as one unbroken string. Text split between fonts must therefore
        // come back in typed order, without stray spaces at the joints.
        for (const std::string& typed : {c.company, c.customer, c.street, c.city, c.line})
            EXPECT_NE(read.text.find(typed), std::string::npos) << typed << " in\n" << read.text;
        EXPECT_NE(read.fonts.find("Helvetica-Bold"), std::string::npos) << read.fonts;  // "INVOICE"
        // pdffonts prints its embedded and subset columns side by side, so two neighbouring "yes"
        // mean a font that is embedded and cut down to a subset.
        EXPECT_NE(read.fonts.find(" yes yes "), std::string::npos) << "an embedded subset\n" << read.fonts;
    }

    // An invoice the standard fonts can draw whole embeds nothing.
    exec("UPDATE company_settings SET company_name = 'Café € ’s' WHERE id = 1");
    exec("UPDATE customers SET company_name = 'Acme', billing_city = 'Zürich' WHERE id = " +
         std::to_string(customer_id));
    // The line feed in the description must come out as a space, as the search for "Line break"
    // below shows.
    Invoice plain = created(invoice(InvoiceStatus::draft, {line("Line\nbreak", 1, 1)}));
    const ToolReading read = tools(pdf(*plain.id));
    EXPECT_NE(read.text.find("Café € ’s"), std::string::npos) << read.text;
    EXPECT_NE(read.text.find("Line break"), std::string::npos) << read.text;
    // Without a "yes" in the table, no font is embedded, including those used for é, ü, € and the
    // typographic apostrophe.
    EXPECT_EQ(read.fonts.find(" yes "), std::string::npos) << read.fonts;

    // A character no font of the machine has is refused by name, not
    // printed as something else.
    exec("UPDATE customers SET company_name = 'Acme \xcd\xb8' WHERE id = " + std::to_string(customer_id));
    // The invoice built successfully a moment ago. Only the customer's row has changed since, so
    // the build reads the name from that row and not from a copy in the invoice.
    auto refused = documents::build_invoice_pdf(*db, *plain.id);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(),
              "Validation error: Failed to save PDF: no font on this computer can print \"\xcd\xb8\" (in \"Acme "
              "\xcd\xb8\")");
}

// These functions take plain values and need no company file, so the test does without the
// fixture.
TEST(InvoicePdfText, FormatsWrapsAndEncodes) {
    using documents::format_currency_amount;
    // Amounts are whole cents: 123450 prints as 1234.50, and 1 as 0.01. The code may be in lower
    // case. A negative amount has its minus after the symbol, unlike the discount on the page,
    // which reads -$123.45.
    const std::vector<std::pair<std::string, std::string>> money = {
        {format_currency_amount(Money::from_cents(123450), "EUR"), "€1234.50"},
        {format_currency_amount(Money::from_cents(123450), "usd"), "$1234.50"},
        {format_currency_amount(Money::from_cents(123450), "JPY"), "$1234.50"},
        {format_currency_amount(Money::from_cents(-500), "USD"), "$-5.00"},
        {format_currency_amount(Money::from_cents(1), "GBP"), "£0.01"},
        {format_currency_amount(Money::from_cents(100), "CAD"), "C$1.00"},
        {format_currency_amount(Money::from_cents(100), "AUD"), "A$1.00"},
    };
    for (const auto& [got, want] : money) EXPECT_EQ(got, want);

    std::string hundred;
    // One hundred letters with 99 spaces between them, 199 bytes in all.
    for (int i = 0; i < 100; ++i) hundred += i ? " a" : "a";
    auto lines = documents::wrap_text_lines(hundred);
    ASSERT_EQ(lines.size(), 3u);
    // Forty letters and 39 spaces make 79 bytes; one more word would need 81. The lines thus hold
    // 40, 40 and 20 words.
    EXPECT_EQ(lines[0].size(), 79u);
    // A word longer than a line is kept whole on a line of its own, not split or dropped.
    EXPECT_EQ(documents::wrap_text_lines(std::string(100, 'w')), std::vector<std::string>{std::string(100, 'w')});
    EXPECT_TRUE(documents::wrap_text_lines(" \n\t ").empty());
    EXPECT_EQ(documents::wrap_text_lines("one\ntwo"), std::vector<std::string>{"one two"});

    // Each character becomes one byte, the tab becomes a space, and the last byte, which is not
    // valid UTF-8, becomes a question mark.
    EXPECT_EQ(documents::to_win_ansi("é€’\t\xff"), "\xe9\x80\x92 ?");
}

TEST_F(InvoicePdfTest, EdgeCasesOfTheLayout) {
    struct Case {
        const char* name;
        std::string company_sql;
        double discount_percent;
        std::vector<InvoiceLineItem> lines;
        // Compared with whole words, not parts of them: "Rome," in the absent list does not rule
        // out "Rome".
        std::vector<std::string> present, absent;
    };
    const std::string fifty(50, 'd');
    // One byte over the 50 that a description may have. It is cut to its first 47 bytes and three
    // dots, which makes 50 again, while the value above stays whole.
    const std::string fifty_one = std::string(47, 'e') + "ffff";
    const std::vector<Case> cases = {
        {"no lines",
         "city = 'Springfield'",
         0,
         {},
         {"Description", "Subtotal:", "Total:", "Springfield"},
         {"Tax:", "Discount"}},
        {"description cut",
         "state = 'IL', postal_code = '62701'",
         0,
         {line(fifty, 1, 1), line(fifty_one, 1, 1)},
         {fifty, std::string(47, 'e') + "...", "IL", "62701"},
         {fifty_one}},
        {"discount ties to even",
         "city = 'Rome', postal_code = '00100'",
         12.5,
         {line("x", 1, 100)},
         {"(12%):", "Rome", "00100"},
         {"Rome,"}},
    };
    for (const auto& c : cases) {
        // The cases share one settings row, so the city, state and postal code of the case before
        // must be cleared first.
        exec("UPDATE company_settings SET city = NULL, state = NULL, postal_code = NULL WHERE id = 1");
        set_company(c.company_sql);
        Invoice inv = invoice(InvoiceStatus::draft, c.lines, c.discount_percent);
        if (inv.line_items.empty()) {
            // A stored invoice without lines, as older files may hold.
            auto g = db->lock();
            ASSERT_TRUE(g->execute("INSERT INTO invoices (invoice_number, customer_id, invoice_date, due_date, status) "
                                   "VALUES ('INV-EMPTY', ?1, '2025-01-01', '2025-01-31', 'draft')",
                                   customer_id));
            // Read while the database lock is still held, so the id belongs to the row just
            // inserted. The lock ends with this block, before the PDF is built from the same
            // database.
            inv.id = g->last_insert_rowid();
        } else {
            inv = created(inv);
        }
        auto texts = read_back(pdf(*inv.id));
        for (const auto& p : c.present) EXPECT_TRUE(find(texts, p)) << c.name << ": " << p;
        // The absent words tell when parts are left out: no tax row without tax, no discount row
        // without a discount, and no comma after a city that has no state.
        for (const auto& a : c.absent) EXPECT_FALSE(find(texts, a)) << c.name << ": " << a;
    }
}

TEST_F(InvoicePdfTest, TheTotalsAddUpAndTheTableKeepsItsColumns) {
    exec("UPDATE company_settings SET company_name = 'Northwind', currency_code = 'USD' WHERE id = 1");
    // Two descriptions of 50 bytes, the widest letters: one of words, one a single word.
    const std::string words = "WWWWWWWWW MMMMMMMMM WWWWWWWWW MMMMMMMMM WWWWWWWWW";
    const std::string word(50, 'W');
    // 400 + 600 + 1000 x 0 is 1000.00, the tax makes it 1015.00, and the late fee added below
    // brings the total to 1040.00.
    Invoice inv =
        created(invoice(InvoiceStatus::sent, {line(words, 1, 400, 15), line(word, 1, 600), line("After", 1000, 0.0)}));
    // A late fee as the late-fee run leaves it: in the total and the balance.
    exec(fmt::format("UPDATE invoices SET late_fee_amount = 25, total = total + 25, balance_due = balance_due + 25 "
                     "WHERE id = {}",
                     *inv.id));
    auto texts = read_back(pdf(*inv.id));

    // Subtotal, tax and the fee add up to the total, in that order down the page.
    const PlacedText* tax = find(texts, "Tax:");
    const PlacedText* fee = find(texts, "Fee:");
    const PlacedText* total = find(texts, "Total:");
    ASSERT_TRUE(tax && fee && total && find(texts, "Late"));
    // Heights count from the lower edge of the page, so a smaller value is further down.
    EXPECT_LT(fee->baseline, tax->baseline);
    EXPECT_GT(fee->baseline, total->baseline);
    ASSERT_TRUE(find(texts, "$25.00"));
    EXPECT_NEAR(find(texts, "$25.00")->right, 190, 0.5);
    EXPECT_NEAR(find(texts, "$25.00")->baseline, fee->baseline, 0.5);
    ASSERT_TRUE(find(texts, "$1040.00"));
    EXPECT_NEAR(find(texts, "$1040.00")->baseline, total->baseline, 0.5);
    // Each line's amount is before tax, so the lines add up to the subtotal:
    // 400.00 (its 15.00 of tax in the totals) + 600.00 + 0.00 = 1000.00.
    EXPECT_TRUE(find(texts, "$400.00"));
    EXPECT_FALSE(find(texts, "$415.00"));

    // Descriptions stay left of the quantities, their lines down the row.
    const PlacedText* qty_head = find(texts, "Qty");
    ASSERT_TRUE(qty_head);
    std::string printed;
    // Higher than any place on a 297 mm page, so the first matching word replaces it.
    double lowest = 1000;
    // Picks out the pieces of the two wide descriptions; no other word here consists of W and M
    // alone.
    for (const auto& t : texts)
        if (t.text.find_first_not_of("WM") == std::string::npos) {
            EXPECT_LT(t.right, 111) << t.text;
            printed += t.text;
            lowest = std::min(lowest, t.baseline);
        }
    // The pieces joined in reading order must give every letter once, without the spaces. Each
    // erase moves the rest one place left, so the spaces first at 9, 19, 29 and 39 are removed at
    // 9, 18, 27 and 36.
    EXPECT_EQ(printed, std::string(words).erase(9, 1).erase(18, 1).erase(27, 1).erase(36, 1) + word);
    const PlacedText* after = find(texts, "After");
    ASSERT_TRUE(after);
    // The next row starts below the last wrapped line, with more than 3 mm between them, so
    // wrapping has made its row taller.
    EXPECT_LT(after->baseline, lowest - 3);
    // Without a currency sign this is the quantity of the last line, which must share a row with
    // its description.
    EXPECT_NEAR(find(texts, "1000.00")->baseline, after->baseline, 0.5);

    // The rules of the heads, as pdftoppm draws them: one above and one
    // below, each clear of the letters' box.
    std::string file = dir.file("rules.pdf");
    auto bytes = pdf(*inv.id);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    constexpr int kDpi = 150;
    // With -singlefile the picture is named rules.pgm, without a page number.
    auto run = child_process::run_program(
        {"pdftoppm", "-r", std::to_string(kDpi), "-gray", "-singlefile", file, dir.file("rules")});
    ASSERT_TRUE(run) << run.error();
    ASSERT_EQ(run->exit_code, 0) << run->err;
    std::ifstream in(dir.file("rules.pgm"), std::ios::binary);
    std::string magic;
    int width = 0, height = 0, max = 0;
    in >> magic >> width >> height >> max;
    // Takes the one whitespace byte that ends the header. Left in place it would become the first
    // pixel and shift the rest by one.
    in.get();
    std::vector<unsigned char> px(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    in.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size()));
    ASSERT_EQ(magic, "P5");
    const double mm_per_px = 25.4 / kDpi;
    std::vector<double> rules;  // heights of rows drawn across 25 to 185 mm
    // A row counts as a rule when its pixels are darker than near-white all the way from 25 to 185
    // mm. Text does not pass, since the gaps between letters break it, and the first light pixel
    // ends the search of a row.
    for (int y = 0; y < height; ++y) {
        bool across = true;
        for (int x = static_cast<int>(25 / mm_per_px); across && x < static_cast<int>(185 / mm_per_px); ++x)
            across =
                px[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] < 250;
        // The middle of the pixel row as a height above the lower edge, the measure PlacedText
        // uses. One pixel is about 0.17 mm here, so row 0 lies at about 296.9 mm.
        if (across) rules.push_back(297 - (y + 0.5) * mm_per_px);
    }
    const double head_top = qty_head->top, head_bottom = qty_head->baseline;
    bool above = false, below = false;
    for (double r : rules) {
        // The heads' box is widened by 0.2 mm on both sides, a little more than one pixel, so a
        // rule that merely touches the letters fails too.
        EXPECT_FALSE(r > head_bottom - 0.2 && r < head_top + 0.2)
            << "a rule at " << r << " crosses the heads (" << head_bottom << " to " << head_top << ")";
        // The 5 mm bound ties the rule to the heads; one further up the page does not count.
        above = above || (r > head_top && r < head_top + 5);
        below = below || (r < head_bottom && r > head_bottom - 5);
    }
    EXPECT_TRUE(above && below);
}

TEST_F(InvoicePdfTest, SavesWholeOrLeavesTheOldFile) {
    Invoice inv = created(invoice(InvoiceStatus::draft, {line("x", 1, 5)}));
    const std::string target = dir.file("out.pdf");
    // An existing file, so the save has to replace its content and not merely create a new one.
    std::ofstream(target) << "old content";
    ASSERT_TRUE(call("save_invoice_pdf", fmt::format(R"({{"invoiceId": {}, "filePath": "{}"}})", *inv.id, target)).ok);
    std::ifstream in(target, std::ios::binary);
    std::string saved((std::istreambuf_iterator<char>(in)), {});
    EXPECT_TRUE(saved.starts_with("%PDF-"));
    // No temporary file stays beside it.
    int files = 0;
    // Entries whose names begin with accounting.db are left out, which covers the database and any
    // companion files named after it. Only out.pdf should then remain to be counted.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        files += e.path().filename() != "accounting.db" && !e.path().filename().string().starts_with("accounting.db");
    EXPECT_EQ(files, 1);

    Reply missing = call("save_invoice_pdf",
                         fmt::format(R"({{"invoiceId": {}, "filePath": "{}"}})", *inv.id, dir.file("no/such/x.pdf")));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.text, "Failed to save PDF: No such file or directory");
    Reply unknown = call("save_invoice_pdf", fmt::format(R"({{"invoiceId": 9, "filePath": "{}"}})", dir.file("n.pdf")));
    EXPECT_EQ(unknown.text, "Not found: Invoice 9 not found");
    // The failed command leaves no empty or partial file at the target.
    EXPECT_FALSE(std::filesystem::exists(dir.file("n.pdf")));

    json::Value bytes = call_ok("generate_invoice_pdf", fmt::format(R"({{"invoiceId": {}}})", *inv.id));
    ASSERT_TRUE(bytes.is_array());
    // The command answers with an array of numbers, one for each byte, and a PDF starts with a
    // percent sign.
    EXPECT_EQ(bytes[0].get<int>(), '%');
}

}  // namespace
}  // namespace corvanta::test
