// The video-service client against the fake service: sign-in with PKCE and its refusals, tokens
// kept readable by the user alone, the one refresh after a 401, the category pages, and uploads that
// outlive dropped connections, service errors, short ranges and lost sessions with every byte
// arriving once, plus cancel.
#include "export/upload/VideoServiceClient.h"

#include "UploadTestSupport.h"
#include "export/upload/VideoServiceRegistration.h"
#include "support/FakeVideoService.h"
#include "support/ProcessEventsUntil.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QRandomGenerator>
#include <cstdio>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

using namespace vtl;
using namespace vtl::test;
namespace fs = std::filesystem;

namespace {

// Only the nine permission bits are kept, so the result compares directly with values such as
// 0600. A failed stat gives 0, which equals neither expected mode, so a missing file fails the
// check.
mode_t permissionsOf(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

QByteArray sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

class VideoServiceClientTest : public ::testing::Test {
protected:
    // Only the outer folder is made here. The directories above the keychain file are left for the
    // client's own save to create, which is what lets the sign-in test check the mode of the
    // parent folder.
    void SetUp() override {
        ASSERT_TRUE(service.listening());
        folder = scratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        keychainPath = folder / "config" / "com.morlunesoftware.vistrel3" / "Vistrel.keychain";
    }
    // The client goes first, while the fake service and the files it was given still exist.
    void TearDown() override {
        client.reset();
        fs::remove_all(folder);
    }

    // Each client gets the same fake service and the same keychain path, so a second one starts
    // from whatever the first one stored. The 1 ms delays let a whole back-off run out within a
    // test.
    std::unique_ptr<VideoServiceClient> makeClient() {
        Result<VideoServiceEndpoints> endpoints = VideoServiceEndpoints::underBase(QUrl(service.baseUrl()));
        EXPECT_TRUE(endpoints.ok());
        auto made = std::make_unique<VideoServiceClient>(
            *endpoints, VideoServiceRegistration{"client-7", "secret-7"}, keychainPath);
        made->setRetryDelaysMs({1, 1, 1, 1, 1, 1});
        return made;
    }

    // A user signed in earlier: the keychain holds a refresh token the fake knows.
    void signedInBefore() {
        // The token has to equal the fake's refreshToken_, or the refresh grant is answered with
        // 400. The file is written before the client is made, because a client takes its signed-in
        // state from it.
        ASSERT_TRUE(keychain::save(keychainPath, {"refresh-1", "", 0, "maker@example.org"}).ok());
        client = makeClient();
    }

    // Plays the whole round trip: the client hands out the sign-in address, the browser fetches
    // it, and the fake's redirect leads back to the address named in redirect_uri. An empty result
    // means that no answer came within ten seconds, which is different from a Status holding an
    // error.
    std::optional<Status> signInThroughBrowser() {
        std::optional<Status> outcome;
        client->signIn([this](const QUrl& url) { playBrowser(browser, url); },
                       [&outcome](Status status) { outcome = status; });
        processEventsUntil([&] { return outcome.has_value(); }, 10000);
        return outcome;
    }

    // The fixed seed repeats the same noise on each run, and noise makes a lost, doubled or
    // misplaced stretch change the digest. fillRange counts 32-bit words, so 4096 bytes take 1024
    // of them. Tests compare with movieBytes, the very array that was written, and the QFile
    // flushes and closes on return, before the client reads the path.
    fs::path writeMovie(qint64 bytes) {
        QByteArray data(bytes, Qt::Uninitialized);
        QRandomGenerator generator(42);
        generator.fillRange(reinterpret_cast<quint32*>(data.data()), bytes / 4);
        const fs::path path = folder / "movie.m4v";
        QFile file(QString::fromStdString(path.string()));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        movieBytes = data;
        return path;
    }

    // An empty optional means the upload did not end within a minute; a Result with an error means
    // the client gave up by itself. Callers therefore check has_value() before they look at ok().
    std::optional<Result<QString>> upload(const fs::path& path) {
        std::optional<Result<QString>> outcome;
        client->startUpload(
            {QString::fromStdString(path.string()), R"({"snippet":{"title":"Tour"}})", "video/x-m4v"}, {},
            [&outcome](Result<QString> id) { outcome = std::move(id); });
        processEventsUntil([&] { return outcome.has_value(); }, 60000);
        return outcome;
    }

    FakeVideoService service;
    QNetworkAccessManager browser;
    fs::path folder;
    fs::path keychainPath;
    std::unique_ptr<VideoServiceClient> client;
    QByteArray movieBytes;
};

TEST_F(VideoServiceClientTest, SignInProvesItsVerifierAndKeepsTheTokensPrivate) {
    client = makeClient();
    EXPECT_FALSE(client->isSignedIn());
    EXPECT_TRUE(service.requests.empty()) << "nothing is sent before the user signs in";
    const auto outcome = signInThroughBrowser();
    ASSERT_TRUE(outcome.has_value());
    ASSERT_TRUE(outcome->ok()) << outcome->error();
    // The fake sets this only when the verifier posted to /token hashes to the challenge it saw
    // earlier at /auth.
    EXPECT_TRUE(service.pkceVerified);
    EXPECT_FALSE(service.lastState.isEmpty());
    EXPECT_TRUE(client->isSignedIn());
    // The address reaches the client only inside the payload of the reply's id_token, so this also
    // shows that the payload was decoded.
    EXPECT_EQ(client->userName(), "maker@example.org");
    EXPECT_EQ(permissionsOf(keychainPath), 0600u);
    EXPECT_EQ(permissionsOf(keychainPath.parent_path()), 0700u);
    Result<VideoServiceCredentials> stored = keychain::load(keychainPath);
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored->refreshToken, "refresh-1");
    EXPECT_EQ(stored->email, "maker@example.org");
    // A new client (the next run) is signed in from the keychain alone.
    auto next = makeClient();
    EXPECT_TRUE(next->isSignedIn());
    EXPECT_EQ(next->userName(), "maker@example.org");
    ASSERT_TRUE(next->signOut().ok());
    EXPECT_FALSE(fs::exists(keychainPath));
    EXPECT_FALSE(next->isSignedIn());
}

TEST_F(VideoServiceClientTest, RefusedSignInsStoreNothing) {
    struct Case {
        const char* name;
        void (*fault)(FakeVideoServiceFaults&);
    };
    // Each case breaks one step and leaves the others working. With the wrong state, for instance,
    // the redirect still carries a good code, so only the client's comparison of the state can
    // refuse it.
    const Case cases[] = {
        {"wrong state", [](FakeVideoServiceFaults& f) { f.wrongState = true; }},
        {"error redirect", [](FakeVideoServiceFaults& f) { f.errorRedirect = true; }},
        {"token reply without tokens", [](FakeVideoServiceFaults& f) { f.tokenWithoutTokens = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Faults would otherwise pile up from case to case. The keychain path is shared too, so a
        // file left by one case would sign in the client of the next.
        service.faults = {};
        c.fault(service.faults);
        client = makeClient();
        const auto outcome = signInThroughBrowser();
        ASSERT_TRUE(outcome.has_value());
        EXPECT_FALSE(outcome->ok());
        EXPECT_FALSE(client->isSignedIn());
        EXPECT_FALSE(fs::exists(keychainPath));
    }
}

TEST_F(VideoServiceClientTest, ABuildWithoutRegistrationCannotSignIn) {
    Result<VideoServiceEndpoints> endpoints = VideoServiceEndpoints::underBase(QUrl(service.baseUrl()));
    ASSERT_TRUE(endpoints.ok());
    VideoServiceClient unregistered(*endpoints, {}, keychainPath);
    std::optional<Status> outcome;
    // No event loop runs between this call and the check below, so the refusal has to be reported
    // before signIn returns. The empty browser callback is never needed.
    unregistered.signIn({}, [&](Status status) { outcome = status; });
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->error(), "This build has no registration with the video service.");
    EXPECT_TRUE(service.requests.empty());
}

TEST_F(VideoServiceClientTest, CategoriesFollowThePagesAndA401RefreshesOnce) {
    // In the case {1, true, 2} the first refresh fetches the missing access token, the list
    // request gets a 401, the second refresh follows and the repeated request succeeds. In {2,
    // false, 2} the repeated request gets a 401 as well, and the client must give up instead of
    // refreshing a third time.
    struct Case {
        int unauthorized;
        bool succeeds;
        int refreshes;
    };
    // The first request refreshes because the keychain holds no access token yet.
    const Case cases[] = {{0, true, 1}, {1, true, 2}, {2, false, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unauthorized);
        service.refreshes = 0;
        service.faults = {};
        // Writes the keychain anew and replaces the client, so that each round starts without an
        // access token and the refresh counts stay comparable.
        signedInBefore();
        service.faults.unauthorized = c.unauthorized;
        std::optional<Result<std::vector<VideoCategory>>> outcome;
        int calls = 0;
        client->fetchCategories("DE", [&](Result<std::vector<VideoCategory>> list) {
            ++calls;
            outcome = std::move(list);
        });
        ASSERT_TRUE(processEventsUntil([&] { return outcome.has_value(); }));
        ASSERT_EQ(outcome->ok(), c.succeeds);
        EXPECT_EQ(service.refreshes, c.refreshes);
        // The list comes in two pages, and may include a repeated request, yet the caller must
        // hear of it once. The three entries checked below are two from the first page and one
        // from the second.
        EXPECT_EQ(calls, 1);
        if (!c.succeeds) continue;
        ASSERT_EQ((*outcome)->size(), 3u);
        EXPECT_EQ((**outcome)[0].id, "1");
        EXPECT_EQ((**outcome)[2].title, "Education");
    }
}

TEST_F(VideoServiceClientTest, AnOversizedReplyIsRefused) {
    signedInBefore();
    // The reply is well-formed JSON padded with 2 MiB of spaces, so it is the size that has to
    // cause the refusal, not a parse error.
    service.faults.hugeCategoryReply = true;
    std::optional<Result<std::vector<VideoCategory>>> outcome;
    client->fetchCategories("", [&](Result<std::vector<VideoCategory>> list) { outcome = std::move(list); });
    ASSERT_TRUE(processEventsUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(outcome->ok());
}

TEST_F(VideoServiceClientTest, NothingIsSentWithoutASignIn) {
    client = makeClient();
    std::optional<Result<std::vector<VideoCategory>>> categories;
    client->fetchCategories("",
                            [&](Result<std::vector<VideoCategory>> list) { categories = std::move(list); });
    // Checked without running the event loop: the error has to arrive before fetchCategories
    // returns.
    ASSERT_TRUE(categories.has_value());
    EXPECT_FALSE(categories->ok());
    const auto uploaded = upload(writeMovie(1024));
    ASSERT_TRUE(uploaded.has_value());
    EXPECT_FALSE(uploaded->ok());
    // The list covers the token endpoint too, so not even a refresh may have been tried.
    EXPECT_TRUE(service.requests.empty());
}

TEST_F(VideoServiceClientTest, UploadsArriveWholeThroughFaults) {
    // Two full chunks and a shorter last one, so the final range is not a multiple of the chunk
    // size.
    const qint64 size = VideoServiceClient::chunkBytes * 2 + 12345;
    struct Case {
        const char* name;
        void (*fault)(FakeVideoServiceFaults&);
        int sessions;
    };
    // The last column counts accepted inserts. A drop, a 503 or a short range is repaired within
    // the same session, while a lost session needs a second insert. The 401 leaves the count at 1
    // because the fake checks the token before it opens a session.
    const Case cases[] = {
        {"no fault", [](FakeVideoServiceFaults&) {}, 1},
        {"dropped after k bytes", [](FakeVideoServiceFaults& f) { f.dropAfterBytes = 3'000'001; }, 1},
        {"503", [](FakeVideoServiceFaults& f) { f.unavailable = 2; }, 1},
        {"short range", [](FakeVideoServiceFaults& f) { f.shortRangeBytes = 4097; }, 1},
        {"lost session", [](FakeVideoServiceFaults& f) { f.lostSessions = 1; }, 2},
        {"401 on the insert", [](FakeVideoServiceFaults& f) { f.unauthorized = 1; }, 1},
    };
    signedInBefore();
    const fs::path movie = writeMovie(size);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.faults = {};
        // All cases send the same bytes, so a movie left over from the case before would make the
        // digest check pass without an upload.
        service.movie.clear();
        service.sessionsStarted = 0;
        c.fault(service.faults);
        const auto outcome = upload(movie);
        ASSERT_TRUE(outcome.has_value());
        ASSERT_TRUE(outcome->ok()) << outcome->error();
        EXPECT_EQ(**outcome, "fakeVideo01");
        EXPECT_EQ(service.movie.size(), size);
        EXPECT_EQ(sha256(service.movie), sha256(movieBytes));
        EXPECT_EQ(service.sessionsStarted, c.sessions);
        EXPECT_EQ(service.uploadContentType, "video/x-m4v");
        EXPECT_EQ(service.metadata.value("snippet").toObject().value("title").toString(), "Tour");
        EXPECT_EQ(client->requestsInFlight(), 0);
    }
}

TEST_F(VideoServiceClientTest, AServiceRefusalEndsTheUploadWithItsMessage) {
    signedInBefore();
    // Each session loses its first chunk, one time more than the client may start over. With a
    // limit of N that makes N + 1 lost sessions, after which there is none left to resume.
    service.faults.lostSessions = VideoServiceClient::largestSessionRestarts + 1;
    const auto outcome = upload(writeMovie(4096));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->ok());
    EXPECT_FALSE(client->canResume());
}

TEST_F(VideoServiceClientTest, AnOutageLongerThanTheBackOffIsResumedFromTheCommittedOffset) {
    signedInBefore();
    const fs::path movie = writeMovie(VideoServiceClient::chunkBytes + 100);
    // The first chunk breaks off with 1000 bytes kept, and the 503 answers that follow outlast the
    // six retry delays. Status queries do not use up the unavailable count, so the client can
    // still learn the committed offset.
    service.faults.dropAfterBytes = 1000;
    service.faults.unavailable = 100;
    std::vector<Result<QString>> outcomes;
    client->startUpload({QString::fromStdString(movie.string()), "{}", "video/x-m4v"}, {},
                        [&](Result<QString> id) { outcomes.push_back(std::move(id)); });
    ASSERT_TRUE(processEventsUntil([&] { return !outcomes.empty(); }));
    EXPECT_FALSE(outcomes[0].ok());
    ASSERT_TRUE(client->canResume());
    EXPECT_EQ(client->committedBytes(), 1000);
    service.faults = {};
    // The second outcome comes through the callback given to startUpload, hence the vector. A
    // session count still at 1 proves that the upload went on from byte 1000 and did not start
    // afresh.
    client->resumeUpload();
    ASSERT_TRUE(processEventsUntil([&] { return outcomes.size() == 2; }));
    ASSERT_TRUE(outcomes[1].ok()) << outcomes[1].error();
    EXPECT_EQ(service.sessionsStarted, 1);
    EXPECT_EQ(sha256(service.movie), sha256(movieBytes));
    EXPECT_FALSE(client->canResume());
}

TEST_F(VideoServiceClientTest, CancelStopsEveryRequest) {
    signedInBefore();
    const fs::path movie = writeMovie(VideoServiceClient::chunkBytes * 3);
    bool called = false;
    qint64 sent = 0;
    client->startUpload(
        {QString::fromStdString(movie.string()), "{}", "video/mp4"},
        [&](qint64 bytes, qint64) { sent = bytes; }, [&](Result<QString>) { called = true; });
    // Waits for the first progress report, so that the cancel hits a chunk under way and not an
    // upload still being set up.
    ASSERT_TRUE(processEventsUntil([&] { return sent > 0; }));
    const qint64 sentAtCancel = sent;
    const int chunksAtCancel = service.chunksReceived;
    const std::size_t requestsAtCancel = service.requests.size();
    client->cancel();
    EXPECT_EQ(client->requestsInFlight(), 0);
    // What the sockets held at the cancel may still arrive (the network thread may even have written
    // the request in flight's head and first bytes after it), until the service has read the body
    // to its end or seen the connection close. A client that went on would start its next chunk
    // once the service answered, well within the quiet time after.
    ASSERT_TRUE(processEventsUntil([&] { return service.requestsArriving() == 0; }));
    processEventsFor(300);
    for (std::size_t i = requestsAtCancel; i < service.requests.size(); ++i) {
        const FakeVideoServiceRequest& late = service.requests[i];
        EXPECT_EQ(late.method, "PUT") << late.path;
        qint64 first = -1;
        EXPECT_EQ(std::sscanf(late.contentRange.c_str(), "bytes %lld-", &first), 1) << late.contentRange;
        EXPECT_LE(first, sentAtCancel) << "a chunk begun after the cancel: " << late.contentRange;
    }
    // The fake counts a chunk only after its whole body is in, so an unchanged count means that
    // the body was cut off.
    EXPECT_EQ(service.chunksReceived, chunksAtCancel) << "the chunk in flight was not stopped";
    EXPECT_FALSE(called);
    EXPECT_TRUE(service.movie.isEmpty());
}

TEST(VideoServiceEndpointsTable, OnlyHttpsOrALoopbackBase) {
    const std::pair<const char*, bool> bases[] = {
        {"http://127.0.0.1:8080", true}, {"https://example.org/base", true}, {"http://example.org", false},
        {"ftp://127.0.0.1", false},      {"http://10.0.0.1:80", false},      {"not a url", false},
    };
    for (const auto& [base, accepted] : bases)
        EXPECT_EQ(VideoServiceEndpoints::underBase(QUrl(base)).ok(), accepted) << base;
    for (const QUrl& url :
         {VideoServiceEndpoints::builtIn().authorization, VideoServiceEndpoints::builtIn().token,
          VideoServiceEndpoints::builtIn().api, VideoServiceEndpoints::builtIn().upload})
        EXPECT_EQ(url.scheme(), "https");

    Result<VideoServiceEndpoints> loopback = VideoServiceEndpoints::underBase(QUrl("http://127.0.0.1:8080"));
    ASSERT_TRUE(loopback.ok());
    const VideoServiceEndpoints builtIn = VideoServiceEndpoints::builtIn();
    // The session address comes from the service's reply, and the client sends the movie and its
    // token there, so it has to match the endpoints in use. Port 9090 fails against a base on
    // 8080, and a host that merely begins with "localhost" is a different host.
    const std::tuple<const VideoServiceEndpoints*, const char*, bool> sessions[] = {
        {&*loopback, "http://127.0.0.1:8080/upload/session/1", true},
        {&*loopback, "http://127.0.0.1:9090/upload/session/1", false},
        {&*loopback, "http://localhost.evil:8080/x", false},
        {&builtIn, "https://upload.video-service.morlunesoftware.com/s/1", true},
        {&builtIn, "http://upload.video-service.morlunesoftware.com/s/1", false},
        {&builtIn, "https://elsewhere.example/s/1", false},
    };
    for (const auto& [table, url, accepted] : sessions)
        EXPECT_EQ(table->acceptsSessionUrl(QUrl(url)), accepted) << url;
    EXPECT_EQ(loopback->watchUrl("abc").toString(), "http://127.0.0.1:8080/watch?v=abc");
}

} // namespace
