#pragma once
// Tax-table files made for each test by real writers: workbooks by Debian's
// python3 with openpyxl (XLSX), odfpy (ODS) and xlwt (XLS), run as a child
// process with an argument vector; PDFs by libharu. A missing writer fails
// the test.
#include <gtest/gtest.h>
#include <hpdf.h>
#include <nlohmann/json.hpp>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace corvanta::test {

// One cell: a number, a text, a boolean, null (empty), or an object
// {"date": "YYYY-MM-DD"} or {"percent": 0.045}. `sheets` is a list of
// sheets, each a list of rows.
inline constexpr const char* kWorkbookWriter = R"PY(
import datetime, json, sys
kind, out, sheets = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])

def date_of(c):
    return datetime.datetime.strptime(c["date"], "%Y-%m-%d")

if kind == "xlsx":
    import openpyxl
    wb = openpyxl.Workbook()
    for i, rows in enumerate(sheets):
        ws = wb.active if i == 0 else wb.create_sheet()
        for r, row in enumerate(rows, start=1):
            for c, v in enumerate(row, start=1):
                if v is None:
                    continue
                cell = ws.cell(row=r, column=c)
                if isinstance(v, dict) and "date" in v:
                    cell.value = date_of(v)
                elif isinstance(v, dict):
                    cell.value = v["percent"]
                    cell.number_format = "0.00%"
                else:
                    cell.value = v
    wb.save(out)
elif kind == "ods":
    from odf.opendocument import OpenDocumentSpreadsheet
    from odf.table import Table, TableRow, TableCell
    from odf.text import P
    doc = OpenDocumentSpreadsheet()
    for i, rows in enumerate(sheets):
        t = Table(name="Sheet%d" % (i + 1))
        for row in rows:
            tr = TableRow()
            for v in row:
                if v is None:
                    tc = TableCell()
                elif isinstance(v, bool):
                    tc = TableCell(valuetype="boolean", booleanvalue="true" if v else "false")
                    tc.addElement(P(text="TRUE" if v else "FALSE"))
                elif isinstance(v, (int, float)):
                    tc = TableCell(valuetype="float", value=repr(v))
                    tc.addElement(P(text=repr(v)))
                elif isinstance(v, dict) and "date" in v:
                    tc = TableCell(valuetype="date", datevalue=v["date"])
                    tc.addElement(P(text=v["date"]))
                elif isinstance(v, dict):
                    tc = TableCell(valuetype="percentage", value=repr(v["percent"]))
                    tc.addElement(P(text=repr(v["percent"])))
                else:
                    tc = TableCell(valuetype="string")
                    tc.addElement(P(text=v))
                tr.addElement(tc)
            t.addElement(tr)
        doc.spreadsheet.addElement(t)
    doc.save(out)
elif kind == "xls":
    import xlwt
    wb = xlwt.Workbook()
    dates = xlwt.easyxf(num_format_str="YYYY-MM-DD")
    percents = xlwt.easyxf(num_format_str="0.00%")
    for i, rows in enumerate(sheets):
        ws = wb.add_sheet("Sheet%d" % (i + 1))
        for r, row in enumerate(rows):
            for c, v in enumerate(row):
                if v is None:
                    continue
                if isinstance(v, dict) and "date" in v:
                    ws.write(r, c, date_of(v), dates)
                elif isinstance(v, dict):
                    ws.write(r, c, v["percent"], percents)
                else:
                    ws.write(r, c, v)
    wb.save(out)
else:
    sys.exit("unknown kind " + kind)
)PY";

inline std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The workbook's bytes, written by Debian's own python3 (the Debian
// packages install their modules for it, not for another python on PATH).
inline std::vector<std::uint8_t> make_workbook(const std::string& kind, const nlohmann::json& sheets,
                                               const std::string& dir) {
    const std::string out = dir + "/book." + kind;
    std::string sheets_text = sheets.dump();
    std::vector<std::string> args = {"/usr/bin/python3", "-c", kWorkbookWriter, kind, out, sheets_text};
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    EXPECT_EQ(rc, 0) << "cannot start /usr/bin/python3 (scripts/install-deps.sh installs it)";
    if (rc != 0) return {};
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "python3 could not write the " << kind << " file: are python3-openpyxl, python3-odf and python3-xlwt "
        << "installed (scripts/install-deps.sh)?";
    return read_file(out);
}

// A one-page PDF with a line of text per entry (none: a page without text);
// a user password makes it one that opens only with that password.
inline std::vector<std::uint8_t> make_pdf(const std::vector<std::string>& lines, const char* user_password = nullptr) {
    HPDF_Doc pdf = HPDF_New(nullptr, nullptr);
    EXPECT_NE(pdf, nullptr);
    if (!pdf) return {};
    HPDF_Page page = HPDF_AddPage(pdf);
    HPDF_Font font = HPDF_GetFont(pdf, "Helvetica", nullptr);
    float y = 780;
    for (const std::string& line : lines) {
        HPDF_Page_BeginText(page);
        HPDF_Page_SetFontAndSize(page, font, 11);
        HPDF_Page_TextOut(page, 50, y, line.c_str());
        HPDF_Page_EndText(page);
        y -= 18;
    }
    if (user_password) {
        HPDF_SetPassword(pdf, "owner-secret", user_password);
        HPDF_SetEncryptionMode(pdf, HPDF_ENCRYPT_R3, 16);
    }
    HPDF_SaveToStream(pdf);
    std::vector<std::uint8_t> out(HPDF_GetStreamSize(pdf));
    HPDF_UINT32 size = static_cast<HPDF_UINT32>(out.size());
    HPDF_ReadFromStream(pdf, out.data(), &size);
    out.resize(size);
    HPDF_Free(pdf);
    return out;
}

}  // namespace corvanta::test
