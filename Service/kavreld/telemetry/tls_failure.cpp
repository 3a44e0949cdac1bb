// SPDX-License-Identifier: MIT
#include "tls_failure.h"

#include <mosquitto.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

namespace kavreld::telemetry {

namespace {

// Collects evidence about a failed TLS connection and turns it into one explanatory sentence.
// Clear resets both pieces before an attempt, NoteError gathers them from the live connection and
// the logged line, and Cause reads them afterwards. A certificate verdict takes precedence; the
// OpenSSL text is used only when verification reported no problem.
constexpr const char* kOpenSslError = "OpenSSL Error";

// "OpenSSL Error[0]: error:0A000126:SSL routines::unexpected eof while
// reading" reads "unexpected eof while reading".
std::string ReasonOf(const std::string& line) {
  // Cuts at the last colon, so a reason that itself contains one keeps only its tail; a line
  // without a colon is returned whole.
  const size_t colon = line.rfind(':');
  return colon == std::string::npos ? line : line.substr(colon + 1);
}

}  // namespace

void TlsFailure::Clear() {
  verifyResult_ = X509_V_OK;
  openSslError_.clear();
}

void TlsFailure::NoteError(mosquitto* client, const std::string& line) {
  // Null when the client has no TLS connection; the line's text is still examined below.
  if (const auto* ssl = static_cast<const SSL*>(mosquitto_ssl_get(client))) {
    const long result = SSL_get_verify_result(ssl);
    // X509_V_OK never overwrites an earlier failure, which therefore lasts until Clear.
    if (result != X509_V_OK) verifyResult_ = result;
  }
  // rfind with position 0 matches only at the start of the line. A later OpenSSL line replaces the
  // earlier reason.
  if (line.rfind(kOpenSslError, 0) == 0) openSslError_ = ReasonOf(line);
}

std::string TlsFailure::Cause(const std::string& host) const {
  const std::string handshake = "the TLS handshake failed: ";
  switch (verifyResult_) {
    case X509_V_OK:
      return handshake + (openSslError_.empty() ? "" : openSslError_ + "; ") +
             "is this a TLS port, and does the broker want a client certificate (mqtt-cert-file)?";
    case X509_V_ERR_UNSPECIFIED:
      // OpenSSL accepted the chain and libmosquitto's host name check did not.
      return handshake + "the broker's certificate does not name " + host +
             " (use a host name or address the certificate names in mqtt)";
    // These codes share one message: no chain to a trusted issuer could be built.
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      return handshake + "the broker's certificate is not signed by a CA of mqtt-ca-file or mqtt-ca-path "
                         "(or the system's CAs when neither is set)";
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return handshake + "the broker's certificate " + X509_verify_cert_error_string(verifyResult_) +
             " (is this machine's clock right?)";
    default:
      return handshake + "the broker's certificate was refused: " + X509_verify_cert_error_string(verifyResult_);
  }
}

}  // namespace kavreld::telemetry
