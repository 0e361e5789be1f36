// Build-time tool: writes a derived script out of its template
// (sql_template.hpp), or stops the build saying where the template is wrong.
#include "sql_template.hpp"

#include <fstream>
#include <iostream>
#include <sstream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: corvanta-expand-sql TEMPLATE.sql OUT.sql\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << argv[1] << ": cannot be read\n";
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const auto sql = corvanta::sql_template::expand(text.str());
    if (!sql) {
        std::cerr << argv[1] << ": " << sql.error() << "\n";
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << *sql;
    out.close();
    if (!out) {
        std::cerr << argv[2] << ": cannot be written\n";
        return 1;
    }
    return 0;
}
