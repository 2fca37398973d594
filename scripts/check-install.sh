#!/usr/bin/env bash
# Checks what Tessvane installs, from a build folder that is already built (default build/). It
# installs into a temporary prefix and checks that exactly the expected files land there, that the
# desktop entry and the AppStream metainfo validate and agree with the programs, that both programs
# start from the prefix (tessvane-render without Qt, and with it from its Qt module), that the 48 px icon is 48 × 48 and that the manual page renders without
# warnings and documents every option of `tessvane-render --help`. Then it builds the Debian
# package with CPack into a temporary folder and checks its fields and contents and that apt-get
# can resolve its dependencies. --no-package stops before the package (ctest runs it that way).
# Installs nothing on the machine: see scripts/install-deps.sh for the tools it uses.
#
#     bash scripts/check-install.sh [--no-package] [BUILD_DIR]
set -euo pipefail

package=yes
if [[ ${1:-} == --no-package ]]; then
    package=no
    shift
fi
if (($# > 1)); then
    echo "usage: scripts/check-install.sh [--no-package] [BUILD_DIR]" >&2
    exit 2
fi
build="$(cd "${1:-$(dirname "$0")/../build}" && pwd)"

fail() {
    echo "check-install.sh: $*" >&2
    exit 1
}

if [[ ! -f $build/CMakeCache.txt ]]; then
    fail "$build is not a configured build folder (scripts/build.sh makes build/)"
fi
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
libdir="$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")"
app_id=io.github.tessvane.Tessvane
qt_module="$libdir/tessvane/tessvane-qt.so"
# Everything that is installed, and nothing else: no library (but tessvane-render's Qt module),
# test or benchmark.
expected=(
    bin/tessvane
    bin/tessvane-render
    "$qt_module"
    share/applications/"$app_id".desktop
    share/icons/hicolor/48x48/apps/"$app_id".png
    share/icons/hicolor/scalable/apps/"$app_id".svg
    share/man/man1/tessvane-render.1
    share/metainfo/"$app_id".metainfo.xml
)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Prints "WIDTH HEIGHT" of a PNG file, read from its IHDR chunk; fails for anything else.
png_size() {
    local signature header
    signature="$(od -A n -t x1 -N 8 "$1" | tr -d ' \n')"
    header="$(od -A n -t x1 -j 12 -N 12 "$1" | tr -d ' \n')"
    if [[ $signature != 89504e470d0a1a0a || ${header:0:8} != 49484452 ]]; then
        fail "$1 is not a PNG image"
    fi
    echo "$((16#${header:8:8})) $((16#${header:16:8}))"
}

# The files under a folder, one relative path a line, sorted.
files_under() {
    (cd "$1" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
}

check_file_list() {
    local what="$1" actual="$2"
    if ! diff -u --label expected --label "$what" \
        <(printf '%s\n' "${expected[@]}" | LC_ALL=C sort) <(printf '%s\n' "$actual"); then
        fail "$what does not hold exactly the expected files (see the diff above)"
    fi
}

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
    { cat "$work/install.log" >&2; fail "cmake --install failed"; }
check_file_list "the installed prefix" "$(files_under "$prefix")"

for program in bin/tessvane bin/tessvane-render "$qt_module"; do
    [[ $program == "$qt_module" || -x $prefix/$program ]] || fail "$program is not executable"
    # An installed program loads its libraries from the system's folders, not from beside itself.
    dynamic="$(readelf --dynamic "$prefix/$program")"
    if grep -qE '\((RPATH|RUNPATH)\)' <<<"$dynamic"; then
        fail "$program carries a library search path"
    fi
done
render="$prefix/bin/tessvane-render"
# Qt comes with the module, which tessvane-render loads only for the jobs that need it.
if readelf --dynamic "$render" | grep -qE '\(NEEDED\).*libQt'; then
    fail "bin/tessvane-render links Qt itself"
fi
[[ "$("$render" --version)" == "tessvane-render $version" ]] ||
    fail "tessvane-render --version does not print 'tessvane-render $version'"
"$render" --seed 7 --size 64 -o "$work/pattern.png" ||
    fail "the installed tessvane-render cannot render an image"
[[ "$(png_size "$work/pattern.png")" == "64 64" ]] ||
    fail "the installed tessvane-render wrote a $(png_size "$work/pattern.png") image, not 64 x 64"
"$render" --seed 7 --size 64 -o "$work/pattern.svg" ||
    fail "the installed tessvane-render cannot write an SVG image (with its Qt module)"
grep -q '<svg' "$work/pattern.svg" || fail "the installed tessvane-render wrote no SVG image"
# The window has no --version; it must start and still be running when stopped after 3 s (timeout
# then exits with 124). A missing library or platform plugin ends it at once with another status.
status=0
QT_QPA_PLATFORM=offscreen timeout 3 "$prefix/bin/tessvane" >"$work/window.log" 2>&1 || status=$?
if ((status != 124)); then
    cat "$work/window.log" >&2
    fail "the installed tessvane stopped by itself with status $status"
fi

desktop="$prefix/share/applications/$app_id.desktop"
# Its warnings and hints count too: it exits with 0 for those.
if ! desktop-file-validate "$desktop" >"$work/desktop.log" 2>&1 || [[ -s $work/desktop.log ]]; then
    cat "$work/desktop.log" >&2
    fail "$app_id.desktop does not validate cleanly"
fi
exec_line="$(sed -n 's/^Exec=//p' "$desktop")"
[[ -x $prefix/bin/${exec_line%% *} ]] || fail "Exec=$exec_line names no installed program"
[[ "$(sed -n 's/^Icon=//p' "$desktop")" == "$app_id" ]] || fail "Icon= is not $app_id"
# Desktops match the window to the entry by this id (QStringLiteral keeps it as UTF-16).
strings -e l "$prefix/bin/tessvane" >"$work/window-strings.txt"
grep -qxF "$app_id" "$work/window-strings.txt" ||
    fail "tessvane does not set $app_id as its desktop file name"

[[ "$(png_size "$prefix/share/icons/hicolor/48x48/apps/$app_id.png")" == "48 48" ]] ||
    fail "the 48x48 icon is not 48 x 48"

metainfo="$prefix/share/metainfo/$app_id.metainfo.xml"
appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 ||
    { cat "$work/appstream.log" >&2; fail "$app_id.metainfo.xml does not validate"; }
grep -qF "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $app_id.desktop"
newest_release="$(grep -m 1 -o '<release version="[^"]*"' "$metainfo" | cut -d '"' -f 2)"
[[ $newest_release == "$version" ]] ||
    fail "the newest release in the metainfo is '$newest_release', the project is $version"

manual="$prefix/share/man/man1/tessvane-render.1"
warnings="$(groff -man -ww -z "$manual" 2>&1)"
[[ -z $warnings ]] || fail "the manual page renders with warnings: $warnings"
grep -qF "\"Tessvane $version\"" "$manual" || fail "the manual page is not for Tessvane $version"
groff -man -T ascii -P -cbou "$manual" >"$work/manual.txt"
# The options are the first words of the indented lines of --help, such as "  -h, --help".
options="$("$render" --help | grep -oE '^ +(-[a-z], )?--?[a-z][a-z-]*' | tr -s ', ' '\n' | sort -u)"
[[ -n $options ]] || fail "found no options in tessvane-render --help"
for option in $options; do
    grep -qE -- "(^|[^-a-z])$option([^-a-z]|\$)" "$work/manual.txt" ||
        fail "the manual page does not document $option"
done
echo "check-install.sh: the install into a prefix holds what it should"

if [[ $package == no ]]; then
    exit 0
fi

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
deb="$work/package/tessvane_${version}_$(dpkg --print-architecture).deb"
[[ -f $deb ]] || fail "cpack made no $(basename "$deb")"
field() { dpkg-deb --field "$deb" "$1"; }
[[ "$(field Package)" == tessvane && "$(field Version)" == "$version" ]] ||
    fail "the package is '$(field Package)' '$(field Version)', not tessvane $version"
[[ "$(field Section)" == graphics ]] || fail "the package's section is not graphics"
# dpkg-shlibdeps must have found the libraries the programs link.
for library in libqt6widgets6 libfftw3; do
    [[ "$(field Depends)" == *"$library"* ]] ||
        fail "the package does not depend on $library: $(field Depends)"
done
mkdir "$work/contents"
dpkg-deb --extract "$deb" "$work/contents"
check_file_list "the package's /usr" "$(files_under "$work/contents/usr")"
outside_usr="$(files_under "$work/contents" | grep -v '^usr/' || true)"
[[ -z $outside_usr ]] || fail "the package installs files outside /usr: $outside_usr"
apt-get install --simulate "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get cannot resolve the package's dependencies"; }
echo "check-install.sh: $(basename "$deb") holds what it should, and apt-get can install it"
