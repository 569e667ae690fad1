#include "proxy/transparent/certificate_probe.h"

#include <boost/asio/this_coro.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "net/upstream_mark.h"
#include "proxy/await_error.h"
#include "proxy/deadline.h"
#include "proxy/h2/client_session.h"
#include "proxy/tls_stream.h"

namespace twk::agent::transparent {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using boost::system::error_code;

namespace {

std::string text(const ASN1_STRING* s) {
  return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                     static_cast<std::size_t>(ASN1_STRING_length(s)));
}

std::optional<std::string> addressText(const ASN1_OCTET_STRING* ip) {
  const unsigned char* bytes = ASN1_STRING_get0_data(ip);
  if (ASN1_STRING_length(ip) == 4) {
    net::ip::address_v4::bytes_type b;
    std::copy_n(bytes, 4, b.begin());
    return net::ip::address_v4(b).to_string();
  }
  if (ASN1_STRING_length(ip) == 16) {
    net::ip::address_v6::bytes_type b;
    std::copy_n(bytes, 16, b.begin());
    return net::ip::address_v6(b).to_string();
  }
  return std::nullopt;
}

bool isAddress(const std::string& name) {
  error_code ec;
  net::ip::make_address(name, ec);
  return !ec;
}

}  // namespace

std::vector<std::string> certificateNames(X509* certificate) {
  std::vector<std::string> names;
  auto* alternatives = static_cast<GENERAL_NAMES*>(
      X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
  for (int i = 0; alternatives && i < sk_GENERAL_NAME_num(alternatives); ++i) {
    const GENERAL_NAME* name = sk_GENERAL_NAME_value(alternatives, i);
    if (name->type == GEN_DNS) names.push_back(text(name->d.dNSName));
    if (name->type == GEN_IPADD) {
      if (auto address = addressText(name->d.iPAddress)) names.push_back(*address);
    }
  }
  GENERAL_NAMES_free(alternatives);
  X509_NAME* subject = X509_get_subject_name(certificate);
  for (int i = X509_NAME_get_index_by_NID(subject, NID_commonName, -1); i >= 0;
       i = X509_NAME_get_index_by_NID(subject, NID_commonName, i)) {
    names.push_back(text(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, i))));
  }
  return names;
}

CertificateProbe::CertificateProbe(int minTlsVersion) : context_(ssl::context::tls_client) {
  SSL_CTX* native = context_.native_handle();
  SSL_CTX_set_min_proto_version(native, minTlsVersion);
  SSL_CTX_set_verify(native, SSL_VERIFY_NONE, nullptr);
}

net::awaitable<std::optional<std::vector<std::string>>> CertificateProbe::namesFor(
    const std::string& name, const tcp::endpoint& site, ProxyContext& ctx) {
  const std::string key =
      name + "@" + site.address().to_string() + ":" + std::to_string(site.port());
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(mutex_);
    if (const Kept* kept = kept_.find(key); kept && kept->until > now) co_return kept->names;
  }
  const auto exec = co_await net::this_coro::executor;
  TlsStream<beast::tcp_stream> tls(exec, context_);
  SSL* native = tls.native_handle();
  // What the client offered, as far as a site may choose its certificate by it.
  if (!isAddress(name)) SSL_set_tlsext_host_name(native, name.c_str());
  h2::offerH2(native);
  auto& socket = beast::get_lowest_layer(tls);
  const std::vector<tcp::endpoint> endpoints{site};
  error_code ec = co_await connectMarked(socket, endpoints, ctx.upstreamMark, kConnectTimeout);
  if (ec) co_return std::nullopt;
  {
    Deadline deadline(exec);
    deadline.watch(socket.socket().native_handle());
    deadline.expiresAfter(kHandshakeTimeout);
    co_await tls.async_handshake(ssl::stream_base::client, onError(ec));
  }
  X509* certificate = ec ? nullptr : SSL_get0_peer_certificate(native);
  if (!certificate) co_return std::nullopt;
  std::vector<std::string> names = certificateNames(certificate);
  socket.close();
  std::lock_guard lock(mutex_);
  kept_.put(key, {names, now + kKeepFor});
  co_return names;
}

}  // namespace twk::agent::transparent
