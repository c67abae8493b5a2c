# Sourced by the TLS runs: makes a throw-away CA and, signed by it, one certificate per name
# given, each valid for localhost and 127.0.0.1, with its key (PKCS #8). Needs the openssl
# command.
#   make_tls_certs <dir> <name>...   writes <dir>/ca.pem and <dir>/<name>.pem, <name>.key
make_tls_certs() {
  local dir="$1" name
  shift
  mkdir -p "$dir"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
    -subj "/CN=zorvane test CA" -keyout "$dir/ca.key" -out "$dir/ca.pem" 2>/dev/null
  for name in "$@"; do
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=$name" \
      -keyout "$dir/$name.key" -out "$dir/$name.csr" 2>/dev/null
    printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' >"$dir/$name.ext"
    openssl x509 -req -in "$dir/$name.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" \
      -CAcreateserial -days 2 -extfile "$dir/$name.ext" -out "$dir/$name.pem" 2>/dev/null
  done
}
