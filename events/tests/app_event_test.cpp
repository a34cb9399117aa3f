/*
 * Tests the event sender from the public call to the request that leaves it, together with its key
 * handling. The first fixture swaps in a client that records requests, a fixed clock and an
 * in-memory log; the second keeps those dates and that log but uses the real client against a
 * local HTTPS server. Most tests go through sendAndWait, which blocks until the completion has
 * run, so requests and log lines can be read straight afterwards. Tests that post without waiting
 * need their own way to know when the worker is done.
 */
#include "lumora/corvane/app_event.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <latch>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "event_endpoint.h"
#include "lumora/platform/http_client.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/system_log.h"
#include "lumora/testing/https_test_server.h"
#include "lumora/testing/loopback_socket.h"

namespace lumora::corvane {
namespace {

using nlohmann::json;

// 56 characters of URL-safe base64 ending in "==", as the endpoint's keys are.
const std::string kKey = "Tk9UX0FfUkVBTF9LRVlfanVzdF9mb3JfdGVzdHNfb2ZfY29ydmFuZQ==";

// Records every request and answers with one status.
class FakeHttpClient final : public platform::HttpClient {
public:
    explicit FakeHttpClient(long status = 200) : status_(status) {}

    platform::HttpResult send(const platform::HttpRequest& request,
                              const platform::TransferControl&) override {
        // Requests are recorded on the sender's worker thread while the test reads them from its
        // own.
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        platform::HttpResult result;
        result.status = status_;
        return result;
    }
    platform::HttpResult download(const platform::HttpRequest&, const std::filesystem::path&,
                                  const platform::TransferControl&) override {
        return {};
    }
    std::vector<platform::HttpRequest> requests() const {
        std::lock_guard lock(mutex_);
        // Returns a copy made under the lock, so a test can go through it without holding the
        // mutex.
        return requests_;
    }

private:
    long status_;
    mutable std::mutex mutex_;
    std::vector<platform::HttpRequest> requests_;
};

bool sendAndWait(AppEvent& sender, DateType dateType, const std::string& name,
                 const std::string& label1 = "") {
    // The promise turns the completion into a return value. A completion that never came would
    // block the test here instead of failing it.
    std::promise<bool> done;
    sender.sendCountEvent(dateType, "Gaming", name, label1, "", "",
                          [&done](bool sent) { done.set_value(sent); });
    return done.get_future().get();
}

// Every sender of these tests reads its configuration from a folder of its own, never the user's.
class AppEventTest : public ::testing::Test {
protected:
    // The variable is cleared because readEventKey looks at it before the key file, so a key set
    // on the developer's machine would change the results.
    void SetUp() override {
        ::unsetenv("LUMORA_EVENT_KEY");
        ::setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
    }
    // The environment belongs to the whole process, so the setting would otherwise reach later
    // tests.
    void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }

    // A null http makes the sender build its own libcurl client, and an endpoint of nullopt makes
    // it look up its own configuration. Both are used below.
    AppEventOptions options(std::shared_ptr<platform::HttpClient> http,
                            std::optional<EventEndpoint> endpoint = EventEndpoint{"https://events.example",
                                                                                  kKey}) {
        AppEventOptions o;
        o.http = std::move(http);
        o.endpoint = std::move(endpoint);
        o.version = AppVersionKeys{"2.1.0", "15"};
        o.dates.timeZone = "UTC";
        // Weeks start on Sunday and one day is enough for the first week. Week 1 of 2024 then runs
        // from 31 December to 6 January, and week 11 from 10 to 16 March, which holds the fixed
        // day.
        o.dates.weekRule = WeekRule{1, 1};
        // 15 March 2024, 12:00 UTC.
        o.dates.now = [] { return std::chrono::system_clock::time_point{std::chrono::seconds{1710504000}}; };
        // Shared with the sender, so the entries can still be read after the sender is destroyed.
        o.log = log_;
        return o;
    }
    // No entry of the log holds any eight characters of the key.
    void expectNoKeyInLog() const {
        for (const auto& entry : log_->entries()) {
            // Slides an eight-character window over the key, so a shortened or cut key is found as
            // well as a whole one. The 56 characters give 49 windows, and the bound stops at the
            // last full one.
            for (std::size_t at = 0; at + 8 <= kKey.size(); ++at) {
                EXPECT_EQ(entry.message.find(kKey.substr(at, 8)), std::string::npos) << entry.message;
            }
        }
    }

    platform::TemporaryFolder config_{"corvane-config"};
    std::shared_ptr<platform::MemorySystemLog> log_ = std::make_shared<platform::MemorySystemLog>();
};

TEST_F(AppEventTest, PostsOnePrettyRecordWithAllEightKeys) {
    auto http = std::make_shared<FakeHttpClient>();
    AppEvent sender(options(http));
    EXPECT_EQ(sender.appName(), "LumoraCenterMacOS");
    EXPECT_TRUE(sender.isSendEventEnable());
    ASSERT_TRUE(sendAndWait(sender, DateType::week, "open", "first"));

    const auto requests = http->requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, "https://events.example/api/app_event?code=" + kKey);
    const std::vector<std::pair<std::string, std::string>> headers{
        {"Content-Type", "application/json; charset=UTF-8"}, {"Accept", "application/json"}};
    EXPECT_EQ(request.headers, headers);
    // Checked on the raw text, because parsing discards the layout.
    EXPECT_NE(request.body.find("\n  "), std::string::npos) << "pretty-printed";
    const auto body = json::parse(request.body);
    ASSERT_TRUE(body.is_array());
    ASSERT_EQ(body.size(), 1u);
    // The labels passed as "" are expected as empty strings, not left out. Comparing parsed
    // objects ignores key order, so this does not check the order of the fields.
    const json expected = {{"app_name", "LumoraCenterMacOS"},
                           {"app_version", "2.1.0.15"},
                           {"type", "Gaming"},
                           {"name", "open"},
                           {"label_1", "first"},
                           {"label_2", ""},
                           {"label_3", ""},
                           {"datetime", "2024W11"}};
    EXPECT_EQ(body[0], expected);
}

TEST_F(AppEventTest, VersionFromTheKeysFixedAtTheFirstSend) {
    struct Case {
        std::optional<std::string> shortVersion;
        std::optional<std::string> build;
        const char* expected;
    };
    const Case cases[] = {
        {"2.1.0", "15", "2.1.0.15"}, {std::nullopt, std::nullopt, "1.0.0.0"}, {"3.0", {}, "3.0.0"}};
    for (const auto& c : cases) {
        auto http = std::make_shared<FakeHttpClient>();
        auto o = options(http);
        o.version = AppVersionKeys{c.shortVersion, c.build};
        AppEvent sender(std::move(o));
        EXPECT_EQ(sender.appVersion(), "");
        // Two sends, so that the version is seen to stay the same after the one that fixes it.
        sendAndWait(sender, DateType::day, "a");
        sendAndWait(sender, DateType::day, "b");
        const auto requests = http->requests();
        ASSERT_EQ(requests.size(), 2u);
        for (const auto& request : requests) {
            EXPECT_EQ(json::parse(request.body)[0]["app_version"], c.expected);
        }
        EXPECT_EQ(sender.appVersion(), c.expected);
    }
}

TEST_F(AppEventTest, SuccessOnlyForStatusesFrom200To299WithoutRetry) {
    // Takes the values on both sides of each limit: 199 and 200, 299 and 300.
    const std::pair<long, bool> cases[] = {{200, true},  {299, true},  {199, false},
                                           {300, false}, {404, false}, {500, false}};
    for (const auto& [status, sent] : cases) {
        auto http = std::make_shared<FakeHttpClient>(status);
        AppEvent sender(options(http));
        EXPECT_EQ(sendAndWait(sender, DateType::year, "s"), sent) << status;
        // One request even for a failing status shows that the sender does not try again.
        EXPECT_EQ(http->requests().size(), 1u) << status;
    }
    expectNoKeyInLog();
}

TEST_F(AppEventTest, ConcurrentSendsKeepEachRecordWhole) {
    auto http = std::make_shared<FakeHttpClient>();
    {
        AppEvent sender(options(http));
        // Counts completions, not calls: sendCountEvent returns before its event is posted, so
        // joining the threads does not mean that the events have gone out.
        std::latch allSent(50);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&sender, &allSent, t] {
                // Thread t takes every eighth number from t on. Threads 0 and 1 send seven events
                // and the other six send six, which makes 50 with no number used twice.
                for (int i = t; i < 50; i += 8) {
                    const std::string id = std::to_string(i);
                    sender.sendCountEvent(DateType::month, "type-" + id, "name-" + id, "one-" + id,
                                          "two-" + id, "three-" + id,
                                          [&allSent](bool) { allSent.count_down(); });
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        // The destructor would drop what is still queued.
        allSent.wait();
    }
    const auto requests = http->requests();
    ASSERT_EQ(requests.size(), 50u);
    std::set<std::string> ids;
    for (const auto& request : requests) {
        const auto record = json::parse(request.body).at(0);
        // Cuts off the five characters of "name-" to get the number, which the other fields must
        // share. A record mixed from two events would fail here.
        const std::string id = record["name"].get<std::string>().substr(5);
        EXPECT_EQ(record["type"], "type-" + id);
        EXPECT_EQ(record["label_1"], "one-" + id);
        EXPECT_EQ(record["label_2"], "two-" + id);
        EXPECT_EQ(record["label_3"], "three-" + id);
        EXPECT_EQ(record["datetime"], "202403");
        ids.insert(id);
    }
    // Fifty requests could still hold duplicates; fifty different numbers show that each event
    // arrived once.
    EXPECT_EQ(ids.size(), 50u);
}

TEST_F(AppEventTest, RefusedEndpointsSendNothing) {
    // Three endpoints fail by their address and two by their key. The fake client would answer
    // 200, so a false result comes from the refusal and not from the transfer.
    const EventEndpoint refused[] = {
        {"http://events.example", kKey},           {"ftp://events.example", kKey}, {"events.example", kKey},
        {"https://events.example", "abc&other=1"}, {"https://events.example", ""},
    };
    for (const auto& endpoint : refused) {
        auto http = std::make_shared<FakeHttpClient>();
        AppEvent sender(options(http, endpoint));
        EXPECT_FALSE(sendAndWait(sender, DateType::day, "x")) << endpoint.address;
        EXPECT_TRUE(http->requests().empty()) << endpoint.address;
    }
}

TEST_F(AppEventTest, WithoutAKeyNothingIsSent) {
    auto http = std::make_shared<FakeHttpClient>();
    // Without an endpoint the sender falls back to its configuration. SetUp has cleared the
    // environment key and this test writes no key file, so there is no key to find.
    AppEvent sender(options(http, std::nullopt));
    EXPECT_FALSE(sendAndWait(sender, DateType::day, "x"));
    EXPECT_TRUE(http->requests().empty());
}

TEST_F(AppEventTest, KeyFileOnlyWhenNobodyElseMayReadIt) {
    const auto file = eventKeyFile();
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // it is read. The line break checks that the key is trimmed.
    std::ofstream(file) << kKey << "\n";

    ::chmod(file.c_str(), 0644);
    EXPECT_EQ(readEventKey(file, *log_), std::nullopt);
    // The refusal must be logged, so that a user can learn why a key file that exists is not used.
    ASSERT_EQ(log_->entries().size(), 1u);
    EXPECT_NE(log_->entries()[0].message.find("refused"), std::string::npos);

    ::chmod(file.c_str(), 0600);
    EXPECT_EQ(readEventKey(file, *log_), kKey);

    // The environment comes first.
    ::setenv("LUMORA_EVENT_KEY", "from-environment", 1);
    EXPECT_EQ(readEventKey(file, *log_), "from-environment");
    ::unsetenv("LUMORA_EVENT_KEY");

    // A link to the file is not followed.
    const auto link = file.parent_path() / "link";
    std::filesystem::create_symlink(file, link);
    EXPECT_EQ(readEventKey(link, *log_), std::nullopt);
    expectNoKeyInLog();
}

// Against the local HTTPS server, with the libcurl client of the application.
class AppEventHttpsTest : public AppEventTest {
protected:
    AppEventOptions httpsOptions(std::string address) {
        // The null client selects the real one, so TLS and certificate checks take part in these
        // tests.
        auto o = options(nullptr, EventEndpoint{std::move(address), kKey});
        // The client verifies certificates, so it has to be given the authority of the test
        // server.
        o.caFile = server_.caFile();
        return o;
    }
    testing::HttpsTestServer server_;
};

TEST_F(AppEventHttpsTest, ExactlyTheExpectedPostArrives) {
    std::mutex mutex;
    std::vector<std::string> seen;
    server_.route("/api/app_event", [&](const httplib::Request& request, httplib::Response& response) {
        // The handler runs on a thread of the server, while the test reads the collected texts
        // from its own.
        std::lock_guard lock(mutex);
        // The raw target: the test server's own query parser stops at the key's "=" padding.
        seen.push_back(request.method + " " + request.target + " " +
                       request.get_header_value("Content-Type") + " | " + request.get_header_value("Accept"));
        seen.push_back(request.body);
        // A status other than 200 shows that the rest of the success range is accepted over a real
        // connection too.
        response.status = 201;
    });
    AppEvent sender(httpsOptions(server_.url("")));
    EXPECT_TRUE(sendAndWait(sender, DateType::day, "launch"));
    // Counted by the server itself, so a repeated post would show even if the sender reported a
    // single success.
    EXPECT_EQ(server_.requestCount("/api/app_event"), 1);
    std::lock_guard lock(mutex);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0],
              "POST /api/app_event?code=" + kKey + " application/json; charset=UTF-8 | application/json");
    EXPECT_EQ(json::parse(seen[1])[0]["name"], "launch");
    EXPECT_EQ(json::parse(seen[1])[0]["datetime"], "20240315");
}

TEST_F(AppEventHttpsTest, PlainHttpAndMissingConfigurationReachNothing) {
    // The address is that of a running server, so the scheme causes the failure and not a missing
    // listener. The request count at the end confirms that nothing was sent.
    AppEvent plain(httpsOptions("http://" + server_.hostAndPort()));
    EXPECT_FALSE(sendAndWait(plain, DateType::day, "x"));

    // The application's own configuration: the product address, and no key in this folder.
    auto o = httpsOptions("");
    // Removes the endpoint altogether, since one with an empty address would still count as given
    // and keep the sender from its configuration.
    o.endpoint.reset();
    AppEvent unconfigured(std::move(o));
    EXPECT_FALSE(sendAndWait(unconfigured, DateType::day, "x"));
    EXPECT_EQ(server_.requestCount("/api/app_event"), 0);
}

TEST_F(AppEventHttpsTest, SendsOfOneSenderReuseTheirConnection) {
    std::mutex mutex;
    std::set<int> clientPorts;
    server_.route("/api/app_event", [&](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex);
        // The set keeps each port once, so its size is the number of different client ports seen.
        clientPorts.insert(request.remote_port);
        response.status = 200;
    });
    AppEvent sender(httpsOptions(server_.url("")));
    for (int i = 0; i < 10; ++i) {
        // Appended, not "e" + string: GCC 12 at -O3 reports a false -Wrestrict for that.
        std::string name(1, 'e');
        name += std::to_string(i);
        // Waits for each event before posting the next and stops at the first failure, as a failed
        // send would make the port count meaningless.
        ASSERT_TRUE(sendAndWait(sender, DateType::day, name));
    }
    // One client port per TCP (and TLS) connection; the test server closes a connection after five
    // requests, so ten events need two.
    std::lock_guard lock(mutex);
    EXPECT_LE(clientPorts.size(), 2u);
}

TEST_F(AppEventHttpsTest, FailedSendsLogTheAddressWithoutTheKey) {
    server_.serve("/api/app_event", "no", 500);
    AppEvent failing(httpsOptions(server_.url("")));
    EXPECT_FALSE(sendAndWait(failing, DateType::day, "x"));

    // The temporary socket is destroyed at the end of this statement, before the send, so the
    // connection is expected to fail.
    AppEvent refused(httpsOptions(testing::LoopbackSocket(0).httpsUrl()));
    EXPECT_FALSE(sendAndWait(refused, DateType::day, "x"));

    const auto entries = log_->entries();
    // One line for each failed send. Their order is fixed because the first send is finished
    // before the second sender exists.
    ASSERT_EQ(entries.size(), 2u);
    // Looks for the redacted address and the reason together, so the line must stay useful without
    // showing the key.
    EXPECT_NE(entries[0].message.find("code=REDACTED failed: status 500"), std::string::npos)
        << entries[0].message;
    EXPECT_NE(entries[1].message.find("code=REDACTED failed: cannot connect"), std::string::npos)
        << entries[1].message;
    expectNoKeyInLog();
}

TEST_F(AppEventTest, DestructionDropsQueuedEventsAgainstASilentEndpointAtOnce) {
    // Its connections are completed by the kernel but never read or answered: a TLS handshake there
    // waits until the client gives up.
    const testing::LoopbackSocket silent(16);
    auto o = options(nullptr, EventEndpoint{silent.httpsUrl(), kKey});
    // Completions run on the worker, hence the atomics. They are declared outside the block so
    // that they outlive the sender, whose destructor still causes completions to run.
    std::atomic<int> completions{0};
    std::atomic<int> sentCount{0};
    std::chrono::steady_clock::time_point destroying;
    {
        AppEvent sender(std::move(o));
        for (int i = 0; i < 5; ++i) {
            sender.sendCountEvent(DateType::day, "Gaming", "e" + std::to_string(i), "", "", "",
                                  [&](bool sent) {
                                      sentCount += sent ? 1 : 0;
                                      ++completions;
                                  });
        }
        // The first is under way in its handshake once its connection is made.
        ASSERT_TRUE(silent.waitForConnection(std::chrono::seconds(30)));
        // Taken as the last step of the block, so the time measured below is that of the
        // destructor, which runs at the closing brace.
        destroying = std::chrono::steady_clock::now();
    }
    // Well short of the 60 s a request may take, however busy the machine: the handshake is abandoned,
    // not waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - destroying, std::chrono::seconds(30));
    // Every caller hears that its event was not sent.
    EXPECT_EQ(completions.load(), 5);
    // Counted apart from the completions, so an event wrongly reported as sent would not pass as
    // one that was dropped.
    EXPECT_EQ(sentCount.load(), 0);
    const auto entries = log_->entries();
    ASSERT_EQ(entries.size(), 1u);
    // The number includes the event under way as well as the four still queued, and all of them
    // share one line.
    EXPECT_NE(entries[0].message.find("5 events dropped"), std::string::npos) << entries[0].message;
    expectNoKeyInLog();
}

}  // namespace
}  // namespace lumora::corvane
