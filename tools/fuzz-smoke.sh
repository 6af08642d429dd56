#!/usr/bin/env bash
# Runs every fuzz target of a clang build for a short time over its seed
# corpus, so that a parser change that faults fails the test command.
#
#   tools/fuzz-smoke.sh [-t SECONDS] [-j JOBS] [--testdata DIR] [BUILD_DIR]
#
# Targets are found, not listed: every executable BUILD_DIR/fuzz/fuzz_<name>
# (BUILD_DIR is build/clang by default) runs for SECONDS (25 by default), up to
# JOBS at once (by default one per processor, as free memory allows), over a
# copy of fuzz/corpus/<name>/ (an empty corpus when the target has none yet)
# and over the third-party samples in DIR that suit it (DIR is
# ../shared/testdata by default; skipped when absent). The committed corpus is
# first checked to be what its generator writes.
#
# Everything a run writes, new inputs, crash inputs and logs, goes to a scratch
# folder; the tree is left as it was. The script fails when any target
# crashes, leaks, times out on one input or runs out of memory, naming the
# target and showing its log and the input that did it; the scratch folder is
# then kept, and named, for a closer look.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=25
# One run per processor, but no more than one per GiB of free memory: a run
# under AddressSanitizer grows to several hundred MiB as its quarantine fills.
jobs=$(nproc)
free_gib=$(awk '/^MemAvailable:/ { print int($2 / 1048576) }' /proc/meminfo)
if [ "${free_gib:-0}" -lt "$jobs" ]; then
	jobs=$((free_gib > 1 ? free_gib : 1))
fi
testdata=$PWD/../shared/testdata
# Far above what any seed takes (milliseconds under the sanitizers), yet short
# enough that a loop on one input fails the run instead of using up its time.
per_input=10
rss_mb=2048

usage() {
	echo "usage: tools/fuzz-smoke.sh [-t SECONDS] [-j JOBS] [--testdata DIR] [BUILD_DIR]" >&2
	exit 2
}
while [ $# -gt 0 ]; do
	case $1 in
		-t) [ $# -ge 2 ] || usage; seconds=$2; shift 2 ;;
		-j) [ $# -ge 2 ] || usage; jobs=$2; shift 2 ;;
		--testdata) [ $# -ge 2 ] || usage; testdata=$2; shift 2 ;;
		-*) usage ;;
		*) break ;;
	esac
done
[ $# -le 1 ] || usage
build=${1:-build/clang}
[[ "$seconds" =~ ^[1-9][0-9]*$ && "$jobs" =~ ^[1-9][0-9]*$ ]] || usage

# The third-party samples that suit a target, as folders of the test data.
samples_for() {
	case $1 in
		PNG*) echo pngsuite ;;
	esac
}

targets=()
if [ -d "$build/fuzz" ]; then
	while IFS= read -r binary; do
		targets+=("$binary")
	done < <(find "$(cd "$build/fuzz" && pwd)" -maxdepth 1 -type f -name 'fuzz_*' -executable | sort)
fi
if [ ${#targets[@]} -eq 0 ]; then
	echo "fuzz smoke: no fuzz targets in $build/fuzz (configure with -DNQS_BUILD_FUZZ=ON, clang)" >&2
	exit 1
fi

tools/make-fuzz-corpus.sh --check "$build"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/nqs-fuzz-smoke.XXXXXX")
# Stopped from outside, the runs stop with the script.
stop() {
	local pidfile
	for pidfile in "$scratch"/*/pid; do
		[ -f "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null || true
	done
	echo "fuzz smoke: stopped; logs in $scratch" >&2
	exit 130
}
trap stop INT TERM

# UndefinedBehaviorSanitizer stops at the first fault either way; with a
# stack the log shows where.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

# Runs one target in its own folder, where anything it writes stays; its exit
# status lands in the folder's "status".
run_target() {
	local binary=$1 name=${1##*/fuzz_} sample
	local dir=$scratch/$name
	mkdir -p "$dir/corpus" "$dir/samples" "$dir/artifacts"
	if [ -d "fuzz/corpus/$name" ]; then
		cp -R "fuzz/corpus/$name/." "$dir/corpus/"
	fi
	local corpora=("$dir/corpus")
	for sample in $(samples_for "$name"); do
		if [ -d "$testdata/$sample" ]; then
			cp -R "$testdata/$sample/." "$dir/samples/"
		fi
	done
	if [ -n "$(ls -A "$dir/samples")" ]; then
		corpora+=("$dir/samples")
	fi
	cd "$dir"
	local status=0
	"$binary" -max_total_time="$seconds" -timeout="$per_input" -rss_limit_mb="$rss_mb" \
		-artifact_prefix="$dir/artifacts/" -print_final_stats=1 "${corpora[@]}" >"$dir/log" 2>&1 &
	local pid=$!
	echo "$pid" >"$dir/pid"
	wait "$pid" || status=$?
	# A target that loads files writes each input to a file named after its
	# process (/dev/shm/nqs_fuzz_<pid>.wav, say) and removes it at exit; one
	# that crashed leaves it behind.
	rm -f /dev/shm/*fuzz_"$pid".* /tmp/*fuzz_"$pid".* "$dir/pid"
	echo "$status" >"$dir/status"
}

echo "Fuzz smoke: ${#targets[@]} targets, ${seconds} s each, $jobs at a time"
for binary in "${targets[@]}"; do
	while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
		wait -n || true
	done
	run_target "$binary" &
done
wait

failed=0
for binary in "${targets[@]}"; do
	name=${binary##*/fuzz_}
	dir=$scratch/$name
	status=$(cat "$dir/status" 2>/dev/null || echo "none")
	runs=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$dir/log" | tail -n 1 |
		sed 's/Done \([0-9]*\) runs in \([0-9]*\).*/\1 runs in \2 s/' || true)
	cov=$(grep -o 'DONE *cov: [0-9]*' "$dir/log" | grep -o '[0-9]*$' || true)
	peak=$(grep -o 'peak_rss_mb: *[0-9]*' "$dir/log" | grep -o '[0-9]*$' || true)
	inputs=$(find "$dir/corpus" "$dir/samples" -type f 2>/dev/null | wc -l || true)
	if [ "$status" = 0 ]; then
		echo "fuzz_$name: passed, ${runs:-no run count}, coverage ${cov:-?}, $inputs inputs, peak ${peak:-?} MiB"
		continue
	fi
	failed=$((failed + 1))
	echo "fuzz_$name: FAILED (exit status $status)"
	grep -m 1 -E 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer)|runtime error:|==ERROR' "$dir/log" |
		sed 's/^/  /' || true
	echo "  log $dir/log, last lines:"
	tail -n 60 "$dir/log" | sed 's/^/  | /'
	found=false
	for input in "$dir"/artifacts/*; do
		[ -f "$input" ] || continue
		found=true
		echo "  input $input ($(stat -c %s "$input") bytes), in hexadecimal:"
		od -An -tx1 -v "$input" | head -n 64 | sed 's/^/   /'
		[ "$(stat -c %s "$input")" -le 1024 ] || echo "    ... (first 1024 bytes shown)"
	done
	$found || echo "  no input was saved"
done

if [ "$failed" -gt 0 ]; then
	echo "Fuzz smoke: $failed of ${#targets[@]} targets failed in $SECONDS s; logs and inputs kept in $scratch" >&2
	exit 1
fi
rm -rf "$scratch"
echo "Fuzz smoke: all ${#targets[@]} targets passed in $SECONDS s"
