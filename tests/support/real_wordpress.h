// The real WordPress sites of tests/wordpress/wordpress_fixture.sh (Debian's wordpress package under PHP's
// built-in server, MariaDB, all on loopback): those ctest started for the whole run (KC_WORDPRESS_SITES names their
// sites.env), or started here for this process alone and stopped when it ends.
#pragma once

#include <string>

namespace kc::test {

struct RealWordPressSite {
    std::string url; // "http://127.0.0.1:PORT"
    std::string domain; // "127.0.0.1:PORT"
    std::string applicationPassword; // empty where the site offers none
};

class RealWordPress {
public:
    // The sites of this process; started on first use.
    static RealWordPress& Get();

    // False, with the reason in WhyNot, when the packages are missing or the sites did not start.
    bool Available() const { return m_whyNot.empty(); }
    const std::string& WhyNot() const { return m_whyNot; }

    // Site "A" (plain permalinks, application passwords over http), "B" (pretty permalinks, production: only the
    // login password), "C" (like B, XML-RPC switched off). User admin, login password admin123.
    RealWordPressSite Site(const std::string& name) const;

    ~RealWordPress();

private:
    RealWordPress();
    std::string m_whyNot;
    std::string m_ownFolder; // the fixture this process started, stopped at exit
    std::string m_env; // the sites.env text
};

} // namespace kc::test

// In a test: skips with the reason on a machine without the real WordPress, fails instead where it must be there
// (KC_REQUIRE_WORDPRESS=1, which CI sets).
#define KC_NEED_REAL_WORDPRESS()                                                                                       \
    do {                                                                                                               \
        if (!::kc::test::RealWordPress::Get().Available()) {                                                           \
            if (std::getenv("KC_REQUIRE_WORDPRESS") != nullptr)                                                        \
                FAIL() << ::kc::test::RealWordPress::Get().WhyNot();                                                   \
            GTEST_SKIP() << ::kc::test::RealWordPress::Get().WhyNot();                                                 \
        }                                                                                                              \
    } while (false)
