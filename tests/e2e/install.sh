#!/usr/bin/env bash
# Installs the build into a temporary prefix and packages it:
#   install.sh BUILD_DIR WORK_DIR VERSION
# The installed program starts, finds its encoder and readme beside itself and stores its settings;
# the desktop entry and metainfo validate, and the entry puts the program in the desktop's menu; the
# .deb holds everything, carries the version and depends on the libraries the programs link.
set -euo pipefail
build=$1 work=$2 version=$3
rm -rf "$work"
mkdir -p "$work"/{data,config,pkg}
prefix=$work/prefix
fail() { echo "install: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log"

program=$(readlink -f "$prefix/bin/tarnwick") || fail "no bin/tarnwick"
[[ -L $prefix/bin/tarnwick ]] || fail "bin/tarnwick is not a link to the program directory"
programdir=$(dirname "$program")
for file in tarnwick gogo gogo-taglib.so readme; do
    [[ -f $programdir/$file ]] || fail "$file is not in $programdir"
done
[[ -x $programdir/gogo ]] || fail "the encoder is not executable"

desktop=$(find "$prefix/share/applications" -name '*.desktop' | head -1)
metainfo=$(find "$prefix/share/metainfo" -name '*.xml' | head -1)
[[ -n $desktop && -n $metainfo ]] || fail "desktop entry or metainfo not installed"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 \
    || { cat "$work/appstream.log" >&2; fail "appstreamcli rejects $metainfo"; }
for size in 16x16 32x32; do
    find "$prefix/share/icons/hicolor/$size" -name '*.png' | grep -q . || fail "no $size icon installed"
done
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo's release is not $version"

# A menu shows an entry of a main category whose command is on the path and whose icon is installed.
entry() { sed -n "s/^$1=//p" "$desktop" | head -1; }
[[ $(entry Categories) =~ (^|;)(AudioVideo|Audio)\; ]] || fail "no menu category: $(entry Categories)"
command=$(entry Exec)
[[ -x $prefix/bin/${command%% *} ]] || fail "the entry runs '$command', which is not in bin/"
icon=$(entry Icon)
for size in 16x16 32x32; do
    [[ -f $prefix/share/icons/hicolor/$size/apps/$icon.png ]] || fail "no $size icon named $icon"
done

# The installed program runs and, when asked to quit, stores no encoder location it was not given,
# so the encoder beside it is found wherever the program's folder goes.
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=offscreen
"$prefix/bin/tarnwick" >"$work/run.log" 2>&1 &
pid=$!
# Up, it installs its list type, having first made ready to take a quit request.
deadline=$((SECONDS + 120))
until grep -qs 'text/x-Tarnwick-list' "$XDG_DATA_HOME/mime/types"; do
    kill -0 "$pid" 2>/dev/null || fail "the installed program did not stay up: $(cat "$work/run.log")"
    ((SECONDS < deadline)) || fail "the installed program never installed its list type: $(cat "$work/run.log")"
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null || fail "the installed program did not stay up: $(cat "$work/run.log")"
kill -TERM "$pid"
wait "$pid" || fail "the installed program did not quit cleanly"
if location=$(getfattr --absolute-names --only-values -n user.gogo_location "$program" 2>/dev/null); then
    fail "the default encoder location was stored as '${location%$'\0'}'"
fi

(cd "$build" && cpack -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(find "$work/pkg" -maxdepth 1 -name '*.deb' | head -1)
[[ -n $deb ]] || fail "no .deb built"
contents=$(dpkg-deb --contents "$deb")
for pattern in '/bin/tarnwick' '/tarnwick/tarnwick$' '/tarnwick/gogo$' '/tarnwick/gogo-taglib.so$' '/tarnwick/readme$' \
    '/share/applications/.*\.desktop$' '/share/metainfo/.*\.xml$' '/icons/hicolor/16x16/' '/icons/hicolor/32x32/'; do
    grep -Eq -- "$pattern" <<<"$contents" || fail "the package lacks $pattern"
done
[[ $(dpkg-deb --field "$deb" Version) == "$version" ]] || fail "the package's version is not $version"
depends=$(dpkg-deb --field "$deb" Depends)
for library in libqt6widgets6 libqt6core6 libsndfile1 libtag1v5 libc6 qt6-qpa-plugins; do
    grep -q "\b$library\b" <<<"$depends" || fail "the package does not depend on $library: $depends"
done
# The encoder carries its own libmp3lame, and LAME's licence with it.
if grep -q "\blibmp3lame0\b" <<<"$depends"; then fail "the package depends on libmp3lame0: $depends"; fi
grep -Eq -- '/doc/tarnwick/LAME-COPYING$' <<<"$contents" || fail "the package lacks LAME's licence"
echo "install: passed ($(basename "$deb"))"
