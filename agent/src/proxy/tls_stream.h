#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <utility>

#include <boost/asio/buffer.hpp>
#include <boost/asio/compose.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/socket_base.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream_base.hpp>
#include <boost/system/error_code.hpp>

#include <openssl/ssl.h>

namespace twk::agent {

// The socket-independent half of TlsStream: one SSL* whose BIO reads and writes the socket's
// descriptor itself. Nothing is buffered beyond OpenSSL's own record buffers, which are given
// back whenever the connection is idle, and the encrypted bytes a full socket has not taken
// yet. Each step makes one attempt and says what the socket must become ready for before the
// next one.
class TlsEngine {
 public:
  enum class Want { Nothing, Readable, Writable };

  // Small pieces of a write are copied together up to this size, so that they go out in one
  // record rather than a record each (OpenSSL makes at least one per call).
  static constexpr std::size_t kCoalesceLimit = 16 * 1024;
  // The records of one write go to the socket together, up to this many bytes a send, rather
  // than a send per 16 KiB record: on a bulk transfer the per-send cost was most of the CPU.
  static constexpr std::size_t kCorkLimit = 256 * 1024;
  // For an eager reader, a recv that empties the socket with fewer bytes than this marks it
  // empty until it is readable again: the read that follows at once waits without the recv
  // that would only say EAGAIN.
  static constexpr std::size_t kDrainedBelow = 16 * 1024;

  explicit TlsEngine(SSL_CTX* ctx);
  ~TlsEngine();
  TlsEngine(const TlsEngine&) = delete;
  TlsEngine& operator=(const TlsEngine&) = delete;

  SSL* native_handle() const { return ssl_; }
  void setRole(boost::asio::ssl::stream_base::handshake_type type);
  // Bytes already read from the socket: OpenSSL gets them before anything more from the socket.
  void setPrefix(std::string bytes);

  // Errors are reported as Asio's ssl::stream does: the peer's close_notify as eof, a close
  // without it as stream_truncated, TLS failures in the ssl category, socket errors as errno.
  Want handshake(int fd, boost::system::error_code& ec);
  Want read(int fd, void* data, std::size_t size, std::size_t& n, boost::system::error_code& ec);
  Want write(int fd, const void* data, std::size_t size, std::size_t& n,
             boost::system::error_code& ec);

  // Encrypted bytes the socket has not taken yet (see Io::write in the .cpp).
  bool hasOutput() const { return outSent_ < out_.size(); }
  // Sends what it can of them: true once all are out, false when the socket is full or on error.
  bool flush(int fd, boost::system::error_code& ec);

  // The reader starts its next read as soon as it has handled what the last one brought (an
  // h2 session's loop), so a socket its last read emptied is still empty then. Not for a
  // reader that reads again only after other waits: its peer has had time to send.
  void setEagerReader() { eager_ = true; }
  // The socket became readable: the next step tries it again.
  void readable() { drained_ = false; }

  // This thread's room for coalescing one write; only used within a single write step.
  static std::span<char> scratch();

 private:
  struct Io;

  void begin(int fd);
  Want failed(int ret, boost::system::error_code& ec);
  // Sends the records gathered during a write; what the socket does not take waits in out_.
  bool uncork();

  SSL* ssl_;
  int fd_ = -1;  // the socket, for the length of one step
  std::string prefix_;
  std::size_t prefixUsed_ = 0;
  std::string out_;
  std::size_t outSent_ = 0;
  int lastErrno_ = 0;                    // the socket error of this step, if any
  bool peerClosed_ = false;              // the socket reached its end during this step
  bool eager_ = false;                   // see setEagerReader
  bool drained_ = false;                 // nothing to read until the socket is readable
  bool corked_ = false;                  // a write step gathers its records (see uncork)
  boost::system::error_code readError_;  // found after data that was handed out first
};

// A TLS stream over a connected Beast socket stream (tcp_stream, or the capture socket's
// stream). It models Beast's AsyncReadStream and AsyncWriteStream. One read and one write may
// be pending at once (a tunnel or an h2 session runs both): each retries its own OpenSSL call
// after its own wait for readiness, on the connection's single thread. The next layer's own
// time-outs play no part: closing or shutting the socket down ends any pending operation.
// Not movable: OpenSSL's BIO refers to the engine.
template <class NextLayer>
class TlsStream {
 public:
  using next_layer_type = NextLayer;
  using executor_type = typename NextLayer::executor_type;

  template <class Arg>
  TlsStream(Arg&& next, boost::asio::ssl::context& ctx)
      : next_(std::forward<Arg>(next)), engine_(ctx.native_handle()) {}
  TlsStream(const TlsStream&) = delete;
  TlsStream& operator=(const TlsStream&) = delete;

  executor_type get_executor() noexcept { return next_.get_executor(); }
  NextLayer& next_layer() { return next_; }
  const NextLayer& next_layer() const { return next_; }
  SSL* native_handle() const { return engine_.native_handle(); }
  // See TlsEngine::setEagerReader.
  void setEagerReader() { engine_.setEagerReader(); }

  // Completes with (error_code).
  template <class Token>
  auto async_handshake(boost::asio::ssl::stream_base::handshake_type type, Token&& token) {
    engine_.setRole(type);
    return run<void(boost::system::error_code)>(
        [](TlsEngine& e, int fd, std::size_t&, boost::system::error_code& ec) {
          return e.handshake(fd, ec);
        },
        std::forward<Token>(token));
  }

  // A handshake whose first bytes were read from the socket already. All of them are taken
  // (bytes past the handshake are the stream's next ones): completes with (error_code, their
  // count).
  template <class ConstBuffers, class Token>
  auto async_handshake(boost::asio::ssl::stream_base::handshake_type type,
                       const ConstBuffers& buffers, Token&& token) {
    engine_.setRole(type);
    std::string bytes(boost::asio::buffer_size(buffers), '\0');
    boost::asio::buffer_copy(boost::asio::buffer(bytes), buffers);
    const std::size_t taken = bytes.size();
    engine_.setPrefix(std::move(bytes));
    return run<void(boost::system::error_code, std::size_t)>(
        [taken](TlsEngine& e, int fd, std::size_t& n, boost::system::error_code& ec) {
          n = taken;
          return e.handshake(fd, ec);
        },
        std::forward<Token>(token));
  }

  template <class MutableBuffers, class Token>
  auto async_read_some(const MutableBuffers& buffers, Token&& token) {
    boost::asio::mutable_buffer into = firstNonEmpty<boost::asio::mutable_buffer>(buffers);
    return run<void(boost::system::error_code, std::size_t)>(
        [into](TlsEngine& e, int fd, std::size_t& n, boost::system::error_code& ec) {
          return e.read(fd, into.data(), into.size(), n, ec);
        },
        std::forward<Token>(token));
  }

  template <class ConstBuffers, class Token>
  auto async_write_some(const ConstBuffers& buffers, Token&& token) {
    // The pieces are gathered again on each attempt: a write retried after WANT_READ is taken
    // from the same bytes, wherever they now lie.
    return run<void(boost::system::error_code, std::size_t), true>(
        [buffers](TlsEngine& e, int fd, std::size_t& n, boost::system::error_code& ec) {
          const boost::asio::const_buffer out = gather(buffers);
          return e.write(fd, out.data(), out.size(), n, ec);
        },
        std::forward<Token>(token));
  }

 private:
  template <class Buffer, class Buffers>
  static Buffer firstNonEmpty(const Buffers& buffers) {
    auto end = boost::asio::buffer_sequence_end(buffers);
    for (auto it = boost::asio::buffer_sequence_begin(buffers); it != end; ++it) {
      if (Buffer(*it).size() > 0) return Buffer(*it);
    }
    return Buffer();
  }

  template <class ConstBuffers>
  static boost::asio::const_buffer gather(const ConstBuffers& buffers) {
    const auto first = firstNonEmpty<boost::asio::const_buffer>(buffers);
    const std::size_t total = boost::asio::buffer_size(buffers);
    if (first.size() == total || first.size() >= TlsEngine::kCoalesceLimit) return first;
    const std::span<char> room = TlsEngine::scratch();
    const std::size_t n =
        boost::asio::buffer_copy(boost::asio::buffer(room.data(), room.size()), buffers);
    return {room.data(), n};
  }

  // Runs a step until it needs no wait. Encrypted bytes waiting for the socket are sent before
  // the operation waits for the peer or completes; a read leaves them to a write in progress,
  // which sends them anyway, so that a read never waits on a peer busy with our writes. A
  // completion without any wait is posted, so that it never runs inside the initiating call.
  template <class Step, bool isWrite>
  struct Op {
    TlsStream& stream;
    Step step;
    bool stepped = false;  // want holds the outcome of the last try of the step
    TlsEngine::Want want = TlsEngine::Want::Nothing;
    bool waited = false;
    bool waitedForRead = false;
    bool done = false;
    boost::system::error_code result = {};
    std::size_t n = 0;

    template <class Self>
    void operator()(Self& self, boost::system::error_code waitError = {}) {
      if (!done) {
        // An error from the wait: the socket was closed (or the wait cancelled) meanwhile, and
        // the stream may be gone with it.
        result = waitError;
        if (!result) {
          if (std::exchange(waitedForRead, false)) stream.engine_.readable();
          if (isWrite) stream.writing_ = true;
          if (!proceed(self)) return;
          if (isWrite) stream.writing_ = false;
        }
        done = true;
        if (!waited) {
          boost::asio::post(std::move(self));
          return;
        }
      }
      if constexpr (requires { self.complete(result, n); }) {
        self.complete(result, n);
      } else {
        self.complete(result);
      }
    }

    // False when it waits for the socket.
    template <class Self>
    bool proceed(Self& self) {
      auto& socket = stream.next_.socket();
      TlsEngine& engine = stream.engine_;
      for (;;) {
        if (!stepped) {
          want = step(engine, socket.native_handle(), n, result);
          stepped = true;
          if (result) return true;
        }
        if (engine.hasOutput() && (isWrite || !stream.writing_) &&
            !engine.flush(socket.native_handle(), result)) {
          // A read hands over what it got even when the peer no longer takes our bytes: a site
          // that refuses an upload answers and resets, and its answer is the point.
          if (result && !isWrite && n > 0) {
            result = {};
            return true;
          }
          if (result) return true;
          wait(self, socket, boost::asio::socket_base::wait_write);
          return false;
        }
        if (want == TlsEngine::Want::Nothing) return true;
        stepped = false;
        wait(self, socket,
             want == TlsEngine::Want::Readable ? boost::asio::socket_base::wait_read
                                               : boost::asio::socket_base::wait_write);
        return false;
      }
    }

    template <class Self, class Socket>
    void wait(Self& self, Socket& socket, boost::asio::socket_base::wait_type type) {
      waited = true;
      waitedForRead = type == boost::asio::socket_base::wait_read;
      socket.async_wait(type, std::move(self));
    }
  };

  template <class Signature, bool isWrite = false, class Step, class Token>
  auto run(Step step, Token&& token) {
    return boost::asio::async_compose<Token, Signature>(Op<Step, isWrite>{*this, std::move(step)},
                                                        token, next_);
  }

  NextLayer next_;
  TlsEngine engine_;
  bool writing_ = false;  // a write operation is under way
};

}  // namespace twk::agent
