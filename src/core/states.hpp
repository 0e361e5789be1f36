#pragma once
// The registry of shared states that commands name among their parameters.
// States are registered once at start-up and fetched by type.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>

namespace corvanta {

class States {
public:
    template <typename T>
    void manage(std::shared_ptr<T> value) {
        map_[std::type_index(typeid(T))] = std::move(value);
    }
    template <typename T>
    std::shared_ptr<T> get() const {
        auto it = map_.find(std::type_index(typeid(T)));
        if (it == map_.end()) return nullptr;
        return std::static_pointer_cast<T>(it->second);
    }

private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> map_;
};

// The field-encryption password the user gave in this run, if any.
class SessionKey {
public:
    std::optional<std::string> get() const {
        std::lock_guard lock(m_);
        return value_;
    }
    void set(std::optional<std::string> v) {
        std::lock_guard lock(m_);
        value_ = std::move(v);
    }

private:
    mutable std::mutex m_;
    std::optional<std::string> value_;
};

// Whether the application password has been entered in this run.
class AuthSession {
public:
    bool unlocked() const {
        std::lock_guard lock(m_);
        return unlocked_;
    }
    void set_unlocked(bool v) {
        std::lock_guard lock(m_);
        unlocked_ = v;
    }

private:
    mutable std::mutex m_;
    bool unlocked_ = false;
};

struct AppDataDir {
    std::filesystem::path path;
};

}  // namespace corvanta
