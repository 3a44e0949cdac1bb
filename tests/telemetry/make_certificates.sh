#!/bin/sh
# SPDX-License-Identifier: MIT
# Certificates for TLS brokers on loopback, in DIR: a CA (ca.pem), a broker
# certificate it signed that names 127.0.0.1 (named.pem, named.key), one it
# signed that names only another host (other-name.pem, other-name.key), and a
# CA that signed neither (stranger-ca.pem).
set -eu
cd "$1"
ca() { openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$2" -keyout "$1.key" -out "$1.pem" 2>/dev/null; }
broker() {
  openssl req -newkey rsa:2048 -nodes -subj "/CN=$1" -keyout "$1.key" -out "$1.csr" 2>/dev/null
  printf 'subjectAltName=%s\n' "$2" >"$1.ext"
  openssl x509 -req -days 2 -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -extfile "$1.ext" \
    -out "$1.pem" 2>/dev/null
}
ca ca "Kavrel test CA"
ca stranger-ca "Another CA"
broker named "IP:127.0.0.1"
broker other-name "DNS:broker.example"
