# Sourced by scripts/run and scripts/test: reads their job-count option.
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
