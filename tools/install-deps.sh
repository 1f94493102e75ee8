#!/usr/bin/env bash
# Installs what building, testing and the demo need on Debian 12; quick when all is there.
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev
          libfbclient2 firebird-dev firebird3.0-server-core firebird3.0-utils firebird3.0-server
          libcurl4-openssl-dev libssl-dev openssl ca-certificates rapidjson-dev libcpp-httplib-dev
          locales python3 dpkg-dev file groff-base jq)

. "$(dirname "$0")/ensure-packages.sh"
ensure_packages "${packages[@]}"

# A German locale lets the tests check the locale-dependent formats.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf8$'; then
    sudo_cmd=""
    [ "$(id -u)" -eq 0 ] || sudo_cmd=sudo
    $sudo_cmd sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
    $sudo_cmd locale-gen >/dev/null
fi
