/*
 * Runs the curl-based client against an HTTPS test server, and the address parser on its own. A
 * test registers paths on the server, sends or downloads with settings that name the server's CA
 * file, and reads the outcome from an HttpResult. A transfer that breaks off or is refused sets
 * the result's error, whereas a status such as 404 leaves it unset and only makes ok() false.
 * Where a request must be stopped early, the server's request count shows that it was not served.
 */
#include "lumora/platform/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "lumora/platform/paths.h"
#include "lumora/testing/https_test_server.h"

using namespace lumora::platform;
using lumora::testing::HttpsTestServer;

namespace {

// GoogleTest builds a new fixture object for each test, so registered paths, request counts and
// downloaded files do not carry over from one test to the next.
class HttpClientTest : public ::testing::Test {
protected:
    // Without this CA file the client rejects the server's certificate, so a test that expects an
    // answer must start from these settings.
    HttpSettings trusted() const {
        HttpSettings settings;
        settings.caFile = server.caFile();
        return settings;
    }
    HttpRequest get(const std::string& path) const {
        HttpRequest request;
        request.url = server.url(path);
        return request;
    }
    // Binary mode keeps the bytes as they are for comparison. A file that cannot be opened gives
    // an empty string, so the comparison fails instead of throwing.
    static std::string readFile(const std::filesystem::path& path) {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    HttpsTestServer server;
    TemporaryFolder folder;
};

}  // namespace

TEST_F(HttpClientTest, FetchesBodiesAndReportsEveryStatus) {
    server.serve("/list.txt", "[1,2]", 200, "application/json");
    server.serve("/gone", "missing", 404);
    CurlHttpClient client(trusted());
    const HttpResult found = client.send(get("/list.txt"));
    EXPECT_TRUE(found.ok());
    EXPECT_EQ(found.status, 200);
    EXPECT_EQ(found.body, "[1,2]");
    const HttpResult gone = client.send(get("/gone"));
    // The exchange itself succeeded, so there is no error; callers have to look at ok() or the
    // status to notice the 404.
    EXPECT_FALSE(gone.error);
    EXPECT_FALSE(gone.ok());
    EXPECT_EQ(gone.status, 404);
}

TEST_F(HttpClientTest, SendsPostBodiesAndHeaders) {
    // The handler folds method, header and body into one reply, so a single comparison covers all
    // three.
    server.route("/echo", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(request.method + " " + request.get_header_value("X-Key") + " " + request.body,
                             "text/plain");
    });
    HttpRequest request = get("/echo");
    request.method = "POST";
    request.headers = {{"X-Key", "k1"}, {"Content-Type", "application/json"}};
    request.body = R"({"a":1})";
    EXPECT_EQ(CurlHttpClient(trusted()).send(request).body, R"(POST k1 {"a":1})");
}

TEST_F(HttpClientTest, VerifiesTheServerCertificate) {
    server.serve("/list.txt", "[]");
    const HttpResult result =
        CurlHttpClient(HttpSettings{}).send(get("/list.txt"));  // system authorities only
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind, HttpErrorKind::certificateRejected);
    // The count stays zero because the handshake fails before any HTTP request is sent.
    EXPECT_EQ(server.requestCount("/list.txt"), 0);
}

TEST_F(HttpClientTest, RefusesOtherSchemesAlsoThroughARedirect) {
    // The first hop is an allowed https address, so this case is refused only once the redirect
    // names http. It shows that the scheme rule holds for each address followed, not just for the
    // one the caller gave.
    server.route("/moved", [this](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("http://" + server.hostAndPort() + "/plain");
    });
    CurlHttpClient client(trusted());
    for (const std::string& url :
         {"http://" + server.hostAndPort() + "/plain", std::string("file:///etc/passwd"),
          std::string("ftp://127.0.0.1/x"), server.url("/moved")}) {
        HttpRequest request;
        request.url = url;
        const HttpResult result = client.send(request);
        ASSERT_TRUE(result.error) << url;
        EXPECT_EQ(result.error->kind, HttpErrorKind::unsupportedScheme) << url;
        EXPECT_TRUE(result.body.empty());
    }
    EXPECT_EQ(server.requestCount("/plain"), 0);
    HttpRequest malformed;
    malformed.url = "not an address";
    // Text that cannot be read as an address is reported as invalidUrl, apart from a readable
    // address with a refused scheme.
    EXPECT_EQ(client.send(malformed).error->kind, HttpErrorKind::invalidUrl);
}

TEST_F(HttpClientTest, DownloadsIntoANewFileWithGrowingProgress) {
    const std::string payload(300 * 1024, 'x');
    server.serve("/big.bin", payload);
    std::vector<std::int64_t> received;
    std::int64_t expected = 0;
    TransferControl control;
    // Each call records the running count, while only the last call's total is kept for the check
    // below.
    control.progress = [&](std::int64_t now, std::int64_t total) {
        received.push_back(now);
        expected = total;
    };
    const auto target = folder.path() / "big.bin";
    const HttpResult result = CurlHttpClient(trusted()).download(get("/big.bin"), target, control);
    ASSERT_TRUE(result.ok()) << (result.error ? result.error->message : "");
    // A download puts the content in the file alone and leaves the result's body empty.
    EXPECT_TRUE(result.body.empty());
    EXPECT_EQ(readFile(target), payload);
    // The mask drops the set-id and sticky bits; what remains must be exactly 0600, readable and
    // writable by the owner only.
    EXPECT_EQ((std::filesystem::status(target).permissions() & std::filesystem::perms::all),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_GE(received.size(), 2u);
    // Equal neighbours pass is_sorted, so progress may repeat a count but must not go back.
    EXPECT_TRUE(std::is_sorted(received.begin(), received.end()));
    EXPECT_EQ(received.back(), static_cast<std::int64_t>(payload.size()));
    EXPECT_EQ(expected, static_cast<std::int64_t>(payload.size()));

    // The destination must be new: an existing file (or a link planted there) is never written through.
    const HttpResult again = CurlHttpClient(trusted()).download(get("/big.bin"), target);
    ASSERT_TRUE(again.error);
    EXPECT_EQ(again.error->kind, HttpErrorKind::fileError);
}

TEST_F(HttpClientTest, StopsWhenCancelledOrWhenTheBodyOutgrowsItsCap) {
    server.serve("/big.bin", std::string(512 * 1024, 'y'));
    TransferControl control;
    std::atomic<bool> cancelled{false};
    // The first progress call raises the flag, and a later isCancelled query sees it, so the
    // transfer is stopped from within itself, after it has begun.
    control.progress = [&](std::int64_t, std::int64_t) { cancelled = true; };
    control.isCancelled = [&] { return cancelled.load(); };
    const HttpResult stopped =
        CurlHttpClient(trusted()).download(get("/big.bin"), folder.path() / "part", control);
    ASSERT_TRUE(stopped.error);
    EXPECT_EQ(stopped.error->kind, HttpErrorKind::cancelled);
    // Fewer bytes than the full 524288 shows that the transfer ended midway, not after completion.
    EXPECT_LT(stopped.bytesReceived, 512 * 1024);

    HttpSettings small = trusted();
    // The cap of 1000 bytes is far below the 524288 served, so the body cannot be returned whole.
    small.maxBodyBytes = 1000;
    const HttpResult capped = CurlHttpClient(small).send(get("/big.bin"));
    ASSERT_TRUE(capped.error);
    EXPECT_EQ(capped.error->kind, HttpErrorKind::tooLarge);
}

// A server that sends more than the length it announced leaves the rest on the connection; the next
// transfer to it reads its own answer all the same, as a body or as a file.
TEST_F(HttpClientTest, BytesPastAResponseDoNotReachTheNextTransferOnTheConnection) {
    const std::string installer(64 * 1024, 'i');
    // The server announces 65536 bytes but sends 75536, leaving 10000 "x" bytes that must show up
    // neither in this body nor in the next answer.
    server.serveWithLength("/long.pkg", installer.size(), installer + std::string(10'000, 'x'));
    server.serve("/next.sig", "signature");
    // One client serves both rounds, since a new client per transfer would have no earlier
    // connection to reuse.
    CurlHttpClient client(trusted());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const HttpResult first = client.send(get("/long.pkg"));
        ASSERT_TRUE(first.ok()) << (first.error ? first.error->message : "");
        EXPECT_EQ(first.body, installer);
        const auto target = folder.path() / ("next" + std::to_string(round));
        // Round 0 reads the following answer as a body and round 1 as a file, so both ways of
        // receiving are covered.
        const HttpResult next =
            round == 0 ? client.send(get("/next.sig")) : client.download(get("/next.sig"), target);
        ASSERT_FALSE(next.error) << next.error->message;
        EXPECT_EQ(next.status, 200);
        EXPECT_EQ(round == 0 ? next.body : readFile(target), "signature");
    }
}

TEST_F(HttpClientTest, WithoutItsModuleEveryTransferFailsNamingTheModule) {
    server.serve("/list.txt", "[1,2]");
    const auto missing = folder.path() / "libLumoraHttpCurl.so";
    // Constructing the client with a missing module does not fail; the error appears in the result
    // of each transfer.
    CurlHttpClient client(trusted(), missing);
    for (const HttpResult& result :
         {client.send(get("/list.txt")), client.download(get("/list.txt"), folder.path() / "f")}) {
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->kind, HttpErrorKind::transport);
        EXPECT_NE(result.error->message.find("cannot open the module " + missing.string()), std::string::npos)
            << result.error->message;
    }
    // The failed download must not leave an empty destination behind.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "f"));
}

TEST(ParseUrl, SplitsAbsoluteAddressesAndRefusesOthers) {
    // What libcurl's own reading of each address gives, which the transfers go by.
    struct Case {
        const char* text;
        const char* scheme;
        const char* host;
        // Empty when the address names no port, also for "h:" with nothing after the colon; no
        // scheme default is filled in.
        std::optional<int> port;
        const char* path;
        const char* query;
    };
    // The scheme is lowered but the host keeps its case, and user name, password and fragment are
    // dropped. Percent escapes stay as written, while dot segments are resolved: /a/../b/./c
    // becomes /b/c, and ".." at the root stays at the root. A missing path becomes "/", and an
    // IPv6 host keeps its brackets.
    const Case cases[] = {
        {"HTTPS://downloads.example:8443/pub/LCD%20Monitors/a.pkg?x=1", "https", "downloads.example", 8443,
         "/pub/LCD%20Monitors/a.pkg", "x=1"},
        {"https://h", "https", "h", std::nullopt, "/", ""},
        {"https://h/", "https", "h", std::nullopt, "/", ""},
        {"https://h?q", "https", "h", std::nullopt, "/", "q"},
        {"https://h/a#frag", "https", "h", std::nullopt, "/a", ""},
        {"https://h/a?b=c#frag", "https", "h", std::nullopt, "/a", "b=c"},
        {"https://Host.Example/A", "https", "Host.Example", std::nullopt, "/A", ""},
        {"https://user:secret@h/p", "https", "h", std::nullopt, "/p", ""},
        {"https://h:/p", "https", "h", std::nullopt, "/p", ""},
        {"https://[::1]:8443/p", "https", "[::1]", 8443, "/p", ""},
        {"https://127.0.0.1/p", "https", "127.0.0.1", std::nullopt, "/p", ""},
        {"https://h/a/../b/./c", "https", "h", std::nullopt, "/b/c", ""},
        {"https://h/../../etc/passwd", "https", "h", std::nullopt, "/etc/passwd", ""},
        {"https://h/a/..", "https", "h", std::nullopt, "/", ""},
        {"http://h/p", "http", "h", std::nullopt, "/p", ""},
        {"ftp://h/p", "ftp", "h", std::nullopt, "/p", ""},
        {"file:///etc/passwd", "file", "", std::nullopt, "/etc/passwd", ""},
    };
    for (const auto& c : cases) {
        const auto parts = parseUrl(c.text);
        ASSERT_TRUE(parts) << c.text;
        EXPECT_EQ(parts->scheme, c.scheme) << c.text;
        EXPECT_EQ(parts->host, c.host) << c.text;
        EXPECT_EQ(parts->port, c.port) << c.text;
        EXPECT_EQ(parts->path, c.path) << c.text;
        EXPECT_EQ(parts->query, c.query) << c.text;
    }
    // Among the refusals, 99999 is above the highest port, 65535, and "12x" is not cut down to 12.
    // Blanks at either end are refused, not trimmed. An https address needs a host, unlike the
    // file address above, which passes with an empty one.
    for (const char* bad :
         {"", "no scheme", "/just/a/path", "https://h/a b", "https://h/a\tb", "https://h/\x7f", " https://h/",
          "https://h/ ", "https://h:99999/", "https://h:12x/", "https://", "https:///p", "1https://h/",
          "https://a b/", "https://h\n/", "https://[::1/p", "https://h/\xc3\xa9",
          // The transfers end the user name at the first "@" and refuse a host that holds another, or
          // any of "!$&'()*+,;=".
          "https://a@b@c/", "https://h;x/", "https://h!$/", "https://h,i/", "https://h&i=j/"}) {
        EXPECT_FALSE(parseUrl(bad)) << bad;
    }
}
