#!/usr/bin/env bash
# Installs with apt what the build needs and the machine lacks; a second run needs no network.
# Usage: scripts/deps.sh [fuzz] [comma-locale]
#   fuzz          also clang, its sanitizer and libFuzzer runtimes, and lld (the sanitizer builds')
#   comma-locale  also makes the Czech UTF-8 locale (decimal comma) that one test runs under
set -euo pipefail

fuzz=false
commaLocale=false
for arg in "$@"; do
  case "$arg" in
    fuzz) fuzz=true ;;
    comma-locale) commaLocale=true ;;
    *) echo "deps.sh: unknown argument '$arg'" >&2; exit 2 ;;
  esac
done

packages=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev libqscintilla2-qt6-dev
          libboost-dev libpolyclipping-dev python3 python3-ezdxf)
$fuzz && packages+=(clang libclang-rt-14-dev lld)
$commaLocale && packages+=(locales)

sudo=""
[[ $(id -u) -ne 0 ]] && sudo=sudo

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The locale is compiled from the "locales" package's sources into the system's locale archive,
# once; later runs find it with `locale -a` and do nothing.
# (grep reads the whole list: -q would end `locale` on a broken pipe, which pipefail makes a miss.)
if $commaLocale && ! locale -a 2>/dev/null | grep -ix 'cs_CZ\.utf-\?8' >/dev/null; then
  echo "Generating the locale cs_CZ.UTF-8"
  $sudo localedef -i cs_CZ -f UTF-8 cs_CZ.UTF-8 ||
    echo "deps.sh: could not generate cs_CZ.UTF-8; the comma-locale test will be skipped" >&2
fi
