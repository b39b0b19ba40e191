#!/usr/bin/env bash
# scripts/install-deps run again on a machine where it has run (scripts/test runs it before the
# tests) must find every package installed and do nothing: no apt-get, no output. apt-get and sudo
# are replaced by stand-ins that only note the call, so this check never installs anything.
set -uo pipefail
src=${1:?usage: install_deps_second_run.sh SOURCE_DIR}
stub=$(mktemp -d)
trap 'rm -rf "$stub"' EXIT
for p in apt-get sudo; do
  printf '#!/bin/sh\necho "%s $*" >> "%s/called"\nexit 1\n' "$p" "$stub" > "$stub/$p"
  chmod +x "$stub/$p"
done
out=$(PATH="$stub:$PATH" "$src/scripts/install-deps" 2>&1)
rc=$?
if [ $rc -ne 0 ] || [ -n "$out" ] || [ -e "$stub/called" ]; then
  echo "install-deps is not silent on a second run (exit $rc):"
  printf '%s\n' "$out"
  [ -e "$stub/called" ] && cat "$stub/called"
  exit 1
fi
echo "install-deps: second run silent"
