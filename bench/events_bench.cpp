// Usage events against bare libcurl to a local HTTPS server in a process of its own (this program run
// with --serve), so that what is counted is the client's alone:
//   eventsAgainstBareLibcurl  in turn: sendCountEvent with its completion awaited, then one
//                             curl_easy_perform of the same POST (the sender's own request, recorded:
//                             address, headers, body; one easy handle, kept connection, same TLS);
//                             per event each side's time, CPU and context switches (the thread
//                             hand-offs and the waits for the server), and the ratio of the times
//   pacedEventsAgainstBareLibcurl  in turn, one every 2 ms: sendCountEvent without waiting, then a
//                             bare POST on the caller's thread; delivery time, CPU and switches per event
//   httpClientAgainstBareLibcurl  the same, with the platform's HTTP client on the calling thread
//   appEventBurst             many sendCountEvent calls at once, then the last completion awaited
//   queueHandOff              an empty task handed to a sleeping queue thread and back: the floor of
//                             what an awaited event costs beyond the transfer
//   appEventAwaited, bareLibcurlPost  one side alone, 200 events, for counting system calls
// Run by hand: build/bench/events_bench
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "lumora/corvane/app_event.h"
#include "lumora/platform/http_client.h"
#include "lumora/platform/serial_queue.h"
#include "lumora/platform/system_log.h"
#include "lumora/testing/test_certificates.h"

namespace {

// 56 characters of URL-safe base64 ending in "==", as the endpoint's keys are; a key of no endpoint.
const std::string kBenchKey = "Tk9UX0FfUkVBTF9LRVlfanVzdF9mb3JfYmVuY2htYXJrc19vbmx5Xw==";

// The server process: prints "<port> <CA file>" once it listens, serves until its input closes.
int serve() {
    char pattern[] = "/tmp/lumora-events-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    const std::filesystem::path folder = pattern;
    const auto certificate = lumora::testing::SelfSignedCertificate::create(folder);
    httplib::SSLServer server(certificate.certificateFile.c_str(), certificate.keyFile.c_str());
    // One connection for the whole run, as for an application that sends now and then.
    server.set_keep_alive_max_count(1'000'000);
    server.set_tcp_nodelay(true);  // an answer in two writes would otherwise wait for a delayed ACK
    server.Post("/api/app_event", [](const httplib::Request&, httplib::Response& response) {
        response.status = 201;
        response.set_content("{}", "application/json");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread listening([&server] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::printf("%d %s\n", port, certificate.certificateFile.c_str());
    std::fflush(stdout);
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    server.stop();
    listening.join();
    std::filesystem::remove_all(folder);
    return 0;
}

// The server process of this run and where it listens: the one EVENTS_BENCH_SERVER names ("<port>
// <CA file>", as --serve prints it, for a run under strace that should count the client alone), else
// one of its own.
class Server {
public:
    Server() {
        if (const char* given = std::getenv("EVENTS_BENCH_SERVER")) {
            take(given);
            return;
        }
        int toChild[2], fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(toChild[0], STDIN_FILENO);
            ::dup2(fromChild[1], STDOUT_FILENO);
            ::close(toChild[1]);
            ::close(fromChild[0]);
            ::execl("/proc/self/exe", "events_bench", "--serve", nullptr);
            _exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        input_ = toChild[1];
        std::string line;
        char c;
        while (::read(fromChild[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(fromChild[0]);
        take(line);
    }
    ~Server() {
        if (input_ >= 0) ::close(input_);  // the server ends
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    const std::string& address() const { return address_; }
    const std::string& caFile() const { return caFile_; }

private:
    void take(const std::string& line) {
        const auto space = line.find(' ');
        if (space == std::string::npos) return;
        address_ = "https://127.0.0.1:" + line.substr(0, space);
        caFile_ = line.substr(space + 1);
    }

    pid_t pid_ = -1;
    int input_ = -1;
    std::string address_, caFile_;
};

Server& server() {
    static Server instance;
    return instance;
}

struct ProcessUse {
    std::chrono::steady_clock::time_point wall;
    double cpu = 0;
    long switches = 0;
    static ProcessUse now() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return {std::chrono::steady_clock::now(),
                double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6,
                usage.ru_nvcsw + usage.ru_nivcsw};
    }
};

std::unique_ptr<lumora::corvane::AppEvent> makeSender() {
    lumora::corvane::AppEventOptions options;
    options.endpoint = lumora::corvane::EventEndpoint{server().address(), kBenchKey};
    options.caFile = server().caFile();
    options.log = std::make_shared<lumora::platform::MemorySystemLog>();
    return std::make_unique<lumora::corvane::AppEvent>(std::move(options));
}

// Waits for a number of completions.
class Completions {
public:
    void expect(int count) {
        std::lock_guard lock(mutex_);
        left_ = count;
        failed_ = false;
    }
    // The waiter is woken after the lock is let go: woken under it, it would wake only to wait for the
    // lock, and the two extra switches would be counted as the sender's.
    void done(bool sent) {
        bool last = false;
        {
            std::lock_guard lock(mutex_);
            failed_ = failed_ || !sent;
            last = --left_ == 0;
        }
        if (last) changed_.notify_one();
    }
    // False when any of them was not sent.
    bool wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return left_ == 0; });
        return !failed_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int left_ = 0;
    bool failed_ = false;
};

// An HTTP client that only keeps the last request it was given, and answers 201.
class RequestRecorder final : public lumora::platform::HttpClient {
public:
    lumora::platform::HttpResult send(const lumora::platform::HttpRequest& request,
                                      const lumora::platform::TransferControl&) override {
        last = request;
        lumora::platform::HttpResult result;
        result.status = 201;
        return result;
    }
    lumora::platform::HttpResult download(const lumora::platform::HttpRequest&, const std::filesystem::path&,
                                          const lumora::platform::TransferControl&) override {
        return {};
    }
    lumora::platform::HttpRequest last;
};

// The request the sender makes of the event every side sends, taken from a sender of the same options
// whose client only records it: the bare side posts the very bytes, to the very address, with the very
// headers.
lumora::platform::HttpRequest senderRequest() {
    auto recorder = std::make_shared<RequestRecorder>();
    lumora::corvane::AppEventOptions options;
    options.endpoint = lumora::corvane::EventEndpoint{server().address(), kBenchKey};
    options.log = std::make_shared<lumora::platform::MemorySystemLog>();
    options.http = recorder;
    {
        lumora::corvane::AppEvent sender(std::move(options));
        Completions completions;
        completions.expect(1);
        sender.sendCountEvent(lumora::corvane::DateType::day, "Gaming", "open", "first", "", "",
                              [&](bool sent) { completions.done(sent); });
        completions.wait();
    }
    return recorder->last;
}

// The sender's POST over one easy handle that keeps its connection, as an application would make it.
class BarePost {
public:
    BarePost() {
        const auto request = senderRequest();
        body_ = request.body;
        url_ = request.url;
        curl_global_init(CURL_GLOBAL_DEFAULT);
        curl_ = curl_easy_init();
        for (const auto& [name, value] : request.headers) {
            headers_ = curl_slist_append(headers_, (name + ": " + value).c_str());
        }
        curl_easy_setopt(curl_, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(curl_, CURLOPT_CAINFO, server().caFile().c_str());
        curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body_.c_str());
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &BarePost::discard);
    }
    ~BarePost() {
        curl_slist_free_all(headers_);
        curl_easy_cleanup(curl_);
    }
    BarePost(const BarePost&) = delete;
    BarePost& operator=(const BarePost&) = delete;

    bool post() {
        long status = 0;
        return curl_easy_perform(curl_) == CURLE_OK &&
               curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 201;
    }

private:
    static std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }
    std::string body_, url_;
    CURL* curl_ = nullptr;
    curl_slist* headers_ = nullptr;
};

// What one side of the comparison used, summed over its events: the time until the last of them ended,
// and the CPU and context switches of the whole process (the server is a process of its own for both
// sides) until a millisecond later, by when the sender's thread has gone back to sleep after its last
// completion.
struct Side {
    double wall = 0, cpu = 0;
    long switches = 0;
    template <typename Events>
    void measure(const Events& run) {
        const ProcessUse before = ProcessUse::now();
        run();
        const auto ended = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const ProcessUse after = ProcessUse::now();
        wall += std::chrono::duration<double>(ended - before.wall).count();
        cpu += after.cpu - before.cpu;
        switches += after.switches - before.switches;
    }
};

// Both sides of a pairing with their connections made by one warm-up POST each; nothing (and the
// benchmark skipped) where the server did not start or a warm-up failed.
struct Pairing {
    std::unique_ptr<lumora::corvane::AppEvent> sender = makeSender();
    BarePost bare;
    Completions completions;
};
std::unique_ptr<Pairing> warmedUpPairing(benchmark::State& state) {
    if (server().address().empty()) {
        state.SkipWithError("the server did not start");
        return nullptr;
    }
    auto pairing = std::make_unique<Pairing>();
    pairing->completions.expect(1);
    pairing->sender->sendCountEvent(
        lumora::corvane::DateType::day, "Gaming", "open", "first", "", "",
        [&completions = pairing->completions](bool sent) { completions.done(sent); });
    if (!pairing->completions.wait() || !pairing->bare.post()) {
        state.SkipWithError("the warm-up POST failed");
        return nullptr;
    }
    return pairing;
}

// A pairing's figures per event: each side's time (`eventTime`, `curlTime`, summed over its `n` events),
// CPU and context switches.
void reportPairing(benchmark::State& state, double n, double eventTime, double curlTime, const Side& events,
                   const Side& curl) {
    state.counters["event_us"] = eventTime * 1e6 / n;
    state.counters["libcurl_us"] = curlTime * 1e6 / n;
    state.counters["ratio"] = eventTime / curlTime;
    state.counters["event_cpu_us"] = events.cpu * 1e6 / n;
    state.counters["libcurl_cpu_us"] = curl.cpu * 1e6 / n;
    state.counters["event_switches"] = double(events.switches) / n;
    state.counters["libcurl_switches"] = double(curl.switches) / n;
}

// Events of the sender's, each awaited, then as many bare POSTs, in turn, 20 a side, so that both meet
// the same machine.
void eventsAgainstBareLibcurl(benchmark::State& state) {
    const auto pairing = warmedUpPairing(state);
    if (!pairing) return;
    auto& sender = pairing->sender;
    auto& bare = pairing->bare;
    auto& completions = pairing->completions;
    const auto sendOne = [&] {
        completions.expect(1);
        sender->sendCountEvent(lumora::corvane::DateType::day, "Gaming", "open", "first", "", "",
                               [&](bool sent) { completions.done(sent); });
        return completions.wait();
    };
    constexpr int kTurn = 20;
    Side events, curl;
    for (auto _ : state) {
        bool sent = true, posted = true;
        events.measure([&] {
            for (int i = 0; i < kTurn; ++i) sent = sendOne() && sent;
        });
        curl.measure([&] {
            for (int i = 0; i < kTurn; ++i) posted = bare.post() && posted;
        });
        if (!sent || !posted) {
            state.SkipWithError("a POST failed");
            return;
        }
    }
    reportPairing(state, double(state.iterations() * kTurn), events.wall, curl.wall, events, curl);
}

// Events as an application sends them, now and then and without waiting, against bare POSTs made at the
// same pace on the caller's thread: 20 a side, one every 2 ms, each side's delivery time (from the call
// to the end of its transfer) and the CPU and context switches of the whole process over its turn, the
// pauses between events included on both sides.
void pacedEventsAgainstBareLibcurl(benchmark::State& state) {
    const auto pairing = warmedUpPairing(state);
    if (!pairing) return;
    auto& sender = pairing->sender;
    auto& bare = pairing->bare;
    auto& completions = pairing->completions;
    constexpr int kTurn = 20;
    constexpr auto kPace = std::chrono::milliseconds(2);
    using Clock = std::chrono::steady_clock;
    Side events, curl;
    double eventDelivery = 0, curlDelivery = 0;
    for (auto _ : state) {
        bool posted = true;
        std::mutex deliveryMutex;
        events.measure([&] {
            completions.expect(kTurn);
            auto next = Clock::now();
            for (int i = 0; i < kTurn; ++i) {
                std::this_thread::sleep_until(next += kPace);
                const auto called = Clock::now();
                sender->sendCountEvent(
                    lumora::corvane::DateType::day, "Gaming", "open", "first", "", "",
                    [&, called](bool sent) {
                        {
                            std::lock_guard lock(deliveryMutex);
                            eventDelivery += std::chrono::duration<double>(Clock::now() - called).count();
                        }
                        completions.done(sent);
                    });
            }
            posted = completions.wait();
        });
        curl.measure([&] {
            auto next = Clock::now();
            for (int i = 0; i < kTurn; ++i) {
                std::this_thread::sleep_until(next += kPace);
                const auto called = Clock::now();
                posted = bare.post() && posted;
                curlDelivery += std::chrono::duration<double>(Clock::now() - called).count();
            }
        });
        if (!posted) {
            state.SkipWithError("a POST failed");
            return;
        }
    }
    reportPairing(state, double(state.iterations() * kTurn), eventDelivery, curlDelivery, events, curl);
}

// One side alone, 200 events, for counting their system calls under strace (see the end of the file).
void appEventAwaited(benchmark::State& state) {
    if (server().address().empty()) {
        state.SkipWithError("the server did not start");
        return;
    }
    auto sender = makeSender();
    Completions completions;
    for (auto _ : state) {
        completions.expect(1);
        sender->sendCountEvent(lumora::corvane::DateType::day, "Gaming", "open", "first", "", "",
                               [&](bool sent) { completions.done(sent); });
        if (!completions.wait()) {
            state.SkipWithError("an event was not sent");
            return;
        }
    }
}

void bareLibcurlPost(benchmark::State& state) {
    if (server().address().empty()) {
        state.SkipWithError("the server did not start");
        return;
    }
    BarePost bare;
    for (auto _ : state) {
        if (!bare.post()) {
            state.SkipWithError("a POST failed");
            return;
        }
    }
}

// The platform's HTTP client alone, on the calling thread, with the sender's request, beside bare libcurl.
void httpClientAgainstBareLibcurl(benchmark::State& state) {
    if (server().address().empty()) {
        state.SkipWithError("the server did not start");
        return;
    }
    lumora::platform::HttpSettings settings;
    settings.caFile = server().caFile();
    lumora::platform::CurlHttpClient client(settings);
    const lumora::platform::HttpRequest request = senderRequest();
    BarePost bare;
    if (!client.send(request).ok() || !bare.post()) {
        state.SkipWithError("the warm-up POST failed");
        return;
    }
    constexpr int kTurn = 20;
    Side clientSide, curl;
    for (auto _ : state) {
        bool sent = true, posted = true;
        clientSide.measure([&] {
            for (int i = 0; i < kTurn; ++i) sent = client.send(request).ok() && sent;
        });
        curl.measure([&] {
            for (int i = 0; i < kTurn; ++i) posted = bare.post() && posted;
        });
        if (!sent || !posted) {
            state.SkipWithError("a POST failed");
            return;
        }
    }
    const double n = double(state.iterations() * kTurn);
    state.counters["client_us"] = clientSide.wall * 1e6 / n;
    state.counters["libcurl_us"] = curl.wall * 1e6 / n;
    state.counters["ratio"] = clientSide.wall / curl.wall;
    state.counters["client_cpu_us"] = clientSide.cpu * 1e6 / n;
    state.counters["libcurl_cpu_us"] = curl.cpu * 1e6 / n;
}

// Many events at once, the last completion awaited: the sender's thread goes from one to the next.
void appEventBurst(benchmark::State& state) {
    if (server().address().empty()) {
        state.SkipWithError("the server did not start");
        return;
    }
    const int burst = static_cast<int>(state.range(0));
    auto sender = makeSender();
    Completions completions;
    completions.expect(1);
    sender->sendCountEvent(lumora::corvane::DateType::day, "Gaming", "warm", "", "", "",
                           [&](bool sent) { completions.done(sent); });
    completions.wait();
    Side events;
    for (auto _ : state) {
        bool allSent = true;
        events.measure([&] {
            completions.expect(burst);
            for (int i = 0; i < burst; ++i) {
                sender->sendCountEvent(lumora::corvane::DateType::day, "Gaming", "open", "first", "", "",
                                       [&](bool sent) { completions.done(sent); });
            }
            allSent = completions.wait();
        });
        if (!allSent) {
            state.SkipWithError("an event was not sent");
            return;
        }
    }
    const double n = double(state.iterations() * burst);
    state.counters["event_us"] = events.wall * 1e6 / n;
    state.counters["event_cpu_us"] = events.cpu * 1e6 / n;
    state.counters["event_switches"] = double(events.switches) / n;
}

// The hand-off alone: an empty task posted to a sleeping queue thread and its end awaited, as an awaited
// event is handed to the sender's thread and back. What an awaited event costs beyond its transfer and
// the sender's own work, whatever the sender does: two threads that each sleep and are woken once.
void queueHandOff(benchmark::State& state) {
    lumora::platform::SerialQueue queue("bench.handoff");
    Completions completions;
    const auto handOne = [&] {
        completions.expect(1);
        queue.post([&] { completions.done(true); });
        completions.wait();
    };
    handOne();  // the thread is started
    constexpr int kTurn = 20;
    Side handOffs;
    for (auto _ : state) {
        handOffs.measure([&] {
            for (int i = 0; i < kTurn; ++i) handOne();
        });
    }
    const double n = double(state.iterations() * kTurn);
    state.counters["handoff_us"] = handOffs.wall * 1e6 / n;
    state.counters["handoff_cpu_us"] = handOffs.cpu * 1e6 / n;
    state.counters["handoff_switches"] = double(handOffs.switches) / n;
}

}  // namespace

BENCHMARK(eventsAgainstBareLibcurl)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(pacedEventsAgainstBareLibcurl)->Unit(benchmark::kMicrosecond)->UseRealTime();
// The system calls of 200 events, the client's alone, with the server started apart:
//   build/bench/events_bench --serve          (prints "<port> <CA file>"; ends when its input does)
//   EVENTS_BENCH_SERVER="<port> <CA file>" strace -f -c -e trace=futex build/bench/events_bench
//       --benchmark_filter=appEventAwaited     (as one line; and =bareLibcurlPost)
// The connection is made in the first of them.
BENCHMARK(appEventAwaited)->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(bareLibcurlPost)->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(httpClientAgainstBareLibcurl)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(appEventBurst)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(queueHandOff)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--serve") == 0) return serve();
    ::signal(SIGPIPE, SIG_IGN);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
