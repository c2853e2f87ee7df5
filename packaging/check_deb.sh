#!/usr/bin/env bash
# Builds the Debian package from a configured build folder and checks what it holds: the Linux
# layout, Depends taken from the real shared libraries, a valid menu entry and AppStream file.
set -euo pipefail
build=${1:-build}
(cd "$build" && rm -f sorvinda_*.deb && cpack -G DEB >/dev/null)
deb=$(ls "$build"/sorvinda_*_amd64.deb)
echo "-- $(basename "$deb")"

contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|')
for path in /usr/bin/sorvinda /usr/bin/sorvinda-query /usr/lib/sorvinda/Sorvinda \
  /usr/lib/sorvinda/sorvinda-query /usr/lib/sorvinda/sorvinda-query-more.so /usr/lib/sorvinda/data \
  /usr/lib/sorvinda/sub_program/version_checker /usr/lib/sorvinda/sub_program/edition.txt \
  /usr/share/sorvinda/JIGYOSYO.CSV /usr/share/sorvinda/about.dat \
  /usr/share/applications/sorvinda.desktop; do
  grep -qx "$path" <<<"$contents" || { echo "missing from the package: $path"; exit 1; }
done
for size in 16 24 32 48 64 128 256; do
  icon=/usr/share/icons/hicolor/${size}x${size}/apps/sorvinda.png
  grep -qx "$icon" <<<"$contents" || { echo "missing from the package: $icon"; exit 1; }
done
grep -q '^/usr/share/metainfo/.*\.metainfo\.xml$' <<<"$contents" ||
  { echo "missing from the package: the AppStream file"; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
  grep -q "\b$library\b" <<<"$depends" || { echo "Depends lacks $library"; exit 1; }
done
# Only the query tool's library links ICU and libzip; their packages carry a version in the name.
for library in libicu libzip; do
  grep -q "\b$library[0-9]" <<<"$depends" || { echo "Depends lacks $library"; exit 1; }
done

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
# Hints are printed but pass; errors fail.
desktop-file-validate "$unpacked/usr/share/applications/sorvinda.desktop"
appstreamcli validate --no-net "$unpacked"/usr/share/metainfo/*.metainfo.xml
[ "$(readlink "$unpacked/usr/lib/sorvinda/data")" = ../../share/sorvinda ]
# The query tool as installed: started through its link, it finds its library beside itself.
mkdir -p "$unpacked/query/data"
cp "$unpacked/usr/share/sorvinda/JIGYOSYO.CSV" "$unpacked/query/data/"
answer=$("$unpacked/usr/bin/sorvinda-query" --data "$unpacked/query" name 見本銀行)
grep -q 見本銀行 <<<"$answer" || { echo "the installed query tool does not answer a name query"; exit 1; }
echo "package checked"
