#!/usr/bin/env bash
# Checks the surface of the shared object:
#   - it exports exactly initItm and inverseToneMapping, both as functions;
#   - it has no text relocations;
#   - it needs only libc, libm and liblog at run time (no libstdc++, no libgcc_s);
#   - it refers to no allocator (malloc, calloc, realloc, free, the aligned
#     forms, operator new or delete) and to no C++ runtime symbol.
#
#   bash scripts/check-shared-object.sh [libvideoLumivex.so]   default build/src/libvideoLumivex.so
#   bash scripts/check-shared-object.sh --self-test
#
# --self-test builds small shared objects that break each rule and checks
# that every one of them is refused.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Prints one line per broken rule; returns 1 when any rule is broken.
check_object() {
  local so=$1 broken=0
  if [[ ! -f $so ]]; then
    echo "no such file: $so"
    return 1
  fi
  if ! readelf -h "$so" 2>/dev/null | grep -q 'Type:.*DYN'; then
    echo "$so is not an ELF shared object"
    return 1
  fi

  local exported expected
  exported=$(nm -D --defined-only "$so" | awk 'NF >= 3 { name = $3; sub(/@.*/, "", name); print $2, name }' | sort -u)
  expected=$(printf 'T initItm\nT inverseToneMapping\n')
  if [[ $exported != "$expected" ]]; then
    comm -13 <(echo "$expected") <(echo "$exported") | sed 's/^/exports what it must not: /'
    comm -23 <(echo "$expected") <(echo "$exported") | sed 's/^/does not export the function: /'
    broken=1
  fi

  local dynamic
  dynamic=$(readelf -d "$so")
  if grep -Eq '\(TEXTREL\)|Flags:.*TEXTREL' <<<"$dynamic"; then
    echo "has text relocations (TEXTREL)"
    broken=1
  fi

  local needed lib
  needed=$(sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' <<<"$dynamic")
  while read -r lib; do
    [[ -n $lib ]] || continue
    if ! [[ $lib =~ ^lib(c|m|log)\.so(\.[0-9]+)*$ ]]; then
      echo "needs $lib at run time (only libc, libm and liblog are allowed)"
      broken=1
    fi
  done <<<"$needed"

  local undefined name
  undefined=$(nm -D --undefined-only "$so" | awk '{ name = $NF; sub(/@.*/, "", name); print name }' | sort -u)
  while read -r name; do
    [[ -n $name ]] || continue
    case $name in
      malloc | calloc | realloc | reallocarray | free | aligned_alloc | posix_memalign | memalign | valloc | pvalloc | \
        _Znwm | _Znam | _Znwj | _Znaj | _ZnwmRKSt9nothrow_t | _ZnamRKSt9nothrow_t | _ZnwmSt11align_val_t | _ZnamSt11align_val_t | \
        _ZdlPv* | _ZdaPv*)
        echo "refers to the allocator: $name"
        broken=1
        ;;
      __cxa_finalize) ;; # from the C runtime start files of every shared object
      __cxa_* | __gxx_* | _ZSt* | _ZNSt* | _ZTV* | _ZTI* | _Unwind_*)
        echo "refers to the C++ runtime: $name"
        broken=1
        ;;
    esac
  done <<<"$undefined"
  return $broken
}

report() {
  local so=$1 out
  if out=$(check_object "$so"); then
    echo "check-shared-object.sh: $so exports initItm and inverseToneMapping only, has no text relocations," \
      "needs $(readelf -d "$so" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' | tr '\n' ' ')and refers to no allocator"
    return 0
  fi
  echo "check-shared-object.sh: $so FAILS:" >&2
  sed 's/^/  /' <<<"$out" >&2
  return 1
}

self_test() {
  local work cc=${CC:-cc} failed=0
  work=$(mktemp -d)
  trap 'rm -rf "$work"' RETURN
  cat >"$work/api.c" <<'EOF'
#include <math.h>
__attribute__((visibility("default"))) int initItm(void* c, int p) { return c ? p * 0 : -1; }
__attribute__((visibility("default"))) int inverseToneMapping(void* c, const void* m, unsigned f, float r) {
  return c && m && f < 2 && r != 0.0f ? (int)powf(r, 0.0f) - 1 : -1;
}
EOF
  local base=(-shared -fPIC -fvisibility=hidden -O1 -o)
  $cc "${base[@]}" "$work/good.so" "$work/api.c" -lm
  # An export too many.
  printf '__attribute__((visibility("default"))) int extra(void) { return 1; }\n' >"$work/extra.c"
  $cc "${base[@]}" "$work/extra.so" "$work/api.c" "$work/extra.c" -lm
  # An entry point missing.
  printf '__attribute__((visibility("default"))) int initItm(void* c, int p) { return c ? p : -1; }\n' >"$work/one.c"
  $cc "${base[@]}" "$work/missing.so" "$work/one.c"
  # A heap allocation.
  printf '#include <stdlib.h>\nint grab(void) { void* volatile p = malloc(8); free(p); return 0; }\n' >"$work/heap.c"
  $cc "${base[@]}" "$work/heap.so" "$work/api.c" "$work/heap.c" -lm
  # libstdc++ at run time.
  printf 'int* grow(void) { return new int(1); }\n' >"$work/cxx.cpp"
  ${CXX:-c++} "${base[@]}" "$work/cxx.so" -x c "$work/api.c" -x c++ "$work/cxx.cpp" -lm -Wl,--no-as-needed -lstdc++
  # A text relocation: an absolute address in the code.
  printf 'int target;\n__asm__(".text\\n.globl patched\\npatched: .quad target\\n");\n' >"$work/textrel.c"
  $cc "${base[@]}" "$work/textrel.so" "$work/api.c" "$work/textrel.c" -lm -Wl,-z,notext 2>/dev/null

  if ! check_object "$work/good.so" >"$work/good.txt"; then
    echo "self-test: a shared object that keeps every rule was refused:" >&2
    cat "$work/good.txt" >&2
    failed=1
  fi
  local bad expect
  for bad in extra:extra missing:inverseToneMapping heap:'allocator: malloc' cxx:libstdc++ textrel:TEXTREL; do
    expect=${bad#*:}
    bad=${bad%%:*}
    if check_object "$work/$bad.so" >"$work/$bad.txt"; then
      echo "self-test: $bad.so breaks a rule but was accepted" >&2
      failed=1
    elif ! grep -q -- "$expect" "$work/$bad.txt"; then
      echo "self-test: $bad.so was refused without naming '$expect':" >&2
      cat "$work/$bad.txt" >&2
      failed=1
    else
      echo "self-test: $bad.so refused: $(grep -m1 -- "$expect" "$work/$bad.txt" | sed 's/^ *//')"
    fi
  done
  if [[ $failed -ne 0 ]]; then
    echo "check-shared-object.sh: self-test FAILED" >&2
    return 1
  fi
  echo "check-shared-object.sh: self-test passed: each broken rule is caught"
}

case ${1:-} in
  --self-test) self_test ;;
  -h | --help) sed -n '2,14p' "${BASH_SOURCE[0]}" ;;
  *) report "${1:-$root/build/src/libvideoLumivex.so}" ;;
esac
