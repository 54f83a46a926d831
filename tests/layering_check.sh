#!/usr/bin/env bash
# The layering the design fixes, checked over the source tree:
# - the families depend downwards only: the portable layer (platform/*) on
#   no family or implementation, posix/ on nothing of linux/ or hosted/,
#   linux/ on nothing of hosted/;
# - no implementation is named outside platform/, the simulator, the tests,
#   the benchmarks and the fuzzers: a program's main names platform.h only;
# - no Linux call outside platform/linux/ (the simulator, the tests, the
#   benchmarks and the fuzzers run on the simulated Mac of this host only);
# - no convention of the simulated Mac outside platform/hosted/, and only
#   the machine root reads the variable that names it;
# - no operating-system conditional outside platform/;
# - the tool's libraries depend downwards only: core/ on neither face nor
#   Qt, the command line (cli/) and the window (window/) not on each other,
#   the agreement's reader (rtf/) on none of them;
# - the helper's libraries, one per folder, include only the ones below
#   them, so none of them can include another in a circle, and no file of
#   the helper or the tool defines members of a class that another file
#   declares;
# - no program's folder includes another program's: what both say to each
#   other is protocol/, and the tool takes only the helper's plan, whose
#   steps are the helper's own, and the room a journaled run's quarantine
#   takes by that plan;
# - the product registry (products/) stands below every program and the
#   protocol, on the portable layer only.
set -uo pipefail
cd "$(dirname "$0")/.."

sources() { git ls-files -- '*.cpp' '*.h' '*.mm' | while IFS= read -r f; do [ -f "$f" ] && echo "$f"; done; }
status=0
complain() { echo "$1"; status=1; }
# The lines of a file without their comments, numbered as in the file.
code() { sed 's#//.*##' "$1"; }
hostedOnly() {
  case "$1" in simulator/* | tests/* | bench/* | fuzz/*) return 0 ;; esac
  return 1
}

implementation='"platform/(posix|linux|hosted)/'
while IFS= read -r file; do
  case "$file" in
    platform/posix/*) forbidden='"platform/(linux|hosted|recording)/' ;;
    platform/linux/*) forbidden='"platform/(hosted|recording)/' ;;
    platform/hosted/*) continue ;;
    platform/recording/*) forbidden='"platform/(posix|linux|hosted)/' ;;
    platform/*) forbidden='"platform/(posix|linux|hosted|recording)/' ;;
    *) hostedOnly "$file" && continue
       forbidden=$implementation ;;
  esac
  hits=$(grep -nE "#include $forbidden" "$file" || true)
  [ -n "$hits" ] && complain "$file includes what it may not depend on: $hits"
done < <(sources)

while IFS= read -r file; do
  case "$file" in platform/* | simulator/* | tests/* | bench/* | fuzz/*) continue ;; esac
  hits=$(code "$file" | grep -nE '\b(hosted|linuxos|posix)::|\bHostedPlatform\b' || true)
  [ -n "$hits" ] && complain "$file names an implementation: $hits"
done < <(sources)

linuxCalls='\bO_PATH\b|\bAT_EMPTY_PATH\b|\bO_TMPFILE\b|/proc/|"/proc"|\beventfd\b|\bpidfd_|'\
'\bmemfd_create\b|\bF_ADD_SEALS\b|\bF_SEAL_|\brenameat2\b|\bRENAME_NOREPLACE\b|\bgetrandom\b|'\
'\bSO_PEERCRED\b|\bSO_PASSCRED\b|\bSO_PEERPIDFD\b|\bSCM_CREDENTIALS\b|\bucred\b|\baccept4\b|'\
'\bpipe2\b|\bdup3\b|\bSOCK_CLOEXEC\b|\bSOCK_NONBLOCK\b|\bMSG_CMSG_CLOEXEC\b|\bsyscall\(|'\
'\bSYS_[a-z]|\bclose_range\b|\bexecveat\b|<linux/|<sys/vfs\.h>|\bfstatfs\b|PROC_SUPER_MAGIC|'\
'<sys/sysmacros\.h>|<sys/eventfd\.h>|<sys/syscall\.h>|<sys/random\.h>|<sys/prctl\.h>|'\
'\bprctl\(|\bppoll\b|\bepoll_|\binotify_|\bsignalfd\b|\btimerfd_|\bstrerrordesc_np\b|'\
'\bgetres[ug]id\b|\bsetres[ug]id\b|<elf\.h>|\bElf64_|\bdlmopen\b|\bRTLD_DEEPBIND\b|'\
'\bsendfile\b|\bcopy_file_range\b|\bstatx\b|\bopenat2\b|\bunshare\(|\bsetns\(|\bgettid\(|'\
'<sys/mount\.h>'
while IFS= read -r file; do
  case "$file" in platform/linux/*) continue ;; esac
  hostedOnly "$file" && continue
  hits=$(code "$file" | grep -nE "$linuxCalls" || true)
  [ -n "$hits" ] && complain "$file makes a Linux call: $hits"
done < <(sources)

conventions='QUIL_SYSROOT|kMachineRootVariable|/private/var/run/(messageports|notifications|dynamicstore)|'\
'/private/var/db/lsregister|CodeSigningAnchors|QUILSIG'
while IFS= read -r file; do
  case "$file" in platform/hosted/*) continue ;; esac
  hostedOnly "$file" && continue
  hits=$(code "$file" | grep -nE "$conventions" || true)
  [ -n "$hits" ] && complain "$file knows a convention of the simulated Mac: $hits"
done < <(sources)

while IFS= read -r file; do
  [ "$file" = platform/hosted/machine_root.cpp ] && continue
  hits=$(grep -n 'getenv(.*QUIL_SYSROOT\|getenv(.*kMachineRootVariable' "$file" || true)
  [ -n "$hits" ] && complain "$file reads the machine root's variable: $hits"
done < <(sources)

while IFS= read -r file; do
  case "$file" in platform/* | tests/* | simulator/* | bench/* | fuzz/*) continue ;; esac
  hits=$(grep -nE '^\s*#\s*(if|ifdef|ifndef|elif).*(__linux__|__APPLE__|__MACH__|_WIN32)' "$file" || true)
  [ -n "$hits" ] && complain "$file decides on the operating system: $hits"
done < <(sources)

tool=Viewer/Mac/Installer/QuilCleanerTool/Source
while IFS= read -r file; do
  case "$file" in
    $tool/core/*) forbidden="#include (\"$tool/(cli|window)/|<Q)" ;;
    $tool/cli/*) forbidden="#include (\"$tool/window/|<Q)" ;;
    $tool/window/*) forbidden="#include \"$tool/cli/" ;;
    $tool/rtf/*) forbidden="#include (\"$tool/(core|cli|window)/|<Q)" ;;
    *) continue ;;
  esac
  hits=$(grep -nE "$forbidden" "$file" || true)
  [ -n "$hits" ] && complain "$file includes a library above or beside its own: $hits"
done < <(sources)

# From the ground up; the entry stands on all of them.
helperLibraries=(primitives office remover service plan journal)
helperRank() {
  case "$1" in
    cleaner-helper/*/*)
      local folder=${1#cleaner-helper/}
      folder=${folder%%/*}
      for rank in "${!helperLibraries[@]}"; do
        [ "${helperLibraries[$rank]}" = "$folder" ] && { echo "$rank"; return; }
      done
      echo unknown ;;
    cleaner-helper/*) echo "${#helperLibraries[@]}" ;;
  esac
}
while IFS= read -r file; do
  case "$file" in cleaner-helper/*) ;; *) continue ;; esac
  rank=$(helperRank "$file")
  if [ "$rank" = unknown ]; then
    complain "$file lies in a folder of the helper that is none of its libraries"
    continue
  fi
  while IFS= read -r included; do
    [ -n "$included" ] || continue
    theirs=$(helperRank "$included")
    [ "${included%/*}" = "${file%/*}" ] && continue
    if [ "$theirs" = unknown ] || [ "$theirs" -ge "$rank" ]; then
      complain "$file includes $included, which is not below it"
    fi
  done < <(code "$file" | grep -oE '#include "cleaner-helper/[^"]+"' | sed 's/#include "//; s/"$//')
done < <(sources)

# A definition begins a line; its class is the one named before the first
# "(". A class the file declares itself is its own.
while IFS= read -r file; do
  case "$file" in cleaner-helper/*.cpp | "$tool"/*.cpp) ;; *) continue ;; esac
  header=${file%.cpp}.h
  while IFS= read -r class; do
    [ -n "$class" ] || continue
    grep -qE "^(class|struct) $class\b" "$file" && continue
    if [ ! -f "$header" ] || ! grep -qE "^(class|struct) $class\b" "$header"; then
      complain "$file defines members of $class, which ${header##*/} does not declare"
    fi
  done < <(code "$file" | grep -oE '^[A-Za-z_][^(]*\b[A-Z][A-Za-z0-9_]*::~?[A-Za-z_][A-Za-z0-9_]*\(' |
           grep -oE '\b[A-Z][A-Za-z0-9_]*::~?[A-Za-z_][A-Za-z0-9_]*\($' | sed 's/::.*//' | sort -u)
done < <(sources)

while IFS= read -r file; do
  allowed='^$'
  case "$file" in
    Viewer/*) forbidden='"cleaner-helper/' allowed='"cleaner-helper/(plan/|journal/QuarantineSpace\.h)' ;;
    cleaner-helper/*) forbidden='"(Viewer|Common)/' ;;
    Common/* | Installers/* | protocol/* | platform/*) forbidden='"(cleaner-helper|Viewer)/' ;;
    products/*) forbidden='"(cleaner-helper|Viewer|Common|Installers|protocol|simulator|platform/(posix|linux|hosted|recording|journaling))/' ;;
    *) continue ;;
  esac
  hits=$(code "$file" | grep -nE "#include $forbidden" | grep -vE "#include $allowed" || true)
  [ -n "$hits" ] && complain "$file includes another program's folder: $hits"
done < <(sources)

[ "$status" -eq 0 ] && echo "layering holds"
exit "$status"
