#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the benchmarks need.
# Idempotent: when everything is present it says nothing and touches nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config lld
  libsqlite3-dev liblog4cpp5-dev libboost-all-dev
  libthrift-dev thrift-compiler
  libcurl4-openssl-dev libssl-dev curl
  libjsoncpp-dev rapidjson-dev libwebsocketpp-dev
  zlib1g-dev libminizip-dev libqrencode-dev libtinyxml-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  unzip openssl tinyproxy
  libcairo2-dev libpango1.0-dev libx11-dev libxtst-dev libjpeg62-turbo-dev  # drawing of the UI library
  libxfixes-dev  # the pointer shape its window tests read back
  xvfb fonts-wqy-microhei  # its window tests on a virtual display, Chinese text
  zbar-tools  # zbarimg: the login tests read the QR images the window writes
  libunwind-dev  # the stack of crash dumps
  iproute2  # ip(8): the interfaces and network namespaces of the host-information tests
  libkrb5-dev gss-ntlmssp  # GSS-API of the integrated sign-in (Negotiate, and NTLM through its mechanism)
  krb5-kdc krb5-admin-server krb5-user  # the throwaway Kerberos realm of the integrated sign-in tests
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq >/dev/null
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
