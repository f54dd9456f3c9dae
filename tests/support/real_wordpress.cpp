// Starting (or finding) the real WordPress sites of the tests.
#include "support/real_wordpress.h"

#include "support/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace kc::test {
namespace {

std::string Fixture()
{
    // The fixture script sits one folder above the test data folder.
    return std::string(KC_TEST_DATA_DIR) + "/../wordpress/wordpress_fixture.sh";
}

// Runs a shell command; its standard output, and its status in status.
std::string Capture(const std::string& command, int& status)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return out;
    }
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    // pclose gives the command's wait status, and callers treat any nonzero value as failure.
    status = ::pclose(pipe);
    return out;
}

// Single-quotes text for the shell, writing each quote as '\''; for example it's becomes
// 'it'\''s'.
std::string Quoted(const std::string& text)
{
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string ValueOf(const std::string& env, const std::string& key)
{
    std::istringstream lines(env);
    std::string line;
    while (std::getline(lines, line)) {
        // Matches only at a line's start and including the '=', so a key never matches a longer
        // key it begins. A missing key gives an empty string.
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    }
    return {};
}

} // namespace

RealWordPress& RealWordPress::Get()
{
    // Built once on first use and destroyed at program exit, which stops a fixture this process
    // started.
    static RealWordPress instance;
    return instance;
}

RealWordPress::RealWordPress()
{
    if (const char* shared = std::getenv("KC_WORDPRESS_SITES"); shared != nullptr && *shared != '\0') {
        std::ifstream file(shared);
        std::stringstream text;
        text << file.rdbuf();
        m_env = text.str();
    } else {
        int status = 0;
        // The output of check, standard error included, becomes the reason when the machine lacks
        // what the fixture needs.
        const std::string check = Capture(Quoted(Fixture()) + " check 2>&1", status);
        if (status != 0) {
            m_whyNot = check.empty() ? "real WordPress not available" : check;
            while (!m_whyNot.empty() && m_whyNot.back() == '\n')
                m_whyNot.pop_back();
            return;
        }
        // Named after the process id, so test processes running side by side start separate
        // fixtures.
        m_ownFolder
            = (std::filesystem::temp_directory_path() / ("kc-wordpress-" + std::to_string(::getpid()))).string();
        m_env = Capture(Quoted(Fixture()) + " start " + Quoted(m_ownFolder) + " 2>/dev/null", status);
        // Clearing the text makes the KC_WP_A_URL check below report that the sites did not start.
        if (status != 0)
            m_env.clear();
    }
    if (const std::string why = ValueOf(m_env, "KC_WP_UNAVAILABLE"); !why.empty())
        m_whyNot = why;
    else if (ValueOf(m_env, "KC_WP_A_URL").empty())
        m_whyNot = "the real WordPress sites did not start (tests/wordpress/wordpress_fixture.sh start)";
}

RealWordPress::~RealWordPress()
{
    if (!m_ownFolder.empty()) {
        int status = 0;
        Capture(Quoted(Fixture()) + " stop " + Quoted(m_ownFolder) + " >/dev/null 2>&1", status);
    }
}

RealWordPressSite RealWordPress::Site(const std::string& name) const
{
    RealWordPressSite site;
    site.url = ValueOf(m_env, "KC_WP_" + name + "_URL");
    site.applicationPassword = ValueOf(m_env, "KC_WP_" + name + "_APP_PASSWORD");
    const size_t scheme = site.url.find("://");
    site.domain = scheme == std::string::npos ? site.url : site.url.substr(scheme + 3);
    return site;
}

} // namespace kc::test
