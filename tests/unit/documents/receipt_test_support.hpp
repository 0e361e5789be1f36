#pragma once
// Receipt and attachment tests: the command table with a data folder of
// its own inside the test's temporary folder, and files as the page sends
// them (arrays of numbers).
#include "unit/purchases/purchases_test_support.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

namespace corvanta::test {

class FilesTest : public PurchasesTest {
protected:
    void SetUp() override {
        PurchasesTest::SetUp();
        data_dir = dir.path();  // the company file's own folder, as in the program
        dispatcher = std::make_unique<Dispatcher>(commands::build_command_table());
        states = std::make_shared<States>();
        states->manage<db::Database>(db);
        states->manage(std::make_shared<AppDataDir>(AppDataDir{data_dir}));
    }

    static json::Value byte_array(const std::vector<std::uint8_t>& bytes) {
        json::Value a = json::Value::array();
        for (auto b : bytes) a.push_back(b);
        return a;
    }
    static std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }
    static std::vector<std::uint8_t> read_bytes(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void write_bytes(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The names of the files in a folder of the data folder.
    std::vector<std::string> stored(const std::string& folder) {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(data_dir / folder, ec))
            names.push_back(e.path().filename().string());
        return names;
    }
    // A stored name is a new UUID followed by the given suffix.
    static bool uuid_then(const std::string& name, const std::string& suffix) {
        static const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
        return name.size() == 36 + suffix.size() && std::regex_match(name.substr(0, 36), uuid) &&
               name.substr(36) == suffix;
    }

    Reply upload_receipt(const std::string& name, const std::vector<std::uint8_t>& bytes,
                         const std::optional<std::string>& mime = std::nullopt) {
        json::Value args = {{"originalName", name}, {"fileData", byte_array(bytes)}};
        if (mime) args["mimeType"] = *mime;
        return call("upload_receipt", json::to_text(args));
    }
    std::int64_t new_receipt(const std::string& name, const std::vector<std::uint8_t>& bytes,
                             const std::optional<std::string>& mime = std::nullopt) {
        Reply r = upload_receipt(name, bytes, mime);
        EXPECT_TRUE(r.ok) << r.text;
        return r.ok ? std::stoll(r.text) : 0;
    }
    json::Value receipt(std::int64_t id) { return call_ok("get_receipt", fmt::format(R"({{"id": {}}})", id)); }
    Reply with_id(const char* command, std::int64_t id) { return call(command, fmt::format(R"({{"id": {}}})", id)); }

    std::filesystem::path data_dir;
};

}  // namespace corvanta::test
