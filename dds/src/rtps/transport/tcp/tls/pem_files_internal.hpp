#pragma once

#include <vector>

#include "rtps/transport/tcp/tls/openssl_internal.hpp"
#include "rtps/transport/tcp/tls/tls_config.hpp"

namespace zorvane::rtps::transport::tcp::tls {

// The PEM files of a `TlsConfig`, read section by section in file order. A file that cannot be
// opened gives 781 "failed to open <path>: <error>"; a malformed section 782 "invalid PEM in
// <path>: <error>". Files larger than `kMaxPemFileBytes` count as malformed.
inline constexpr std::size_t kMaxPemFileBytes = 4 * 1024 * 1024;

// Every certificate of `ca_file`; other sections are skipped, an empty store is no error.
// 783 when the store refuses a certificate.
TlsResult<X509StorePtr> load_ca_roots(const TlsConfig& config);
// The certificates of `cert_file` in file order; 782 "no certificates found in <path>" when
// there is none.
TlsResult<std::vector<X509Ptr>> load_cert_chain(const TlsConfig& config);
// The first private key of `key_file` (PKCS #1, PKCS #8 or SEC 1); 782 "no private key found
// in <path>" when there is none.
TlsResult<EvpPkeyPtr> load_private_key(const TlsConfig& config);

}  // namespace zorvane::rtps::transport::tcp::tls
