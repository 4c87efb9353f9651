#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "net/wire.h"
#include "net_helpers.h"

using namespace nettest;
using Kind = eng::NetEvent::Kind;

namespace {

namespace fs = std::filesystem;

// A throwaway self-signed certificate for one subject alternative name.
struct TestCert {
    fs::path dir, cert, key;
    explicit TestCert(const std::string& san) {
        // The process id keeps parallel runs apart and the counter keeps the certificates of one
        // run apart; serial_ starts at 0, so the first directory ends in _1.
        dir = fs::temp_directory_path() / ("vq_wss_" + std::to_string(::getpid()) + "_" + std::to_string(++serial_));
        fs::create_directories(dir);
        cert = dir / "cert.pem";
        key = dir / "key.pem";
        EVP_PKEY* k = EVP_EC_gen("P-256");
        X509* x = X509_new();
        // The field counts from zero, so 2 means X.509 v3, the version that allows the extensions
        // added below.
        X509_set_version(x, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x), serial_);
        X509_gmtime_adj(X509_getm_notBefore(x), -60);
        X509_gmtime_adj(X509_getm_notAfter(x), 3600);
        X509_set_pubkey(x, k);
        X509_NAME* name = X509_get_subject_name(x);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("vq test"), -1,
                                   -1, 0);
        X509_set_issuer_name(x, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
        for (auto [nid, value] : {std::pair{NID_subject_alt_name, san}, std::pair{NID_basic_constraints,
                                                                                   std::string("critical,CA:TRUE")}}) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
            // X509_add_ext stores a copy, so ext is still owned here and must be freed.
            X509_add_ext(x, ext, -1);
            X509_EXTENSION_free(ext);
        }
        // The signature covers the name, key, dates and extensions, so it has to come after all of
        // them are set.
        X509_sign(x, k, EVP_sha256());
        FILE* f = std::fopen(cert.c_str(), "w");
        PEM_write_X509(f, x);
        std::fclose(f);
        f = std::fopen(key.c_str(), "w");
        PEM_write_PrivateKey(f, k, nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(f);
        X509_free(x);
        EVP_PKEY_free(k);
    }
    ~TestCert() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    static inline int serial_ = 0;
};

// Accepts one TLS connection, upgrades it to WebSocket by hand and sends the
// welcome of a game server, then holds the link open until destroyed.
class TlsStub {
public:
    explicit TlsStub(const TestCert& cert) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // sin_port stays 0, so the system picks a free port; getsockname reads back which one, for
        // url() to give out.
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(fd_, 4);
        socklen_t len = sizeof sa;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
        port_ = ntohs(sa.sin_port);
        ctx_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_file(ctx_, cert.cert.c_str(), SSL_FILETYPE_PEM);
        SSL_CTX_use_PrivateKey_file(ctx_, cert.key.c_str(), SSL_FILETYPE_PEM);
        // Started last, because serve() uses the listening socket and ctx_ at once; a client that
        // connects before the accept waits in the listen queue.
        thread_ = std::thread([this] { serve(); });
    }
    ~TlsStub() {
        stop_ = true;
        // The thread still uses ctx_ and fd_, so it must have ended before they are released.
        thread_.join();
        SSL_CTX_free(ctx_);
        ::close(fd_);
    }
    std::string url() const { return "wss://127.0.0.1:" + std::to_string(port_) + "/vorsa-ws"; }
    bool upgraded() const { return upgraded_; }

private:
    void serve() {
        int c = -1;
        for (int i = 0; i < 500 && !stop_ && c < 0; ++i) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0) c = ::accept(fd_, nullptr, nullptr);
        }
        if (c < 0) return;
        // A read from a silent client gives up after 5 s, which keeps the join in the destructor
        // from waiting on it for good.
        timeval tv{5, 0};
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        SSL* ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, c);
        // A client that refuses the certificate breaks the handshake off, so talk() isn't reached
        // and upgraded_ stays false.
        if (SSL_accept(ssl) == 1) talk(ssl, c);
        SSL_free(ssl);
        ::close(c);
    }
    void talk(SSL* ssl, int c) {
        std::string req;
        char buf[2048];
        while (req.find("\r\n\r\n") == std::string::npos) {
            int n = SSL_read(ssl, buf, sizeof buf);
            if (n <= 0) return;
            req.append(buf, size_t(n));
        }
        const std::string tag = "Sec-WebSocket-Key: ";
        size_t at = req.find(tag);
        if (at == std::string::npos) return;
        std::string key = req.substr(at + tag.size(), req.find("\r\n", at) - at - tag.size());
        // The WebSocket handshake wants the base64 of the SHA-1 of the client's key plus this
        // fixed text. The 20 hash bytes become 28 characters, well inside b64.
        std::string joined = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
        unsigned char sha[SHA_DIGEST_LENGTH];
        SHA1(reinterpret_cast<const unsigned char*>(joined.data()), joined.size(), sha);
        unsigned char b64[64] = {};
        EVP_EncodeBlock(b64, sha, SHA_DIGEST_LENGTH);
        std::string resp = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           "Sec-WebSocket-Accept: " + std::string(reinterpret_cast<char*>(b64)) + "\r\n\r\n";
        SSL_write(ssl, resp.data(), int(resp.size()));
        eng::Bytes welcome = eng::wire::encode_welcome({7, {1}});
        // 0x82 marks a final binary frame. The second byte can hold the length itself only below
        // 126, so the welcome must stay shorter than that; frames from a server carry no mask.
        std::string frame = {char(0x82), char(welcome.size())};
        frame.append(welcome.begin(), welcome.end());
        SSL_write(ssl, frame.data(), int(frame.size()));
        upgraded_ = true;
        // Hold the link until the test ends (the client's pings get no answer; they need none here).
        timeval tv{0, 20 * 1000};
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        while (!stop_) {
            // With the 20 ms timeout a quiet read returns below 0 and the loop looks at stop_
            // again; 0 means the client closed the link.
            int n = SSL_read(ssl, buf, sizeof buf);
            if (n == 0) return;
        }
    }
    int fd_ = -1;
    int port_ = 0;
    SSL_CTX* ctx_ = nullptr;
    std::atomic<bool> stop_{false}, upgraded_{false};
    std::thread thread_;
};

}  // namespace

TEST(SecureLink, TrustedCertificateForTheAddressConnects) {
    TestCert cert("IP:127.0.0.1");
    TlsStub stub(cert);
    Peer c;
    eng::ClientOptions opt;
    opt.ca_file = cert.cert.string();
    ASSERT_EQ(c.mp.join(stub.url(), opt), "");
    EXPECT_TRUE(pump({&c}, [&] { return c.has_event(Kind::connected) || c.has_event(Kind::failed); }));
    EXPECT_TRUE(c.has_event(Kind::connected));
    EXPECT_EQ(c.mp.id(), 7);
    EXPECT_TRUE(c.has_event(Kind::peer_joined, 1));
}

TEST(SecureLink, UntrustedOrMisnamedCertificateFails) {
    // Each case breaks one condition alone: the first has the right address and no trusted root,
    // the second a trusted root and a name other than 127.0.0.1.
    struct Case {
        const char* what;
        const char* san;
        bool trust;
    } cases[] = {
        {"not trusted", "IP:127.0.0.1", false},
        {"another name", "DNS:otro.example", true},
    };
    for (const Case& k : cases) {
        TestCert cert(k.san);
        TlsStub stub(cert);
        Peer c;
        eng::ClientOptions opt;
        if (k.trust) opt.ca_file = cert.cert.string();
        ASSERT_EQ(c.mp.join(stub.url(), opt), "") << k.what;
        EXPECT_TRUE(pump({&c}, [&] { return c.has_event(Kind::failed); })) << k.what;
        EXPECT_FALSE(c.has_event(Kind::connected)) << k.what;
        EXPECT_FALSE(stub.upgraded()) << k.what;
    }
}
