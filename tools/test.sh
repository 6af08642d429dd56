#!/usr/bin/env bash
# Installs what is missing, then builds NQS and runs its tests: with g++ under
# AddressSanitizer and UndefinedBehaviorSanitizer, once more optimised (faults
# and warnings that only show under optimisation), and with clang++ (tests,
# benchmarks and fuzz targets built) so that both compilers stay clean.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
	zlib1g-dev libpng-dev libqoi-dev libspng-dev libstb-dev libcap-dev libcap2-bin iproute2 iputils-ping tcpdump passwd
	libglm-dev sox libsndfile1-dev rapidjson-dev nlohmann-json3-dev)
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

cmake --preset clang
cmake --build --preset clang -j "$jobs"
