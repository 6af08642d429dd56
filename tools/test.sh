#!/usr/bin/env bash
# Installs what is missing, then builds NQS and runs its tests: with g++ under
# AddressSanitizer and UndefinedBehaviorSanitizer, once more optimised (faults
# and warnings that only show under optimisation), and with clang++ (tests run,
# benchmarks and fuzz targets built) so that both compilers stay clean.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
	zlib1g-dev libdeflate-dev libpng-dev libqoi-dev libspng-dev libstb-dev libcap-dev libcap2-bin iproute2 iputils-ping tcpdump passwd
	libglm-dev sox libsndfile1-dev rapidjson-dev libsimdjson-dev nlohmann-json3-dev doxygen dpkg-dev make pkgconf)
missing=()
for p in "${packages[@]}"; do
	dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
	export DEBIAN_FRONTEND=noninteractive
	apt-get update -q </dev/null
	apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
fi

jobs=$(nproc)
cmake --preset asan -DCMAKE_CXX_COMPILER=g++
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs" </dev/null

cmake --preset release-tests -DCMAKE_CXX_COMPILER=g++
cmake --build --preset release-tests -j "$jobs"
ctest --preset release-tests -j "$jobs" </dev/null

# The reference: fails, listing them, when a public member is undocumented.
cmake --build --preset release-tests --target docs

# The Debian package, unpacked into a scratch root, with the examples and a
# pkg-config build made against what it holds there: what it ships is tested
# the way it is used, and the machine is left as it was. NQS_INSTALL_PACKAGE=1
# (the CI machine sets it) installs it into the system as well.
rm -f build/release-tests/nqs_*.deb
(cd build/release-tests && cpack -G DEB)
deb=(build/release-tests/nqs_*.deb)
# dpkg-shlibdeps gives the programs' libraries (libc6 among them); a program
# linking the static library needs the C library's, zlib's and libdeflate's development files.
depends=$(dpkg-deb -f "${deb[0]}" Depends)
for need in "libc6 (>=" libc6-dev zlib1g-dev libdeflate-dev; do
	[[ "$depends" == *"$need"* ]] || { echo "nqs package: no \"$need\" in Depends: $depends" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
dpkg-deb -x "${deb[0]}" "$root"
for program in nqs-echo nqs-media; do
	[ -x "$root/usr/bin/$program" ] || { echo "nqs package: no /usr/bin/$program" >&2; exit 1; }
done
if [ "${NQS_INSTALL_PACKAGE:-0}" = 1 ]; then
	# A reused machine may hold this version already, or a later one: this
	# build replaces it either way. The lock timeout waits out another apt run.
	DEBIAN_FRONTEND=noninteractive apt-get install -y -q --reinstall --allow-downgrades -o DPkg::Lock::Timeout=300 \
		"./${deb[0]}" </dev/null
	for program in nqs-echo nqs-media; do
		[ -x "/usr/bin/$program" ] || { echo "nqs package: installed no /usr/bin/$program" >&2; exit 1; }
	done
fi
# The package's CMake and pkg-config files find the rest of it from where they
# lie, so pointing at them is all a build against the unpacked tree needs.
export PKG_CONFIG_PATH=$root/usr/lib/pkgconfig

rm -rf build/examples
cmake -S examples -B build/examples -Dnqs_DIR="$root/usr/lib/cmake/nqs"
cmake --build build/examples -j "$jobs"
examples=$PWD/build/examples

# Runs one example in the scratch folder (its "Logs.txt" lands there), shows
# what it printed and fails unless it succeeded and printed the line $1.
run_example() {
	local expect=$1 out
	shift
	out=$(cd "$work" && "$@") || { echo "$out"; echo "example failed: $*" >&2; return 1; }
	echo "$out"
	grep -qxF -- "$expect" <<<"$out" || { echo "example $1 printed no line \"$expect\"" >&2; return 1; }
}

# A 3x2 RGB PNG (red, green, blue; white, black, brown).
printf '\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x00\x03\x00\x00\x00\x02\x08\x02\x00\x00\x00\x12\x16\xf1\x4d'\
'\x00\x00\x00\x15IDAT\x78\xda\x63\xf8\xcf\xc0\xc0\x00\xc1\xff\xff\x83\xe8\x06\x07\x05\x00\x46\xef\x06\xdb'\
'\xd6\xd3\x2a\x9f\x00\x00\x00\x00IEND\xae\x42\x60\x82' >"$work/in.png"
run_example "in.png: 3x2, 3 channels, 8 bits" "$examples/image_qoi" in.png first.qoi
run_example "first.qoi: 3x2, 4 channels, 8 bits" "$examples/image_qoi" first.qoi second.qoi
cmp "$work/first.qoi" "$work/second.qoi"

# Undithered, so that the samples are the same on every run.
sox -D -n -r 8000 -c 2 -b 16 "$work/tone.wav" synth 0.1 sine 440
run_example "converted: 8000 Hz, 1 channels, 32 bits, 800 frames, peak 0.70500" "$examples/wav_convert" tone.wav
run_example "second recent file sky.qoi" "$examples/json_path"
run_example "door.nqm: mesh Quad with 4 vertices and 6 indices, 2 bones, 1 animation" "$examples/model_nqm" door.nqm

cat >"$work/version.cpp" <<'EOF'
#include <nqs/NQS.h>
#include <nqs/io/Console.h>

int main()
{
	nqs::Initialize("version", "Release", nqs::Version(1, 0, 0));
	nqs::Version v = nqs::GetVersion();
	nqs::Console::Write_8(nqs::Str_8::FromNum(v.major) + "." + nqs::Str_8::FromNum(v.minor) + "." +
		nqs::Str_8::FromNum(v.patch), true);
	nqs::Uninitialize();
	return 0;
}
EOF
read -ra pcflags <<<"$(pkg-config --cflags --libs nqs)"
g++ "$work/version.cpp" -o "$work/version" "${pcflags[@]}"
run_example "$(pkg-config --modversion nqs)" "$work/version"

# A record raised inside a public header names it as the library's own records
# name their sources, not by where this machine keeps the headers.
cat >"$work/tags.cpp" <<'EOF'
#include <nqs/Log.h>
#include <nqs/NQS.h>
#include <nqs/Quat.h>
#include <nqs/Vec3.h>
#include <nqs/io/Console.h>

int main()
{
	nqs::Initialize("tags", "Release", nqs::Version(1, 0, 0));
	nqs::Vec3_f v(1, 2, 3);
	nqs::Quat_f q(1, 2, 3, 4);
	v[3] = 0;
	nqs::Str_8 vec = nqs::Log::GetLastLog().GetTags()[1];
	q[4] = 0;
	nqs::Str_8 quat = nqs::Log::GetLastLog().GetTags()[1];
	nqs::Console::Write_8(vec + " " + quat, true);
	nqs::Uninitialize();
	return 0;
}
EOF
g++ "$work/tags.cpp" -o "$work/tags" "${pcflags[@]}"
run_example "include/nqs/Vec3.h include/nqs/Quat.h" "$work/tags"
echo "Package and examples: unpacked ${deb[0]##*/}, built and ran every example and a pkg-config program against it: passed"

cmake --preset clang
cmake --build --preset clang -j "$jobs"
ctest --test-dir build/clang -j "$jobs" --output-on-failure </dev/null
tools/fuzz-smoke.sh build/clang
