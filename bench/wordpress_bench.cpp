// kc_wordpress_bench: a whole update run publishing to a real WordPress site, timed beside a plain client loop that
// makes the same requests (each site's login checks, its tags once, then one post per article).
//
//   kc_wordpress_bench [--articles 200] [--sites 5] [--trials 5]
//
// The WordPress site is the fixture's site A (tests/wordpress/wordpress_fixture.sh: Debian's wordpress under PHP's
// built-in server with four workers, MariaDB), started here unless KC_WORDPRESS_SITES names a running one's
// sites.env. Both sides post with the application password over REST, five sites at once, each post with a category
// and two tags; each side's posts are deleted for good after its trial. Prints each trial's wall time and the
// median ratio run / loop.
#include "log/run_log.h"
#include "platform/run_directory.h"
#include "run/headless_host.h"
#include "run/run_records.h"
#include "run/update_run.h"
#include "sites/site_list.h"
#include "text/literal.h"
#include "text/native_path.h"
#include "wordpress/wp_json.h"
#include "wordpress/wp_site.h"
#include "wordpress/xml_rpc.h"

#include "http/http_client.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Command-line settings. Each side gives every site articles / sites posts by integer division, so
// 200 over 5 gives 40 each, and 7 over 5 gives 1 each with the remaining 2 never made by either
// side.
struct Settings {
    int articles = 200;
    int sites = 5;
    int trials = 5;
};

// Runs a shell command through popen and returns all it wrote to standard output. If popen fails,
// the result is an empty string; the exit status from pclose is dropped, so callers can judge the
// command only by its text.
std::string Run(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    size_t got = 0;
    // Reads in chunks of up to 4096 bytes until fread returns 0 at the end of the pipe, appending
    // exactly the bytes each read got.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    ::pclose(pipe);
    return out;
}

std::string ValueOf(const std::string& env, const std::string& key)
{
    std::istringstream lines(env);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    }
    return {};
}

// Builds an HTTP Basic authorization header for the user admin: base64 of "admin:" plus the
// application password.
std::string Basic(const std::string& password)
{
    return "Authorization: Basic " + kc::wordpress::EncodeBase64("admin:" + password);
}

// Sends json as a POST body with Basic authorization and JSON content and accept headers, and
// returns the answer as it comes, unchecked.
kc::http::WebAnswer Post(
    kc::http::HttpClient& client, const std::string& url, const std::string& password, const std::string& json)
{
    kc::http::WebRequest request;
    request.url = url;
    request.post = true;
    request.headers = {Basic(password), "Content-Type: application/json; charset=UTF-8", "Accept: application/json"};
    request.body = json;
    return client.Send(request);
}

// Sends an authorized GET asking for JSON. Called with an empty password, it still sends a header
// carrying "admin:" with nothing after it.
kc::http::WebAnswer Get(kc::http::HttpClient& client, const std::string& url, const std::string& password)
{
    kc::http::WebRequest request;
    request.url = url;
    request.headers = {Basic(password), "Accept: application/json"};
    return client.Send(request);
}

// What one site of the plain loop does: the home page, the REST index, who am I, the categories, its two tags, then
// one post per article.
void LoopSite(const std::string& url, const std::string& password, const std::string& tag, int site, int articles,
    const std::string& run)
{
    // Each site of the loop runs on its own thread with a client of its own, as each site of the
    // engine run logs in with its own.
    kc::http::HttpClient client;
    // The rest_route query form puts the route in the query string, so every later parameter is
    // appended with '&' rather than '?'.
    const std::string root = url + "/index.php?rest_route=";
    Get(client, url + "/", {});
    Get(client, root + "/", password);
    Get(client, root + "/wp/v2/users/me", password);
    Get(client, root + "/wp/v2/categories&per_page=100&page=1&orderby=id&order=asc", password);
    std::vector<std::string> tagIds;
    for (const std::string& name : {tag + "a", tag + "b"}) {
        const kc::http::WebAnswer answer = Post(client, root + "/wp/v2/tags", password, "{\"name\":\"" + name + "\"}");
        kc::wordpress::JsonAnswer json;
        json.Parse(answer.body);
        // All sites share the tag names, so only the first thread to post a name gets 201 and the
        // new id. For example, when site 2 posts "bench1x42tag" + "a" after site 1 has made it,
        // its error answer carries the existing term's id under data.term_id.
        const long long id = answer.status == 201 ? json.Number("id") : json.Number("data.term_id");
        tagIds.push_back(std::to_string(id));
    }
    for (int article = 1; article <= articles; ++article) {
        // Titles match the engine side's file names, for example "bench1x42l-2-7" for run
        // "bench1x42l", site 2, article 7; DeletePosts later finds the posts by this run prefix.
        const std::string title = run + "-" + std::to_string(site) + "-" + std::to_string(article);
        // Each post is published to category 1 with both tags; the answer is not checked, so a
        // refused post still counts in the loop's time.
        Post(client, root + "/wp/v2/posts", password,
            "{\"title\":\"" + title + "\",\"content\":\"<p>" + title + " body</p>\",\"excerpt\":\"" + title
                + "\",\"status\":\"publish\",\"categories\":[1],\"tags\":[" + tagIds[0] + "," + tagIds[1]
                + "],\"sticky\":false}");
    }
}

// Starts one thread per site and times from before the first start to after the last join, so the
// result is the wall time of the slowest site.
double PlainLoop(const Settings& settings, const std::string& url, const std::string& password, const std::string& run)
{
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int site = 1; site <= settings.sites; ++site)
        threads.emplace_back(LoopSite, url, password, run + "tag", site, settings.articles / settings.sites, run);
    for (std::thread& thread : threads)
        thread.join();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Builds a fresh temporary run home with one folder of .txt articles per site, all pointing at the
// same domain, then runs one update with every site at once. Only ToggleRun is timed, so writing
// the files, opening the records and removing the folder fall outside the returned time. The
// published count comes back through published.
double EngineRun(const Settings& settings, const std::string& domain, const std::string& password,
    const std::string& run, int& published)
{
    const std::filesystem::path home = std::filesystem::temp_directory_path() / ("kc-wordpress-bench-" + run);
    // Clears any leftover folder of the same name, so only this trial's articles are found.
    std::filesystem::remove_all(home);
    kc::sites::SiteList list;
    for (int site = 1; site <= settings.sites; ++site) {
        const std::filesystem::path folder = home / ("site" + std::to_string(site));
        std::filesystem::create_directories(folder);
        for (int article = 1; article <= settings.articles / settings.sites; ++article) {
            const std::string title = run + "-" + std::to_string(site) + "-" + std::to_string(article);
            // Each file's text is the same body the plain loop posts, so both sides send the same
            // content.
            std::ofstream(folder / (title + ".txt")) << "<p>" << title << " body</p>";
        }
        kc::sites::SiteConfig config;
        config.enabled = true;
        config.backEndKind = 1;
        config.domain = domain;
        config.user = "admin";
        config.password = password;
        config.articleDir = kc::text::InternalPath(folder);
        config.fileFilter = "*.txt";
        config.categoryIds = "1";
        // The two keywords, separated by CRLF, are the tag names the loop uses; with min and max
        // both 2, every post gets both of them.
        config.keywordsSource = run + "taga\r\n" + run + "tagb";
        config.keywordsMin = config.keywordsMax = 2;
        config.keywordsMode = 0;
        config.descMin = config.descMax = 20;
        list.Append(config);
    }
    // Points the run directory at this trial's home before the records are opened there.
    kc::platform::SetRunDirectory(home);
    kc::run::RunOptions options;
    options.concurrentSites = std::to_string(settings.sites);
    kc::run::HeadlessHost host(options, nullptr);
    kc::log::RunLog log;
    kc::run::UpdateRun update(list, log, host);
    static kc::run::RunRecords records; // reopened on every trial's folder
    // Records that cannot be opened end the whole benchmark with status 2.
    if (const std::string problem = kc::run::OpenRunRecords(home, "kc_wordpress_bench", records); !problem.empty()) {
        std::fprintf(stderr, "kc_wordpress_bench: %s\n", problem.c_str());
        std::exit(2);
    }
    update.SetJournal(records.journal.get(), kc::records::StartedBy::kCommand, records.history.get());
    const auto start = Clock::now();
    update.ToggleRun(false);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    // The published count is printed beside the time, so a run that published fewer posts than the
    // loop shows up in the output.
    published = update.LastSummary().publishedTotal;
    std::filesystem::remove_all(home);
    return wall;
}

// Deletes for good every post the trial made (its titles start with run), so that trials see the same site.
void DeletePosts(const std::string& url, const std::string& password, const std::string& run)
{
    // Fetches up to 100 posts of any status whose search matches run, deletes each one, and
    // fetches again. Deleted posts drop out of the search, so each round starts from the first
    // page, and the loop ends when a fetch fails, does not parse or comes back empty.
    kc::http::HttpClient client;
    for (;;) {
        const kc::http::WebAnswer answer
            = Get(client, url + "/index.php?rest_route=/wp/v2/posts&per_page=100&status=any&search=" + run, password);
        kc::wordpress::JsonAnswer json;
        if (answer.status != 200 || !json.Parse(answer.body) || json.Count("") == 0)
            return;
        // Elements of the answer's array are addressed from [1] to [Count("")], as this loop
        // counts them.
        for (int i = 1; i <= json.Count(""); ++i) {
            kc::http::WebRequest request;
            // force=true deletes the post for good instead of moving it to the trash, and
            // _method=DELETE lets this POST stand for a DELETE request.
            request.url = url + "/index.php?rest_route=/wp/v2/posts/" + json.Text("[" + std::to_string(i) + "].id")
                + "&force=true&_method=DELETE";
            request.post = true;
            request.headers = {Basic(password)};
            client.Send(request);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    Settings settings;
    // Options are read in name-value pairs; unknown names are skipped, a last name without a value
    // is ignored, and atoi gives 0 for a value that is no number.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (name == "--articles")
            settings.articles = value;
        else if (name == "--sites")
            settings.sites = value;
        else if (name == "--trials")
            settings.trials = value;
    }
    std::string env;
    std::string ownFolder;
    const std::string fixture = std::string(KC_SOURCE_DIR) + "/tests/wordpress/wordpress_fixture.sh";
    // A non-empty KC_WORDPRESS_SITES names an env file of a running fixture, read whole; otherwise
    // the fixture script is started in a temporary folder, and its printed output (standard error
    // included) serves as the env text.
    if (const char* shared = std::getenv("KC_WORDPRESS_SITES"); shared != nullptr && *shared != '\0') {
        std::ifstream file(shared);
        std::stringstream text;
        text << file.rdbuf();
        env = text.str();
    } else {
        ownFolder = (std::filesystem::temp_directory_path() / "kc-wordpress-bench-sites").string();
        env = Run("'" + fixture + "' start '" + ownFolder + "' 2>&1");
    }
    const std::string url = ValueOf(env, "KC_WP_A_URL");
    const std::string password = ValueOf(env, "KC_WP_A_APP_PASSWORD");
    // Without a URL or password there is nothing to measure; the env text is printed so the
    // fixture's own error output shows.
    if (url.empty() || password.empty()) {
        std::fprintf(stderr, "kc_wordpress_bench: no WordPress site to measure against:\n%s\n", env.c_str());
        return 2;
    }
    const std::string domain = url.substr(url.find("://") + 3);
    std::printf("%d posts, %d sites at once, against %s (application password over REST)\n", settings.articles,
        settings.sites, url.c_str());
    std::vector<double> ratios;
    for (int trial = 1; trial <= settings.trials; ++trial) {
        // The run name joins the trial number with the clock count modulo 100000, so posts and
        // folders of one benchmark invocation are unlikely to match another's; the sides then add
        // 'l' or 'r' so each side's deletion finds only its own posts.
        const std::string run
            = "bench" + std::to_string(trial) + "x" + std::to_string(Clock::now().time_since_epoch().count() % 100000);
        // Each side goes first in every other trial: the site's caches favour whichever comes second.
        double loop = 0;
        double engine = 0;
        int published = 0;
        for (int side = 0; side < 2; ++side) {
            // In an odd trial side 0 is the plain loop; in an even trial side 0 is the engine run.
            // So trial 1 runs loop then engine, and trial 2 runs engine then loop.
            if ((side == 0) == (trial % 2 == 1)) {
                loop = PlainLoop(settings, url, password, run + "l");
                // Deletion follows each side outside its timing, so the next side starts on a site
                // without these posts.
                DeletePosts(url, password, run + "l");
            } else {
                engine = EngineRun(settings, domain, password, run + "r", published);
                DeletePosts(url, password, run + "r");
            }
        }
        // A ratio above 1 means the engine run took longer than the plain loop.
        ratios.push_back(engine / loop);
        std::printf("trial %d: plain loop %.2f s, run %.2f s (%d published), ratio %.3f\n", trial, loop, engine,
            published, engine / loop);
        std::fflush(stdout);
    }
    // The median is the middle of the sorted ratios; with an even count, size / 2 picks the upper
    // of the two middles, for example index 2 of 4.
    std::sort(ratios.begin(), ratios.end());
    std::printf("median ratio run / loop: %.3f\n", ratios[ratios.size() / 2]);
    // Only a fixture this process started is stopped; a shared one named by KC_WORDPRESS_SITES
    // keeps running.
    if (!ownFolder.empty())
        Run("'" + fixture + "' stop '" + ownFolder + "' >/dev/null 2>&1");
    return 0;
}
