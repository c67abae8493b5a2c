/*
 * Turns the PEM files named in a TlsConfig into OpenSSL objects: a store of CA roots, a
 * certificate chain and a private key. Each loader opens its own PemReader, pulls sections with
 * next() until it yields an empty optional, and hands them to a decoder, passing over sections of
 * other kinds. The first error from opening, reading or decoding ends the load, and whatever was
 * built so far is freed by its smart pointers.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include "rtps/transport/io_error.hpp"
#include "rtps/transport/tcp/tls/pem_files_internal.hpp"

namespace zorvane::rtps::transport::tcp::tls {
namespace {

constexpr int kPemReadBufferBytes = 8 * 1024;

// One section: its label ("CERTIFICATE", "PRIVATE KEY", ...) and its decoded body.
struct PemSection {
  std::string label;
  std::vector<unsigned char> der;
};

tl::unexpected<TransportError> invalid_pem(const std::string& path, std::string_view error) {
  return tl::unexpected(TransportError{TransportErrorCode::TlsInvalidPem,
                                       fmt::format("invalid PEM in {}: {}", path, error)});
}

tl::unexpected<TransportError> open_failure(const std::string& path, int errno_value) {
  return tl::unexpected(TransportError{
      TransportErrorCode::TlsFileIoError,
      fmt::format("failed to open {}: {}", path, IoError::from_errno(errno_value).to_string())});
}

class PemReader {
 public:
  // The descriptor changes owner on the way: the failure paths before BIO_new_fd close it by hand,
  // and from then on BIO_CLOSE makes the file BIO close it.
  static TlsResult<PemReader> open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return open_failure(path, errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
      // info starts zeroed, so if fstat failed S_ISDIR is false and errno is reported. For a
      // directory fstat succeeded and errno says nothing, hence the explicit EISDIR. The value is
      // saved before close can overwrite errno.
      const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
      ::close(fd);
      return open_failure(path, error);
    }
    // The limit itself is accepted: 4194304 bytes pass, 4194305 are refused before anything is
    // read.
    if (static_cast<std::uint64_t>(info.st_size) > kMaxPemFileBytes) {
      ::close(fd);
      return invalid_pem(path, fmt::format("file is larger than {} bytes", kMaxPemFileBytes));
    }
    BIO* file = BIO_new_fd(fd, BIO_CLOSE);
    // PEM is parsed line by line; the buffer in front of the descriptor turns that into reads of
    // up to 8192 bytes.
    BIO* buffer = BIO_new(BIO_f_buffer());
    if (file == nullptr || buffer == nullptr) {
      // Freeing the file BIO also closes fd, so fd is closed directly only when that BIO was not
      // created; doing both would close it twice.
      if (file != nullptr)
        BIO_free(file);
      else
        ::close(fd);
      if (buffer != nullptr) BIO_free(buffer);
      return invalid_pem(path, take_openssl_errors("out of memory"));
    }
    BIO_set_read_buffer_size(buffer, kPemReadBufferBytes);
    return PemReader(path, BioPtr(BIO_push(buffer, file)));
  }

  // The next section, nothing at the end of the file.
  TlsResult<std::optional<PemSection>> next() {
    // The end-of-file test below looks at the last queued error, so one left by an earlier call
    // must not be there.
    ERR_clear_error();
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    if (PEM_read_bio(bio_.get(), &name, &header, &data, &length) != 1) {
      const unsigned long last = ERR_peek_last_error();
      // PEM_read_bio fails both at the end of the file and on damage, and only the reason tells
      // them apart. A file without any BEGIN line thus reads as empty, while a section cut off
      // after its BEGIN line is an error.
      if (ERR_GET_LIB(last) == ERR_LIB_PEM && ERR_GET_REASON(last) == PEM_R_NO_START_LINE) {
        ERR_clear_error();  // no further BEGIN line: the end of the file
        return std::optional<PemSection>{};
      }
      return invalid_pem(path_, take_openssl_errors("unreadable PEM section"));
    }
    // The body is copied because OpenSSL allocated all three results and they are released right
    // after.
    PemSection section{name, std::vector<unsigned char>(data, data + length)};
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
    return std::optional<PemSection>(std::move(section));
  }

  const std::string& path() const { return path_; }

 private:
  PemReader(std::string path, BioPtr bio) : path_(std::move(path)), bio_(std::move(bio)) {}

  std::string path_;
  BioPtr bio_;
};

bool is_certificate_label(std::string_view label) {
  return label == "CERTIFICATE" || label == "X509 CERTIFICATE";
}

TlsResult<X509Ptr> decode_certificate(const PemReader& reader, const PemSection& section) {
  // d2i functions advance the pointer they are given, so they get a local copy.
  const unsigned char* cursor = section.der.data();
  X509Ptr certificate(d2i_X509(nullptr, &cursor, static_cast<long>(section.der.size())));
  if (!certificate) return invalid_pem(reader.path(), take_openssl_errors("bad certificate"));
  return certificate;
}

// Nothing for a section that holds no private key.
TlsResult<std::optional<EvpPkeyPtr>> decode_private_key(const PemReader& reader,
                                                        const PemSection& section) {
  const unsigned char* cursor = section.der.data();
  const long length = static_cast<long>(section.der.size());
  EVP_PKEY* key = nullptr;
  if (section.label == "PRIVATE KEY") {
    // PKCS #8 names the algorithm inside the structure, so it is unwrapped first and then
    // converted; the two labels below fix the key type themselves.
    PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &cursor, length);
    if (info != nullptr) {
      key = EVP_PKCS82PKEY(info);
      PKCS8_PRIV_KEY_INFO_free(info);
    }
  } else if (section.label == "RSA PRIVATE KEY") {
    key = d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &cursor, length);
  } else if (section.label == "EC PRIVATE KEY") {
    key = d2i_PrivateKey(EVP_PKEY_EC, nullptr, &cursor, length);
  } else {
    return std::optional<EvpPkeyPtr>{};
  }
  if (key == nullptr) return invalid_pem(reader.path(), take_openssl_errors("bad private key"));
  return std::optional<EvpPkeyPtr>(EvpPkeyPtr(key));
}

}  // namespace

TlsResult<X509StorePtr> load_ca_roots(const TlsConfig& config) {
  auto reader = PemReader::open(config.ca_file);
  if (!reader) return tl::unexpected(std::move(reader.error()));
  X509StorePtr store(X509_STORE_new());
  if (!store) {
    return tl::unexpected(
        TransportError{TransportErrorCode::TlsConfigError, take_openssl_errors("out of memory")});
  }
  for (;;) {
    auto section = reader->next();
    if (!section) return tl::unexpected(std::move(section.error()));
    if (!*section) return store;
    if (!is_certificate_label((*section)->label)) continue;
    auto certificate = decode_certificate(*reader, **section);
    if (!certificate) return tl::unexpected(std::move(certificate.error()));
    // The store takes its own reference, so the local certificate can go at the end of each pass.
    if (X509_STORE_add_cert(store.get(), certificate->get()) != 1) {
      return tl::unexpected(TransportError{TransportErrorCode::TlsConfigError,
                                           take_openssl_errors("CA certificate refused")});
    }
  }
}

TlsResult<std::vector<X509Ptr>> load_cert_chain(const TlsConfig& config) {
  auto reader = PemReader::open(config.cert_file);
  if (!reader) return tl::unexpected(std::move(reader.error()));
  std::vector<X509Ptr> chain;
  for (;;) {
    auto section = reader->next();
    if (!section) return tl::unexpected(std::move(section.error()));
    if (!*section) break;
    if (!is_certificate_label((*section)->label)) continue;
    auto certificate = decode_certificate(*reader, **section);
    if (!certificate) return tl::unexpected(std::move(certificate.error()));
    chain.push_back(std::move(*certificate));
  }
  // A chain returned from here has at least one entry, which context_presenting relies on when it
  // takes front() as the own certificate.
  if (chain.empty()) {
    return tl::unexpected(TransportError{TransportErrorCode::TlsInvalidPem,
                                         "no certificates found in " + config.cert_file});
  }
  return chain;
}

TlsResult<EvpPkeyPtr> load_private_key(const TlsConfig& config) {
  auto reader = PemReader::open(config.key_file);
  if (!reader) return tl::unexpected(std::move(reader.error()));
  for (;;) {
    auto section = reader->next();
    if (!section) return tl::unexpected(std::move(section.error()));
    if (!*section) break;
    auto key = decode_private_key(*reader, **section);
    if (!key) return tl::unexpected(std::move(key.error()));
    // Reading stops at the first key, so later sections are not even parsed; a malformed section
    // before it still fails the load.
    if (*key) return std::move(**key);
  }
  return tl::unexpected(TransportError{TransportErrorCode::TlsInvalidPem,
                                       "no private key found in " + config.key_file});
}

}  // namespace zorvane::rtps::transport::tcp::tls
