#!/usr/bin/env bash
# The leak check as the tests run it (their LSAN_OPTIONS and suppressions): a block our own code
# loses fails the run, naming the function; a block a closed library keeps does not; and the same
# library really unloaded is reported, which is what keeping libraries loaded prevents.
# leak_check.sh PROBE LIBRARY
set -uo pipefail
probe=$1 lib=$2
status=0
out=$("$probe" plant "$lib" 2>&1); rc=$?
if [ $rc -eq 0 ] || ! grep -q 'Direct leak of 64 byte' <<<"$out" || ! grep -q 'PlantedLeak' <<<"$out"; then
  echo "FAIL: a leak in our own code was not reported (exit $rc):"; echo "$out"; status=1
else
  echo "ok: a leak in our own code fails the run, naming PlantedLeak"
fi
out=$("$probe" library "$lib" 2>&1); rc=$?
if [ $rc -ne 0 ] || grep -q 'LeakSanitizer' <<<"$out"; then
  echo "FAIL: a block kept by a closed library was reported (exit $rc):"; echo "$out"; status=1
else
  echo "ok: a block kept by a closed library is not reported"
fi
out=$("$probe" library-unloaded "$lib" 2>&1); rc=$?
if [ $rc -eq 0 ] || ! grep -q 'Direct leak of 128 byte' <<<"$out"; then
  echo "FAIL: the unloaded library's block was not reported (exit $rc), so the check above proves nothing:"
  echo "$out"; status=1
else
  echo "ok: the same library really unloaded is reported"
fi
exit $status
