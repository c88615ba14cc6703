#include "ReqTestSupport.h"

#include "platform/foundation/MainThread.h"
#include "platform/keychain/FileKeychain.h"
#include "support/HttpAuthRoutes.h"
#include "support/LoopbackProxy.h"
#include "support/TempDir.h"

using namespace req_test;

namespace {

class ReqAuthenticationTest : public ReqRequestTest {
protected:
    void SetUp() override {
        server.route("/basic", test_support::basicChallenge("Aladdin", "open sesame", "area", "welcome"));
        server.route("/digest", test_support::digestChallenge("Mufasa", "Circle Of Life", "area", "welcome"));
        server.route("/ntlm", ntlm.handler());
    }

    static ReqHTTPRequest::Ptr request(const QUrl& url, const QString& user = {},
                                       const QString& password = {}) {
        const auto made = ReqHTTPRequest::requestWithURL(url);
        made->setUsername(user);
        made->setPassword(password);
        return made;
    }

    test_support::NtlmScript ntlm{"user", "DOMAIN", "secret", "welcome"};
};

TEST_F(ReqAuthenticationTest, BasicCredentialsGoBeforeAnyChallenge) {
    server.route("/open", [](const ServerRequest&) { return ServerResponse::text(200, "open"); });
    const struct {
        QString user, password;
        QByteArray field;
    } cases[] = {{"user", "", "Basic dXNlcjo="},
                 {"Aladdin", "open sesame", "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="}};
    for (const auto& c : cases) {
        server.clearLog();
        ReqHTTPRequest::clearSession();
        const auto first = request(server.url("/open"), c.user, c.password);
        first->setAuthenticationScheme("Basic");
        first->startSynchronous();
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(server.requests()[0].header("Authorization"), c.field);
    }
    // What worked once goes before any challenge to the same URL for the rest of the session.
    server.clearLog();
    request(server.url("/open"))->startSynchronous();
    EXPECT_EQ(server.requests().at(0).header("Authorization"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
}

TEST_F(ReqAuthenticationTest, EachSchemeAnswersItsChallenge) {
    const struct {
        const char* path;
        QString user;
        QByteArray scheme;
    } cases[] = {
        {"/basic", "Aladdin", "Basic"}, {"/digest", "Mufasa", "Digest"}, {"/ntlm", "DOMAIN\\user", "NTLM"}};
    const QString passwords[] = {"open sesame", "Circle Of Life", "secret"};
    int i = 0;
    for (const auto& c : cases) {
        server.clearLog();
        const auto made = request(server.url(c.path), c.user, passwords[i++]);
        made->startSynchronous();
        EXPECT_FALSE(made->error()) << c.path;
        EXPECT_EQ(made->responseString(), "welcome") << c.path;
        EXPECT_EQ(made->authenticationScheme(), c.scheme) << c.path;
        EXPECT_TRUE(server.requests().back().header("Authorization").startsWith(c.scheme)) << c.path;
    }
    EXPECT_EQ(ntlm.authenticateMessages(), 1);
}

TEST_F(ReqAuthenticationTest, OnlyAnAsynchronousRequestAsksItsDelegateOnTheMainThread) {
    const auto delegate = std::make_shared<ReqHTTPRequestDelegate>();
    int asked = 0;
    bool onMainThread = false;
    delegate->authenticationNeeded = [&](ReqHTTPRequest& request) {
        ++asked;
        onMainThread = platform::isMainThread();
        request.setUsername("Aladdin");
        request.setPassword("open sesame");
        request.retryUsingSuppliedCredentials();
    };
    const auto synchronous = request(server.url("/basic"));
    synchronous->setDelegate(delegate);
    synchronous->startSynchronous();
    EXPECT_EQ(errorCode(synchronous), ReqAuthenticationErrorType);
    EXPECT_EQ(asked, 0);

    const auto asynchronous = request(server.url("/basic"));
    asynchronous->setDelegate(delegate);
    bool blockCalled = false;
    asynchronous->setAuthenticationNeededBlock([&] { blockCalled = true; });
    EXPECT_TRUE(runAsync(asynchronous));
    EXPECT_EQ(asynchronous->responseString(), "welcome");
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(onMainThread);
    EXPECT_FALSE(blockCalled);
}

// A server that refuses every answer ends the exchange once nobody gives new credentials: no loop.
TEST_F(ReqAuthenticationTest, RefusedNtlmAnswersEndWithCodeThree) {
    const auto delegate = std::make_shared<ReqHTTPRequestDelegate>();
    int asked = 0;
    delegate->authenticationNeeded = [&](ReqHTTPRequest& request) {
        if (++asked > 1)
            return request.cancelAuthentication();
        request.setPassword("still wrong");
        request.retryUsingSuppliedCredentials();
    };
    const auto made = request(server.url("/ntlm"), "DOMAIN\\user", "wrong");
    made->setDelegate(delegate);
    EXPECT_TRUE(runAsync(made));
    EXPECT_EQ(errorCode(made), ReqAuthenticationErrorType);
    EXPECT_EQ(ntlm.refusals(), 2);
    EXPECT_EQ(asked, 2);
}

TEST_F(ReqAuthenticationTest, ARequestWaitingForCredentialsCanBeCancelled) {
    const auto delegate = std::make_shared<ReqHTTPRequestDelegate>();
    int asked = 0;
    delegate->authenticationNeeded = [&](ReqHTTPRequest&) { ++asked; };
    const auto made = request(server.url("/basic"));
    made->setDelegate(delegate);
    made->startAsynchronous();
    ASSERT_TRUE(test_support::spinUntil([&] { return asked == 1; }));
    test_support::spinFor(50);
    EXPECT_FALSE(made->isFinished());
    made->cancel();
    EXPECT_TRUE(test_support::spinUntil([&] { return made->isFinished(); }));
    EXPECT_EQ(errorCode(made), ReqRequestCancelledErrorType);
    made->setUsername("Aladdin");
    made->setPassword("open sesame");
    made->retryUsingSuppliedCredentials();
    test_support::spinFor(200);
    EXPECT_EQ(server.requestsTo("/basic").size(), 1u);
}

TEST_F(ReqAuthenticationTest, AProxyChallengeOnTheTunnelIsAnsweredThereOnly) {
    test_support::LoopbackProxy proxy;
    proxy.requireCredential("keeper", "gate");
    server.route("/p", [](const ServerRequest&) { return ServerResponse::text(200, "through"); });
    platform::net::NetworkEnvironment environment = test_support::testNetworkEnvironment();
    environment.httpsProxy = proxy.url();
    platform::net::ScopedNetworkEnvironment scope(environment);
    const auto made = ReqHTTPRequest::requestWithURL(server.secureUrl("/p"));
    made->setProxyUsername("keeper");
    made->setProxyPassword("gate");
    made->startSynchronous();
    EXPECT_EQ(made->responseString(), "through");
    EXPECT_EQ(made->proxyAuthenticationScheme(), "Basic");
    EXPECT_EQ(proxy.log(), QStringList{QStringLiteral("CONNECT localhost:%1").arg(server.securePort())});
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_FALSE(server.requests()[0].headers.contains("Proxy-Authorization"));
}

TEST_F(ReqAuthenticationTest, KeptCredentialsComeBackFromTheKeychain) {
    TempDir folder;
    platform::keychain::Keychain::setDefaultKeychain(
        std::make_shared<platform::keychain::FileKeychain>(folder.path()));
    const auto first = request(server.url("/basic"), "Aladdin", "open sesame");
    first->setUseKeychainPersistence(true);
    first->startSynchronous();
    EXPECT_EQ(first->responseString(), "welcome");
    const auto kept = ReqHTTPRequest::savedCredentialsForHost("127.0.0.1", server.port(), "http", "area");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->user, "Aladdin");
    EXPECT_EQ(kept->password, "open sesame");

    ReqHTTPRequest::clearSession();
    const auto later = request(server.url("/basic"));
    later->setUseKeychainPersistence(true);
    later->startSynchronous();
    EXPECT_EQ(later->responseString(), "welcome");
    ReqHTTPRequest::removeCredentialsForHost("127.0.0.1", server.port(), "http", "area");
    EXPECT_FALSE(ReqHTTPRequest::savedCredentialsForHost("127.0.0.1", server.port(), "http", "area"));
    platform::keychain::Keychain::setDefaultKeychain(nullptr);
}

} // namespace
