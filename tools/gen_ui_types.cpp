// corvanta-gen-ui-types OUT_DIR
//
// Writes the user interface's view of the back end, made from the back
// end's own declarations so the two cannot drift apart:
//   OUT_DIR/records.ts   one TypeScript interface per record (and a union
//                        type per stored enumeration), from RecordTraits;
//   OUT_DIR/commands.ts  the names of the registered commands: the only
//                        names the user interface may call.
// A file is rewritten only when its text changes, so an unchanged back end
// does not rebuild the user interface.
#include "commands/registry.hpp"
#include "core/json_read.hpp"
#include "models/all_records.hpp"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace corvanta;

namespace {

struct Emitter {
    std::map<std::string, std::string> enums;  // name -> union of texts
    std::ostringstream interfaces;

    // `input`: the form a command accepts, which nested records share.
    template <typename T>
    std::string type_of(bool input) {
        if constexpr (json::is_optional<T>::value) {
            return type_of<typename T::value_type>(input) + " | null";
        } else if constexpr (json::is_vector<T>::value) {
            std::string e = type_of<typename T::value_type>(input);
            return e.find(' ') == std::string::npos ? e + "[]" : "(" + e + ")[]";
        } else if constexpr (std::is_same_v<T, bool>) {
            return "boolean";
        } else if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, Money>) {
            return "number";
        } else if constexpr (std::is_same_v<T, std::string>) {
            return "string";
        } else if constexpr (std::is_same_v<T, json::Value>) {
            return "Record<string, unknown>";
        } else if constexpr (json::StoredEnum<T>) {
            std::string name(json::EnumTraits<T>::name);
            std::string u;
            for (auto t : json::EnumTraits<T>::texts) u += (u.empty() ? "'" : " | '") + std::string(t) + "'";
            enums[name] = u;
            return name;
        } else if constexpr (json::Record<T>) {
            return std::string(json::RecordTraits<T>::name) + (input ? "Input" : "");
        } else {
            static_assert(sizeof(T) == 0, "no TypeScript form for this type");
        }
    }

    // Two forms of each record: `X`, as the back end answers it (every key
    // present), and `XInput`, as a command accepts it (keys that are
    // optional or have a default may be left out).
    template <json::Record R>
    void record() {
        std::string_view name = json::RecordTraits<R>::name;
        for (bool input : {false, true}) {
            interfaces << "export interface " << name << (input ? "Input" : "") << " {\n";
            json::detail::for_each_indexed(json::RecordTraits<R>::fields(), [&](const auto& f, auto) {
                using T = std::decay_t<decltype(std::declval<R>().*(f.member))>;
                bool may_omit = input && f.presence != json::Presence::Required;
                interfaces << "  " << f.key << (may_omit ? "?: " : ": ") << type_of<T>(input) << "\n";
            });
            interfaces << "}\n\n";
        }
    }

    template <json::Record... R>
    void list(json::RecordList<R...>) {
        (record<R>(), ...);
    }
    template <typename... L>
    void lists(RecordLists<L...>) {
        (list(L{}), ...);
    }
};

constexpr const char* kHeader = "// Made by corvanta-gen-ui-types from the back end's declarations; do not edit.\n";

bool write_if_changed(const std::string& path, const std::string& text) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream old;
    old << in.rdbuf();
    if (in && old.str() == text) return true;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

std::string quoted_list(const std::vector<std::string>& names) {
    std::string s = "[\n";
    for (const auto& n : names) s += "  '" + n + "',\n";
    return s + "] as const";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: corvanta-gen-ui-types OUT_DIR\n";
        return 2;
    }
    std::string dir = argv[1];

    Emitter e;
    e.lists(AllRecordLists{});
    std::string records = kHeader;
    records += "\n";
    for (const auto& [name, u] : e.enums)
        records.append("export type ").append(name).append(" = ").append(u).append("\n");
    if (!e.enums.empty()) records += "\n";
    records += e.interfaces.str();
    records.pop_back();  // one newline at the end

    std::vector<std::string> registered = commands::build_command_table().names();
    std::sort(registered.begin(), registered.end());

    std::string commands = kHeader;
    commands += "\n/** Commands the back end registers. */\n";
    commands += "export const registeredCommands = " + quoted_list(registered) + "\n\n";
    commands += "export type RegisteredCommand = (typeof registeredCommands)[number]\n";
    commands += "export type CommandName = RegisteredCommand\n";

    if (!write_if_changed(dir + "/records.ts", records) || !write_if_changed(dir + "/commands.ts", commands)) {
        std::cerr << "cannot write into " << dir << "\n";
        return 1;
    }
    return 0;
}
