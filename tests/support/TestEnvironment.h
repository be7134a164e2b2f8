#pragma once
// Environment variables a test sets or unsets, put back as the test found
// them (unset ones unset again) once the guard goes, however the test ends:
// run whole, a test program runs its later tests in the same process.
// Without Qt, so that the media library's tests use it too. Not
// thread-safe: change the environment while no other thread reads it.

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrel {
namespace test {

class TestEnvironment {
public:
    TestEnvironment() = default;
    ~TestEnvironment()
    {
        for (auto was = were_.rbegin(); was != were_.rend(); ++was) {
            if (was->second)
                ::setenv(was->first.c_str(), was->second->c_str(), 1);
            else
                ::unsetenv(was->first.c_str());
        }
    }
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    void set(const std::string& name, const std::string& value)
    {
        remember(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& name)
    {
        remember(name);
        ::unsetenv(name.c_str());
    }

private:
    // Only the value the test found counts, not what it set in between.
    void remember(const std::string& name)
    {
        for (const auto& was : were_)
            if (was.first == name)
                return;
        const char* value = std::getenv(name.c_str());
        were_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> were_;
};

} // namespace test
} // namespace kestrel
