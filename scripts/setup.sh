#!/usr/bin/env bash
# Installs the Debian packages the project uses (when any is missing), then
# configures and builds everything with CMake and Ninja.
#
#   scripts/setup.sh [extra CMake arguments]
#
# KYTO_BUILD_DIR chooses the build folder (default: build/); KYTO_BENCH_PEERS=1
# also installs the benchmark peers.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${KYTO_BUILD_DIR:-$root/build}

packages=(
  cmake ninja-build g++ clang lld ccache pkg-config python3
  libmimalloc-dev  # the allocator under the memory pool (VorskMem); without it the pool uses the C library's
  zlib1g-dev libpcre2-dev antlr libantlr-dev libexpat1-dev libssl-dev duktape-dev libacl1-dev
  libpam0g-dev  # password checks of impersonation
  libcurl4-openssl-dev  # the platform HTTP connection's client
  acl inotify-tools  # tests compare access lists and file events with these tools
  gdb systemd tmux  # core files (gcore); the tests check units, core files and the console view with these
  dpkg-dev lintian  # the Debian package: its dependencies (dpkg-shlibdeps) and its check (scripts/check-package.sh)
  faketime  # runs the tests at chosen hours and dates (no test may depend on them)
  tzdata passwd util-linux  # the scheduler's season-change zones; run-as accounts (useradd, chpasswd, setpriv)
  libgtest-dev libgmock-dev libbenchmark-dev
  libpython3.11-testsuite  # sample mails the MIME tests read
  python3.11-doc  # real HTML pages for the document store and link graph
  # man pages the detection models are trained from
  groff-base manpages manpages-fr manpages-de manpages-es manpages-it manpages-nl manpages-pt
  manpages-pt-br manpages-pl manpages-ru manpages-ro manpages-fi manpages-sv manpages-da manpages-ja
  manpages-zh
  libexttextcat-dev libexttextcat-data libuchardet-dev libmagic-dev  # peers the detection tests compare with
  libytnef0-dev  # the peer the compressed RTF tests compare with
  python3-doc ghostscript  # real HTML pages and PDF/PostScript the file-type tests read and make
  libpoppler-cpp-dev  # the PDF converter's reader
  poppler-utils groff qpdf  # pdftotext and pdfinfo (the PDF converter's peers), PDFs made by groff and qpdf
  libxml2-dev  # the HTML parser the HTML converter's page test compares with (optional peer)
  python3-snowballstemmer snowball-data  # stemmer tables and their test vocabularies
  wordnet-base verbiste hunspell-fr hunspell-de-de hunspell-es hunspell-tools  # knowledge-base word lists
  wamerican wfrench wngerman wspanish liblingua-stopwords-perl                  # (generated at build time)
  mythes-en-us mythes-fr  # thesauri the thesaurus tests read
  iso-codes shared-mime-info xkb-data libxml2-utils  # real XML documents the XML tests read
  publicsuffix media-types  # real host names and extensions the instance's configuration checks read
  w3c-sgml-lib  # the XHTML 1.0 Strict DTD the written pages are validated against
  media-types  # /etc/mime.types, read by the extension-mapping tests
  codespell  # misspellings the word-corrector test corrects
  python3-clang-14  # libclang, which lists what the public headers promise (tests/PublicInterface)
  lighttpd lighttpd-mod-openssl squid python3-ntlm-auth  # web server, proxy and NTLM checker the HTTP client tests talk to
  python3-pyftpdlib vsftpd  # the FTP servers the FTP client tests talk to
  python3-protego  # the robots rules the robots tests compare with
  python3-aiosmtpd  # the SMTP server the SMTP client and mail alert tests talk to
  zip unzip python3-pip-whl python3-olefile  # archives and office properties the ZIP and OLE converter tests compare with
  dovecot-pop3d  # the POP3 server the POP3 client tests talk to
  libwpd-tools  # wpd2text, the peer the WordPerfect converter tests and benchmark compare with
  qt6-base-dev  # the desktop programs' widgets (Qt 6 Widgets)
  qt6-webengine-dev  # the browser host of the toolbar (QtWebEngine), its only user
  xvfb xauth xdotool  # window tests under a virtual X server, driven with xdotool
  fonts-dejavu-core  # fixed fonts, so widget metrics in tests are the same everywhere
  fontconfig-config base-files  # XML files and licence texts the administration end-to-end tests index
)

# Benchmark peers and the data only benchmarks read. scripts/run.sh installs
# them (KYTO_BENCH_PEERS=1); without them the benchmarks leave out those rows.
bench_packages=(
  libxml2-dev liblmdb-dev libigraph-dev libstemmer-dev libxapian-dev
  libglib2.0-dev  # GLib's key files beside the registry hives
  libots-dev  # the summarizer peer of the summary benchmark
  libgmime-3.0-dev  # the MIME peer of the mail benchmark
  linux-doc-6.1  # a larger link graph
  xapian-tools  # quest, the command-line search beside which StartupBench times kie
  libhttp-parser-dev  # the response parser's peer (libcurl, the HTTP client's, is built on)
  unrtf  # the RTF converter's peer
  libreoffice-writer-nogui  # writes fresh RTF documents for the RTF tests (committed ones are read without it)
  antiword  # the Word converter's peer, beside catdoc
  libreoffice-calc-nogui libreoffice-impress-nogui  # write fresh workbooks and presentations for the Excel and PowerPoint tests
  catdoc  # catdoc, xls2csv and catppt, the Word, Excel and PowerPoint converters' peers
  python3-xlrd  # namesdemo.xls, a workbook the Excel converter test and benchmark read
  xapian-omega  # omindex, a peer of the indexing throughput benchmark
  recollcmd  # recollindex, the other peer of the indexing throughput benchmark
  notmuch maildir-utils  # notmuch new and mu index, the peers of the mail-store crawl benchmark
  wget  # wget -r -np, the peer beside which the crawl benchmark runs (over lighttpd)
)
if [ -n "${KYTO_BENCH_PEERS:-}" ]; then
  packages+=("${bench_packages[@]}")
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S "$root" -B "$build" -G Ninja "$@"
cmake --build "$build"
