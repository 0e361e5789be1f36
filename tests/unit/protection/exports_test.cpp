/*
 * Checks the CSV and JSON exports by sending commands to the dispatcher and comparing the answers,
 * or the files they save, with exact text. The fixture opens a fresh company file for each test,
 * so a test may create tables and delete rows freely. Rows go in by direct SQL, then come out
 * through the command's reply, through slurp_export for a saved file, or through Python's csv and
 * json modules as an independent reader. The last test needs no company file and calls the number
 * formatter directly.
 */
#include "services/protection/export_service.hpp"
#include "unit/protection/protection_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

using namespace corvanta;

namespace {

// The bytes come back as they are on disk, which the exact comparisons need. A file that cannot be
// opened gives an empty string, so a missing export shows up as a failed comparison in the caller.
std::string slurp_export(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class Exports : public test::ProtectedBooks {
protected:
    // A listed name the schema lacks, made here with one column per
    // storage class.
    void make_odd_table() {
        // Each text value stands for one quoting or formula case, and the reals cover whole, tiny,
        // huge and infinite values: 9e999 is too large for a double, so SQLite reads it as
        // infinity. The nine rows matter to the CSV test, which counts ten lines with the header.
        exec("CREATE TABLE bank_connections (t TEXT, r REAL, i INTEGER, b BLOB);"
             "INSERT INTO bank_connections VALUES ('a,b', 3.0, 3, x'00ff10'),"
             "('say \"hi\"', 1234.5, -7, NULL), ('line' || char(10) || 'break', 1.5e-7, 0, NULL),"
             "('cr' || char(13) || 'only', 1e21, NULL, NULL), ('=SUM(A1)', 0.1, NULL, NULL),"
             "('-5', -0.0, NULL, NULL), ('@x', 100.0, NULL, NULL), (' spaced ', 9e999, NULL, NULL),"
             "(NULL, -9e999, NULL, NULL);");
    }
};

TEST_F(Exports, CountsAndTheTableListInTheirOrder) {
    auto summary = call_ok("get_export_summary");
    ASSERT_EQ(summary.size(), 12u);
    const char* order[] = {"customers", "invoices", "estimates", "vendors",  "bills",           "products",
                           "services",  "projects", "employees", "accounts", "journal_entries", "recurring_invoices"};
    // The summary has a fixed order of its own, unlike the exportable list below, which is sorted
    // by name. Index 9, used for the count checks, is therefore accounts.
    for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(summary[i]["name"], order[i]);
    EXPECT_EQ(summary[9]["row_count"].get<std::int64_t>(), std::stoll(value("SELECT COUNT(*) FROM accounts")));
    EXPECT_GT(summary[9]["row_count"].get<std::int64_t>(), 0) << "the seeded chart of accounts";

    // Every table the screen offers exports, with its true count; one the
    // export refuses is not offered.
    exec("INSERT INTO vendors (company_name) VALUES ('Paper Co'); INSERT INTO purchase_orders (po_number, vendor_id, "
         "order_date) VALUES ('PO-1', (SELECT MAX(id) FROM vendors), '2025-01-01')");
    // The purchase order gives its table a row, so its absence from the list below cannot be put
    // down to being empty. The vendor goes in first because the order's subquery picks up its id.
    auto tables = call_ok("get_exportable_tables");
    std::vector<std::string> names;
    for (auto& t : tables) {
        std::string name = t["name"];
        names.push_back(name);
        // For each name offered, the check function, the true row count and the export command
        // itself have to agree. A table added to one of them but not the others fails here with
        // its name.
        EXPECT_TRUE(protection::check_export_table(name)) << name;
        EXPECT_EQ(t["row_count"].get<std::int64_t>(), std::stoll(value("SELECT COUNT(*) FROM " + name))) << name;
        EXPECT_TRUE(call("export_table_csv", json::to_text({{"tableName", name}})).ok) << name;
    }
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(std::count(names.begin(), names.end(), "vendors"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "purchase_orders"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "company_settings"), 0);
}

TEST_F(Exports, OnlyTablesOfTheFileAndOfTheListAreRead) {
    // This table exists but is not listed, and gets a different message from the names below,
    // which match no table. The refusal also has to come before the target file is created.
    EXPECT_EQ(
        call_error("save_csv_export", R"({"tableName":"purchase_orders","filePath":")" + dir.file("po.csv") + R"("})"),
        "Table 'purchase_orders' is not in the allowed export list");
    EXPECT_FALSE(std::filesystem::exists(dir.file("po.csv")));
    // Names are matched whole and exactly: a capital letter or a trailing space is enough for a
    // refusal, although SQLite itself ignores case in table names.
    for (const char* name : {"settings", "Customers", "customers; DROP TABLE customers", "customers "})
        EXPECT_EQ(call_error("export_table_csv", json::to_text({{"tableName", name}})),
                  std::string("Invalid table name: ") + name);
    EXPECT_EQ(call_ok("export_table_csv", R"({"tableName":"classes"})"),
              "id,name,description,parent_id,is_active,created_at,updated_at\n")
        << "an empty table is its header line";
}

TEST_F(Exports, CsvCellsQuoteWhatNeedsItAndDefuseFormulas) {
    make_odd_table();
    auto csv = call_ok("export_table_csv", R"({"tableName":"bank_connections"})").get<std::string>();
    // Commas, quotes, line feeds and carriage returns bring on quoting, with inner quotes doubled.
    // Text starting with =, - or @ gets a leading apostrophe, but the number -7 does not. NULL is
    // an empty cell and a blob is a marker. The stored -0.0 comes out as 0 because SQLite drops
    // the sign of a negative zero when it writes the row.
    EXPECT_EQ(csv, "t,r,i,b\n"
                   "\"a,b\",3,3,[BLOB]\n"
                   "\"say \"\"hi\"\"\",1234.5,-7,\n"
                   "\"line\nbreak\",0.00000015,0,\n"
                   "\"cr\ronly\",1000000000000000000000,,\n"
                   "'=SUM(A1),0.1,,\n"
                   "'-5,0,,\n"
                   "'@x,100,,\n"
                   " spaced ,inf,,\n"
                   ",-inf,,\n");

    // Python's csv reader gets every cell back, the carriage return's too.
    std::string path = dir.file("odd.csv");
    call_ok("save_csv_export", R"({"tableName":"bank_connections","filePath":")" + path + R"("})");
    // The newline='' argument stops Python from translating line endings before the csv module
    // sees them; without it the lone carriage return would come back as a line feed.
    auto r = test::run_python("import csv,sys,json\nprint(json.dumps(list(csv.reader(open(sys.argv[1], newline='')))))",
                              {path});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    auto cells = json::Value::parse(r.out);
    ASSERT_EQ(cells.size(), 10u);
    EXPECT_EQ(cells[1][0], "a,b");
    EXPECT_EQ(cells[2][0], "say \"hi\"");
    EXPECT_EQ(cells[3][0], "line\nbreak");
    EXPECT_EQ(cells[4][0], "cr\ronly");
    EXPECT_EQ(cells[4][1], "1000000000000000000000");
    EXPECT_EQ(cells[5][0], "'=SUM(A1)");
    // Four cells in each row, the header's included, shows that no comma or line break inside a
    // value split a cell or a row.
    for (const auto& row : cells) EXPECT_EQ(row.size(), 4u) << row.dump();
}

TEST_F(Exports, TheJsonExportReadsInPythonWithItsKeysInOrder) {
    make_odd_table();
    // A whole number in a REAL column must stay a real in the JSON: Python prints [3.0] for 3.0
    // but would print [3] if the export had dropped the fraction.
    exec("INSERT INTO tax_rates (name, rate, is_active) VALUES ('Odd', 3.0, 1)");
    std::string path = dir.file("books.json");
    call_ok("save_json_export", R"({"filePath":")" + path + R"("})");
    std::string text = slurp_export(path);
    EXPECT_TRUE(text.starts_with("{\n  \"version\": \"1.0\",\n  \"exported_at\": \"")) << text.substr(0, 80);
    EXPECT_NE(text.back(), '\n');
    const char* script = R"(
import json, sys
d = json.load(open(sys.argv[1]))
print(",".join(d.keys()))
print(d["exported_at"].endswith("+00:00"), d["settings"], len(d["accounts"]))
print([r["rate"] for r in d["tax_rates"] if r["name"] == "Odd"])
)";
    // Python keeps object keys in the order it read them, so the joined names show the order in
    // the file. The settings table does not exist here, and its key is still written with an empty
    // list.
    auto r = test::run_python(script, {path});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, "version,exported_at,customers,invoices,invoice_line_items,estimates,estimate_line_items,vendors,"
                     "bills,bill_line_items,products,services,projects,time_entries,employees,accounts,journal_entries,"
                     "journal_lines,settings,tax_rates,recurring_invoices\nTrue [] " +
                         value("SELECT COUNT(*) FROM accounts") + "\n[3.0]\n");
    // The command's own answer is the same document, compact.
    auto compact = call_ok("export_data_json");
    EXPECT_EQ(compact["version"], "1.0");
    EXPECT_EQ(compact["accounts"].size(), std::stoul(value("SELECT COUNT(*) FROM accounts")));
}

// The file's text, row by row, as stated here: the layout of the indented
// form and each storage class's value, escapes and bad bytes included.
TEST_F(Exports, TheJsonFileWritesEachRowAndValueAsStated) {
    // The blobs come out as base64: 00ff10 is AP8Q and 616263 is YWJj, while the empty blob is an
    // empty string and not null. Infinity becomes null, since JSON has no number for it, and the
    // invalid byte ff becomes the replacement character with the A after it kept. Projects are
    // emptied so that the one-line form of an empty table can be checked.
    exec("CREATE TABLE settings (t TEXT, r REAL, i INTEGER, b BLOB);"
         "INSERT INTO settings VALUES ('a,b', 3.0, 3, x'00ff10'),"
         "('say \"hi\"' || char(9) || '\\', 1234.5, -7, NULL),"
         "('line' || char(10) || 'é' || char(1), 1.5e-7, 9223372036854775807, x''),"
         "(NULL, -9e999, NULL, x'616263'), ('', 1e16, -9223372036854775808, NULL),"
         "(CAST(x'ff41' AS TEXT), 0.1, 0, NULL);"
         "DELETE FROM projects;");
    std::string path = dir.file("books.json");
    call_ok("save_json_export", R"({"filePath":")" + path + R"("})");
    std::string text = slurp_export(path);
    // The expected text runs on into the next key, so it also fixes the closing bracket, the comma
    // and the place of settings directly before tax_rates.
    const std::string settings = R"(
  "settings": [
    {
      "t": "a,b",
      "r": 3.0,
      "i": 3,
      "b": "AP8Q"
    },
    {
      "t": "say \"hi\"\t\\",
      "r": 1234.5,
      "i": -7,
      "b": null
    },
    {
      "t": "line\né\u0001",
      "r": 1.5e-7,
      "i": 9223372036854775807,
      "b": ""
    },
    {
      "t": null,
      "r": null,
      "i": null,
      "b": "YWJj"
    },
    {
      "t": "",
      "r": 1e+16,
      "i": -9223372036854775808,
      "b": null
    },
    {
      "t": "�A",
      "r": 0.1,
      "i": 0,
      "b": null
    }
  ],
  "tax_rates": [)";
    EXPECT_NE(text.find(settings), std::string::npos) << text.substr(text.find("\"settings\""), 900);
    EXPECT_NE(text.find("\n  \"projects\": [],\n  \"time_entries\": "), std::string::npos);
    // The last table may hold rows or be empty, and each case closes the document differently;
    // both end at the brace with no newline after it.
    EXPECT_TRUE(text.ends_with("\n  ]\n}") || text.ends_with("\n  \"recurring_invoices\": []\n}"))
        << text.substr(text.size() - 40);
}

TEST_F(Exports, ASaveNeverLeavesAHalfWrittenFile) {
    std::string path = dir.file("kept.csv");
    {
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the command runs.
        std::ofstream(path) << "what was there";
    }
    EXPECT_EQ(call_error("save_csv_export", R"({"tableName":"purchase_orders","filePath":")" + path + R"("})"),
              "Table 'purchase_orders' is not in the allowed export list");
    EXPECT_EQ(slurp_export(path), "what was there");
    call_ok("save_csv_export", R"({"tableName":"classes","filePath":")" + path + R"("})");
    EXPECT_TRUE(slurp_export(path).starts_with("id,name"));
    EXPECT_EQ(call_error("save_json_export", R"({"filePath":")" + dir.file("no/such/folder.json") + R"("})"),
              "Failed to save file: No such file or directory");
    // Counted after a refused, a successful and a failed save, so a leftover from one of the three
    // would be found.
    std::size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
        files += e.path().string().find(".part-") != std::string::npos;
    EXPECT_EQ(files, 0u) << "no temporary file is left behind";
}

// A table of several MiB is written as it is read, in pieces: the file is
// the same text the export answers, whole and in order.
TEST_F(Exports, ALargeTableSavedInPiecesIsTheWholeExport) {
    // The recursive query makes 30000 customers. The 60 random hex digits in each name alone add
    // 1.8 million bytes, and they make the rows differ, so a piece lost, repeated or out of place
    // would break the comparison below.
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) "
         "INSERT INTO customers (company_name, email) SELECT 'Customer ' || i || ' ' || hex(randomblob(30)), "
         "'c' || i || '@example.com' FROM n");
    const std::string path = dir.file("customers.csv");
    call_ok("save_csv_export", json::to_text({{"tableName", "customers"}, {"filePath", path}}));
    const std::string text = call_ok("export_table_csv", R"({"tableName":"customers"})").get<std::string>();
    EXPECT_GT(text.size(), std::size_t{3} << 20);
    EXPECT_EQ(slurp_export(path), text);
    // The table is checked before the target.
    EXPECT_EQ(call_error("save_csv_export", json::to_text({{"tableName", "nothing"}, {"filePath", dir.file("x/y")}})),
              "Invalid table name: nothing");
}

TEST(ExportNumbers, CsvRealsArePositionalShortest) {
    // No value is written with an exponent, however small or large: 1.5e-7 becomes 0.00000015.
    // Called directly, the formatter keeps the sign of -0.0, which a value read back from a table
    // has already lost.
    for (auto [v, text] : {std::pair{1234.5, "1234.5"},
                           {100.0, "100"},
                           {0.1, "0.1"},
                           {1.5e-7, "0.00000015"},
                           {1e21, "1000000000000000000000"},
                           {-2.25, "-2.25"},
                           {-0.0, "-0"},
                           {0.0, "0"},
                           {123456789.125, "123456789.125"}})
        EXPECT_EQ(protection::csv_real(v), text) << v;
}

}  // namespace
