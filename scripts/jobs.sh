# Sourced by the scripts: their job-count option, their help, and the check of the options
# they hand on (to the game, to ctest) before anything is installed or built.
#
# take_jobs NAME ARGS...: sets `jobs` from -j N, -jN, --jobs N or --jobs=N (default: every
# core) and leaves the other arguments, in order, in the array `rest`. Arguments after "--"
# go to `rest` as they are (the "--" itself does not). A count that is not a positive whole number ends the script with
# status 2.
take_jobs() {
  local name=$1 value
  shift
  jobs=$(nproc)
  rest=()
  while [ $# -gt 0 ]; do
    case $1 in
      --) shift; rest+=("$@"); break ;;
      -j | --jobs) value=${2:-}; shift $(($# < 2 ? 1 : 2)) ;;
      -j*) value=${1#-j}; shift ;;
      --jobs=*) value=${1#--jobs=}; shift ;;
      *) rest+=("$1"); shift; continue ;;
    esac
    if ! [[ $value =~ ^[1-9][0-9]*$ ]]; then
      echo "$name: -j and --jobs need a job count (a whole number from 1), not \"$value\"" >&2
      exit 2
    fi
    jobs=$value
  done
}

# wants_help ARGS...: true when -h or --help comes before any "--".
wants_help() {
  local arg
  for arg in "$@"; do
    case $arg in
      --) return 1 ;;
      -h | --help) return 0 ;;
    esac
  done
  return 1
}

# print_help SCRIPT: the script's opening comment, from its second line to `set -euo`.
print_help() {
  sed -n '2,/^set -euo/{/^#/s/^# \{0,1\}//p}' "$1"
}

# print_options TABLE: the options of TABLE (as check_options reads it), several a line.
print_options() {
  sed 's/#.*//; /^ *$/d' <<<"$1" | awk '
    { if (n && length(line) + length($0) > 84) { print "  " line; line = ""; n = 0 }
      line = line (n ? "   " : "") $0; n++ }
    END { if (n) print "  " line }'
}

# usage_error NAME TEXT: TEXT as the one line on standard error, then status 2.
usage_error() {
  echo "$1: $2" >&2
  exit 2
}

# shown TEXT: TEXT with every byte outside printable ASCII (a newline among them) as \xNN, so
# a line that quotes it stays one line.
shown() {
  local LC_ALL=C text=$1 out='' c i
  for ((i = 0; i < ${#text}; ++i)); do
    c=${text:i:1}
    if [[ $c == [[:print:]] ]]; then out+=$c; else printf -v c '\\x%02X' "'$c"; out+=$c; fi
  done
  printf '%s' "$out"
}

# The numbers a script reads from its environment, checked before it builds or runs anything:
# a value that would run nothing (a count of 0) or that a program would read as 0 or as its
# default (a word, or nothing: FUZZ_SECONDS= went on to the build) ends the script with one
# line on standard error and status 2. Unset, a variable keeps its default.
#   check_count NAME VARIABLE [LEAST]   a whole number from LEAST (default 1), at most 18 digits
#   check_decimal NAME VARIABLE         a number from 0, such as 0.5
#   check_flag NAME VARIABLE            1 (a flag that is on; "0" or "yes" would be taken for on)
check_count() {
  local name=$1 variable=$2 least=${3:-1} value=${!2-}
  [ -n "${!2+set}" ] || return 0
  [[ $value =~ ^0*([0-9]{1,18})$ ]] && ((10#${BASH_REMATCH[1]} >= least)) ||
    usage_error "$name" "$variable must be a whole number from $least, not \"$(shown "$value")\""
}
check_decimal() {
  local name=$1 variable=$2 value=${!2-}
  [ -n "${!2+set}" ] || return 0
  [[ $value =~ ^([0-9]+(\.[0-9]*)?|\.[0-9]+)$ ]] ||
    usage_error "$name" "$variable must be a number from 0 (such as 0.5), not \"$(shown "$value")\""
}
check_flag() {
  local name=$1 variable=$2 value=${!2-}
  [ -z "${!2+set}" ] || [ "$value" = 1 ] ||
    usage_error "$name" "$variable is 1 or unset, not \"$(shown "$value")\""
}

# check_options NAME HINT TABLE ARGS...: every argument must be an option of TABLE, with its
# value when it takes one (an empty value, "--opt=" or "--opt ''", is none; a flag's optional
# value may be left off, not given empty); otherwise one line on standard error ("NAME: what
# is wrong; HINT") and status 2. TABLE has an option a line ('#' starts a comment), in one of
# these forms:
#   NAME          a flag
#   NAME VALUE    takes a value: the next word, or joined as NAME=VALUE when NAME starts "--"
#   NAME=VALUE    takes a value joined to it only
#   NAME[=VALUE]  a flag that may have a value joined to it (not an empty one)
# The arguments as checked go to the array `checked`, unchanged, except that with
# split_joined=1 a NAME=VALUE of the NAME VALUE form becomes two words (ctest reads only that).
check_options() {
  local name=$1 hint=$2 table=$3 arg option value line
  shift 3
  local -A kind=() value_of=()
  while read -r line; do
    line=${line%%#*}
    read -r option value <<<"$line" || true
    [ -n "$option" ] || continue
    case $option in
      *'[='*)
        value=${option#*\[=}
        kind[${option%%\[=*}]=optional value_of[${option%%\[=*}]=${value%]} ;;
      *=*) kind[${option%%=*}]=joined value_of[${option%%=*}]=${option#*=} ;;
      *) kind[$option]=${value:+word} value_of[$option]=$value ;;
    esac
  done <<<"$table"
  checked=()
  while [ $# -gt 0 ]; do
    arg=$1
    shift
    # An empty word names no option (and no array takes it for a key).
    [ -n "$arg" ] || usage_error "$name" "an empty argument (\"\"); $hint"
    option=$arg
    [[ $arg == --*=* ]] && option=${arg%%=*}
    [ -n "${kind[$option]+set}" ] || usage_error "$name" "unknown option \"$arg\"; $hint"
    case ${kind[$option]}:$arg in
      word:*=*)
        [ -n "${arg#*=}" ] || usage_error "$name" "$option needs a value (${value_of[$option]}); $hint"
        if [ "${split_joined:-}" = 1 ]; then checked+=("$option" "${arg#*=}"); else checked+=("$arg"); fi ;;
      word:*)
        [ $# -gt 0 ] && [ -n "$1" ] || usage_error "$name" "$option needs a value (${value_of[$option]}); $hint"
        checked+=("$arg" "$1")
        shift ;;
      joined:*=*)
        [ -n "${arg#*=}" ] ||
          usage_error "$name" "$option needs its value joined to it ($option=${value_of[$option]}); $hint"
        checked+=("$arg") ;;
      joined:*) usage_error "$name" "$option needs its value joined to it ($option=${value_of[$option]}); $hint" ;;
      optional:*=) usage_error "$name" "$option= has no value ($option=${value_of[$option]}, or $option alone); $hint" ;;
      :*=*) usage_error "$name" "$option takes no value; $hint" ;;
      *) checked+=("$arg") ;;
    esac
  done
}

# lock_build NAME FOLDER WHAT [shared]: one script at a time builds (and tests) in a build
# folder: two would rewrite each other's files (the generated art among them) while the other
# reads them. Takes FOLDER's lock, held until the script ends (the kernel drops it however it
# ends), or ends the script with one line on standard error, "NAME: another WHAT in DIR; ...",
# and status 1. WHAT says what the script does while it holds the lock ("scripts/test is
# building or testing"): the holder writes it, with its process id, into the lock file, and a
# script refused names the holder in the holder's words (scripts/test and scripts/test-loaded
# share a folder); a holder that wrote none, or that has ended while what it started holds
# the lock, is taken for one like itself. A script started by one that holds it (test-loaded's
# build) goes on under it. "shared": a script that only reads the folder's build (fuzzing on
# the last one); any number of those go side by side, none while one builds there.
lock_build() {
  local name=$1 folder=$2 what=$3 mode=-x dir holder= pid
  [ "${4:-}" = shared ] && mode=-s
  mkdir -p "$folder"
  dir=$(cd "$folder" && pwd)
  [ "${GE_BUILD_LOCK_HELD:-}" = "$dir" ] && return 0
  # Opened without cutting it short: it holds the words of the one that holds it.
  exec {build_lock}<>"$dir/.build.lock"
  if ! flock -n "$mode" "$build_lock"; then
    read -r -n 300 holder <&"$build_lock" || true
    pid=${holder%% *}
    if [[ $pid =~ ^[1-9][0-9]*$ ]] && [ "$holder" != "$pid" ] && kill -0 "$pid" 2>/dev/null; then
      what=$(shown "${holder#* }")
    fi
    echo "$name: another $what in $dir; start this one when it has ended" >&2
    exit 1
  fi
  printf '%s %s\n' "$$" "$what" >"$dir/.build.lock"
  export GE_BUILD_LOCK_HELD=$dir
}

# ctest_selection ARGS...: of ctest options as check_options leaves them (split_joined=1),
# those that choose the entries, with their values, in the array `selection`.
ctest_selection() {
  selection=()
  while [ $# -gt 0 ]; do
    case $1 in
      -U | --union | --rerun-failed) selection+=("$1") ;;
      -R | --tests-regex | -E | --exclude-regex | -L | --label-regex | -LE | --label-exclude | -FA | \
        --fixture-exclude-any | -FS | --fixture-exclude-setup | -FC | --fixture-exclude-cleanup | -I | \
        --tests-information)
        selection+=("$1" "$2")
        shift ;;
      *) ;;
    esac
    shift
  done
}

# require_entries NAME BUILD ARGS...: ends the script with one line (status 1) unless the
# ctest options ARGS choose at least one entry of BUILD. ctest itself says "No tests were
# found" and passes, so a mistyped -R would pass on nothing. --no-tests=ignore among ARGS is
# the user asking for just that: nothing is checked.
require_entries() {
  local name=$1 build=$2 listing arg
  shift 2
  for arg; do
    [ "$arg" != --no-tests=ignore ] || return 0
  done
  ctest_selection "$@"
  listing=$(ctest --test-dir "$build" -N ${selection[@]+"${selection[@]}"}) ||
    { echo "$name: ctest could not list the entries (status $?)" >&2; exit 1; }
  grep -qE '^Total Tests: [1-9]' <<<"$listing" && return 0
  if [ ${#selection[@]} -gt 0 ]; then
    echo "$name: no ctest entry matches $(shown "${selection[*]}"); nothing run" >&2
  else
    echo "$name: no ctest entry in $build; nothing run" >&2
  fi
  exit 1
}

# The ctest options scripts/test and scripts/test-loaded hand on (ctest 3.25 reads a value
# only as a word of its own, except where joined below). Left out: -j and --parallel (the
# scripts set them), --test-dir (the build folder is theirs), the dashboard's and the
# presets' options.
CTEST_OPTIONS='
-R REGEX
--tests-regex REGEX
-E REGEX
--exclude-regex REGEX
-L REGEX
--label-regex REGEX
-LE REGEX
--label-exclude REGEX
-FA REGEX
--fixture-exclude-any REGEX
-FS REGEX
--fixture-exclude-setup REGEX
-FC REGEX
--fixture-exclude-cleanup REGEX
-I SPEC
--tests-information SPEC
-U
--union
-N
--show-only[=FORMAT]
--rerun-failed
--repeat MODE:N
--repeat-until-fail N
--schedule-random
--stop-on-failure
--timeout SECONDS
--stop-time TIME
--test-load LOAD
--resource-spec-file FILE
--no-tests=MODE
-V
--verbose
-VV
--extra-verbose
-Q
--quiet
--progress
--debug
--output-on-failure
-O FILE
--output-log FILE
--output-junit FILE
--max-width WIDTH
--test-output-size-passed SIZE
--test-output-size-failed SIZE
--test-output-truncation MODE
--no-label-summary
--no-subproject-summary
--print-labels
--force-new-ctest-process
'
