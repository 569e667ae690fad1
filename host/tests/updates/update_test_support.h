/*
 * Gives the updater tests a signing key, a local web server and a way to wait for asynchronous
 * results. TestKey supplies raw key and signature bytes, which a test places in its settings and
 * feed. LocalServer answers from a table the test may change at any time and counts the requests.
 * It runs on the test's own thread, so it answers only while events are processed, which is what
 * waitFor does.
 */
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>

#include <openssl/evp.h>

#include <functional>
#include <memory>

namespace twk::host::updates::testing {

// An Ed25519 key pair made for one test.
class TestKey {
public:
    TestKey()
    {
        EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(ctx);
        // Key generation allocates the key because key_ is still null. The key does not depend on
        // the context, which can be freed right after.
        EVP_PKEY_keygen(ctx, &key_);
        EVP_PKEY_CTX_free(ctx);
    }
    ~TestKey() { EVP_PKEY_free(key_); }
    // A copy would hold the same pointer and free the key twice.
    TestKey(const TestKey &) = delete;
    TestKey &operator=(const TestKey &) = delete;

    QByteArray publicKey() const
    {
        // A raw Ed25519 public key is 32 bytes, and the call needs the buffer size in len
        // beforehand.
        QByteArray raw(32, '\0');
        size_t len = 32;
        EVP_PKEY_get_raw_public_key(key_, reinterpret_cast<unsigned char *>(raw.data()), &len);
        return raw;
    }
    QByteArray sign(const QByteArray &message) const
    {
        QByteArray sig(64, '\0');
        size_t len = 64;
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        // The digest argument is null because Ed25519 does its own hashing, and the signature has
        // to be made in one call over the whole message.
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_);
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(sig.data()), &len,
            reinterpret_cast<const unsigned char *>(message.constData()), message.size());
        EVP_MD_CTX_free(ctx);
        return sig;
    }

private:
    EVP_PKEY *key_ = nullptr;
};

// A tiny HTTP/1.1 server on 127.0.0.1, port 0: one fixed body per path.
class LocalServer : public QObject {
public:
    LocalServer()
    {
        // Port 0 lets the system choose a free port, so tests running side by side do not collide;
        // url() asks for the port afterwards.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server_.nextPendingConnection()) {
                // A request may arrive in several pieces, so each connection keeps its own buffer,
                // shared with the handler that outlives this loop.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    buffer->append(s->readAll());
                    if (!buffer->contains("\r\n\r\n"))
                        return;
                    // The request line "GET /appcast.xml HTTP/1.1" splits at spaces, and part 1 is
                    // the path.
                    const QByteArray path = buffer->split(' ').value(1);
                    ++hits[path];
                    const bool known = routes.contains(path);
                    // The route is looked up at the time of the request, so a change made between
                    // two checks takes effect at once.
                    const QByteArray body = routes.value(path, "not found");
                    s->write((known ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") +
                        QByteArray("Content-Length: ") + QByteArray::number(body.size()) +
                        "\r\nConnection: close\r\n\r\n" + body);
                    // Pending bytes are still sent before the socket closes.
                    s->disconnectFromHost();
                });
            }
        });
    }
    QByteArray url(const QByteArray &path) const
    {
        return "http://127.0.0.1:" + QByteArray::number(server_.serverPort()) + path;
    }

    QHash<QByteArray, QByteArray> routes;
    QHash<QByteArray, int> hits;

private:
    QTcpServer server_;
};

inline bool waitFor(const std::function<bool()> &done, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    // The condition is asked once more, so one that came true in the last round still counts after
    // the deadline.
    return done();
}

} // namespace twk::host::updates::testing
