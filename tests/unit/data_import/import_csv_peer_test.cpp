// Python's csv module as the peer of the CSV reader: it writes random files
// (commas, quotes, white space, line breaks inside cells, non-ASCII) under
// each of its quoting styles and reads them back, and our reader must give
// the cells Python reads, trimmed.
#include "core/csv_reader.hpp"
#include "core/json_read.hpp"
#include "services/common/child_process.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace corvanta;

namespace {

// Prints one JSON list of cases: the file text and the rows Python's reader
// gives, each cell stripped as Python strips white space.
constexpr const char* kWriter = R"PY(
import csv, io, json, random, sys
rng = random.Random(int(sys.argv[1]))
alphabet = list('abcXYZ019 ,"\';\t') + ['\n', '\r\n', '\n\n', '\u00e9', '\u00fc', '\u20ac', '\u4e2d', '\u00a0',
                                      '\u3000', '\U0001f600']
cases = []
for _ in range(int(sys.argv[2])):
    width = rng.randint(1, 6)
    rows = [[''.join(rng.choice(alphabet) for _ in range(rng.randint(0, 12))) for _ in range(width)]
            for _ in range(rng.randint(1, 30))]
    buf = io.StringIO()
    style = rng.choice([csv.QUOTE_MINIMAL, csv.QUOTE_ALL, csv.QUOTE_NONNUMERIC])
    csv.writer(buf, quoting=style, lineterminator=rng.choice(['\r\n', '\n'])).writerows(rows)
    text = buf.getvalue()
    read = list(csv.reader(io.StringIO(text, newline='')))
    assert read == rows, (rows, read)
    cases.append({'text': text, 'rows': [[c.strip() for c in r] for r in read]})
json.dump(cases, sys.stdout)
)PY";

TEST(CsvReaderPeer, PythonCsvFilesReadCellForCell) {
    auto run = child_process::run_program({"python3", "-c", kWriter, "20240917", "300"});
    ASSERT_TRUE(run) << run.error();
    ASSERT_EQ(run->exit_code, 0) << run->err;
    const json::Value cases = json::Value::parse(run->out);
    ASSERT_EQ(cases.size(), 300u);
    for (const auto& c : cases) {
        const std::string text = c["text"].get<std::string>();
        std::vector<std::vector<std::string>> read;
        for (const auto& record : csv::cut_records(text)) read.push_back(csv::split_record(record.text));
        EXPECT_EQ(read, c["rows"].get<std::vector<std::vector<std::string>>>()) << text;
    }
}

}  // namespace
