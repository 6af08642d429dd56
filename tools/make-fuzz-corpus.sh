#!/usr/bin/env bash
# Writes the fuzz targets' seed corpus, fuzz/corpus/<name>/ for the target
# fuzz/<name>_fuzz.cpp, with the generator fuzz/MakeCorpus.cpp built in a clang
# build folder (build/clang by default, configured with the clang preset when
# it is missing). The corpus is only what the generator writes: the folder is
# replaced as a whole.
#
#   tools/make-fuzz-corpus.sh [--check] [BUILD_DIR]
#
# --check writes the corpus to a scratch folder instead and fails, showing the
# difference, when the committed one is not what the generator writes now.
# The deflated PNG streams come from the system's zlib, whose output for a
# given level has stayed the same across releases.
set -euo pipefail
cd "$(dirname "$0")/.."

check=false
if [ "${1:-}" = --check ]; then
	check=true
	shift
fi
build=${1:-build/clang}

if [ ! -f "$build/CMakeCache.txt" ]; then
	[ "$build" = build/clang ] || { echo "make-fuzz-corpus: $build is not a configured build folder" >&2; exit 2; }
	cmake --preset clang >/dev/null
fi
cmake --build "$build" --target nqs_fuzz_corpus >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$build/fuzz/nqs_fuzz_corpus" "$scratch/corpus"

if $check; then
	if ! diff -r fuzz/corpus "$scratch/corpus" >"$scratch/diff" 2>&1; then
		cat "$scratch/diff" >&2
		echo "make-fuzz-corpus: fuzz/corpus is not what fuzz/MakeCorpus.cpp writes; run tools/make-fuzz-corpus.sh" >&2
		exit 1
	fi
	echo "Fuzz corpus: fuzz/corpus is what the generator writes ($(find fuzz/corpus -type f | wc -l) seeds)"
	exit 0
fi

rm -rf fuzz/corpus
mv "$scratch/corpus" fuzz/corpus
echo "Fuzz corpus: wrote $(find fuzz/corpus -type f | wc -l) seeds to fuzz/corpus"
