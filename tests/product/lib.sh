# Shared by the product tests: sourced, never run. Each test script sets
# `name` (its prefix in failure lines) and calls:
#
#   check DESCRIPTION COMMAND...       the command must succeed
#   expect CODE PATTERN COMMAND...     the command must exit with CODE and
#                                      its stderr match PATTERN (grep -E; an
#                                      empty pattern matches anything); a
#                                      non-zero exit must print a line on
#                                      stderr. stdout goes to out.txt,
#                                      stderr to err.txt.
#   finish SUMMARY                     prints SUMMARY when all passed; the
#                                      script's exit code
#   fake_module FILE [OPTIONS]         writes a small PE image that vak takes
#                                      as its module (fake_module.py: the
#                                      real one is a MinGW build)
fail=0
product_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
check() {
  local what=$1; shift
  if ! "$@"; then echo "$name: FAIL: $what" >&2; fail=1; fi
}
expect() {
  local code=$1 pattern=$2; shift 2
  "$@" >out.txt 2>err.txt
  local rc=$?
  if [ "$rc" -ne "$code" ]; then
    echo "$name: FAIL: $* exited $rc, not $code" >&2; sed 's/^/    /' err.txt >&2; fail=1; return
  fi
  if [ -n "$pattern" ] && ! grep -Eq -- "$pattern" err.txt; then
    echo "$name: FAIL: $*: stderr lacks /$pattern/" >&2; sed 's/^/    /' err.txt >&2; fail=1
  fi
  if [ "$rc" -ne 0 ] && [ ! -s err.txt ]; then
    echo "$name: FAIL: $* exited $rc without a line saying why" >&2; fail=1
  fi
}
finish() {
  [ $fail -eq 0 ] && echo "$name: $1"
  exit $fail
}
fake_module() {
  python3 "$product_dir/fake_module.py" "$@"
}
