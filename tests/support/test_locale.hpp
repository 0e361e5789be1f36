#pragma once
// A locale for a test, from the folder the build makes them in
// (tests/CMakeLists.txt: CORVANTA_TEST_LOCALES) and never from the system's:
// the system's locales come and go with whatever else is installed (the
// locales package's configuration rebuilds its archive from
// /etc/locale.gen). glibc reads LOCPATH at each setlocale, and with it set
// looks nowhere else.
#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

namespace corvanta::test {

extern const char* const kTestLocalesDir;

// The whole process under `name` (such as "de_DE.UTF-8") while it lives;
// the locale and LOCPATH as they were after.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name) : name_(name), before_(std::setlocale(LC_ALL, nullptr)) {
        if (const char* path = std::getenv("LOCPATH")) locpath_before_ = path;
        ::setenv("LOCPATH", kTestLocalesDir, 1);
        active_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() {
        if (locpath_before_) ::setenv("LOCPATH", locpath_before_->c_str(), 1);
        else ::unsetenv("LOCPATH");
        std::setlocale(LC_ALL, before_.c_str());
    }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

    bool active() const { return active_; }
    // Why it is not, for the test's failure.
    std::string missing() const {
        return name_ + " is not in " + kTestLocalesDir +
               ": the build makes it with localedef from the locales package (scripts/install-deps.sh)";
    }

private:
    std::string name_;
    std::string before_;
    std::optional<std::string> locpath_before_;
    bool active_ = false;
};

}  // namespace corvanta::test
