// SPDX-License-Identifier: MIT
// Why a TLS handshake with the broker failed, in a log line's words.
// libmosquitto reports every TLS failure as one error code; what OpenSSL
// found in the broker's certificate is read while the failing connection
// still exists, from the error libmosquitto logs about it.
#pragma once

#include <string>

struct mosquitto;

namespace kavreld::telemetry {

class TlsFailure {
 public:
  // Before a connection attempt.
  void Clear();
  // From the client's log callback, for each error line it logs.
  void NoteError(mosquitto* client, const std::string& line);
  // The cause, for a broker reached as host.
  std::string Cause(const std::string& host) const;

 private:
  long verifyResult_ = 0;   // OpenSSL's X509_V_ result of the certificate check
  std::string openSslError_;  // the reason of OpenSSL's last error line
};

}  // namespace kavreld::telemetry
