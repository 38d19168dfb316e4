#!/usr/bin/env bash
# Checks the surface of the shared object:
#   - it exports exactly initItm and inverseToneMapping, both as functions;
#   - it has no text relocations;
#   - it needs only libc, libm and liblog at run time (no libstdc++, no libgcc_s;
#     glibc's arm64 loader is allowed for the stack protector's canary);
#   - it refers to no allocator (malloc, calloc, realloc, free, the aligned
#     forms, operator new or delete) and to no C++ runtime symbol;
#   - every LOAD segment is aligned to 0x4000 or more, so it loads on devices
#     with 16 KiB pages;
#   - it has a GNU_RELRO segment and BIND_NOW (full RELRO: relocations are
#     resolved at load time and then made read-only);
#   - it refers to __stack_chk_fail, so the stack protector is compiled in;
#   - its run path (RUNPATH or RPATH), if any, holds absolute folders only: an
#     empty or relative element makes the loader search the current folder.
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

  local undefined name
  undefined=$(nm -D --undefined-only "$so" | awk '{ name = $NF; sub(/@.*/, "", name); print name }' | sort -u)

  local needed lib
  needed=$(sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' <<<"$dynamic")
  # On arm64, glibc keeps the stack protector's canary (__stack_chk_guard) in
  # its dynamic loader, which every dynamically linked process has loaded;
  # bionic keeps it in a thread-local slot.
  while read -r lib; do
    [[ -n $lib ]] || continue
    if [[ $lib == ld-linux-aarch64.so.1 ]] && grep -qx __stack_chk_guard <<<"$undefined"; then
      continue
    fi
    if ! [[ $lib =~ ^lib(c|m|log)\.so(\.[0-9]+)*$ ]]; then
      echo "needs $lib at run time (only libc, libm and liblog are allowed)"
      broken=1
    fi
  done <<<"$needed"

  local headers align loads=0 low=0 smallest=""
  headers=$(readelf -lW "$so")
  while read -r align; do
    loads=$((loads + 1))
    if ((align < 0x4000)); then
      low=$((low + 1))
      if [[ -z $smallest ]] || ((align < smallest)); then smallest=$align; fi
    fi
  done < <(awk '$1 == "LOAD" { print $NF }' <<<"$headers")
  if [[ $loads -eq 0 ]]; then
    echo "has no LOAD segment"
    broken=1
  elif [[ $low -gt 0 ]]; then
    echo "has $low of $loads LOAD segments aligned below 0x4000, down to $smallest" \
      "(16 KiB pages; link with -z max-page-size=16384)"
    broken=1
  fi
  if ! grep -Eq '^ *GNU_RELRO ' <<<"$headers"; then
    echo "has no GNU_RELRO segment (link with -z relro)"
    broken=1
  fi
  if ! grep -Eq '\(BIND_NOW\)|\(FLAGS\) .*BIND_NOW|\(FLAGS_1\) .*[ :]NOW( |$)' <<<"$dynamic"; then
    echo "binds symbols lazily: no BIND_NOW (link with -z now)"
    broken=1
  fi

  local runpath element
  while read -r runpath; do
    [[ -n $runpath ]] || continue
    # Every element, the empty ones at either end and between colons included.
    while IFS= read -r element; do
      if [[ $element != /* && $element != '$ORIGIN'* ]]; then
        echo "has a run path element that is not an absolute folder: '$element' in [$runpath]" \
          "(the loader would search the current folder)"
        broken=1
      fi
    done < <(awk -v p="$runpath" 'BEGIN { n = split(p, e, ":"); for (i = 1; i <= n; i++) print e[i] }')
  done < <(sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\2/p' <<<"$dynamic")

  if ! grep -qx __stack_chk_fail <<<"$undefined"; then
    echo "has no stack protector: no reference to __stack_chk_fail (compile with -fstack-protector-strong)"
    broken=1
  fi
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
  local so=$1 out runpath
  runpath=$(readelf -d "$so" 2>/dev/null | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/[\2]/p')
  if out=$(check_object "$so"); then
    echo "check-shared-object.sh: $so exports initItm and inverseToneMapping only, has no text relocations," \
      "needs $(readelf -d "$so" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' | tr '\n' ' ')and refers to no allocator;" \
      "LOAD alignment $(readelf -lW "$so" | awk '$1 == "LOAD" { print $NF }' | sort -u | paste -sd ' ')," \
      "GNU_RELRO and BIND_NOW, stack protector in, run path ${runpath:-none}"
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
  # The local array gives the stack protector a function to guard.
  cat >"$work/api.c" <<'EOF'
#include <math.h>
__attribute__((visibility("default"))) int initItm(void* c, int p) { return c ? p * 0 : -1; }
__attribute__((visibility("default"))) int inverseToneMapping(void* c, const void* m, unsigned f, float r) {
  volatile float scratch[4] = {r, 0.0f, 0.0f, 0.0f};
  return c && m && f < 2 && scratch[0] != 0.0f ? (int)powf(scratch[0], 0.0f) - 1 : -1;
}
EOF
  # Every library is linked as the engine is; the ones that break a hardening
  # rule add one option after these, which overrides it.
  local base=(-shared -fPIC -fvisibility=hidden -O1 -fstack-protector-strong
    -Wl,-z,max-page-size=16384 -Wl,-z,common-page-size=16384 -Wl,-z,relro,-z,now -o)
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
  # Segments aligned for 4 KiB pages only.
  $cc "${base[@]}" "$work/pages4k.so" "$work/api.c" -lm -Wl,-z,max-page-size=4096 -Wl,-z,common-page-size=4096
  # No RELRO segment.
  $cc "${base[@]}" "$work/norelro.so" "$work/api.c" -lm -Wl,-z,norelro
  # Lazy binding.
  $cc "${base[@]}" "$work/lazy.so" "$work/api.c" -lm -Wl,-z,lazy
  # No stack protector.
  $cc "${base[@]}" "$work/nocanary.so" "$work/api.c" -lm -fno-stack-protector
  # A run path that ends in an empty element.
  $cc "${base[@]}" "$work/emptyrunpath.so" "$work/api.c" -lm -Wl,--enable-new-dtags,-rpath,/usr/lib:

  if ! check_object "$work/good.so" >"$work/good.txt"; then
    echo "self-test: a shared object that keeps every rule was refused:" >&2
    cat "$work/good.txt" >&2
    failed=1
  fi
  # name:text the refusal must contain. The hardening cases break nothing else,
  # so their refusal is that one line.
  local bad expect
  for bad in extra:extra missing:inverseToneMapping heap:'allocator: malloc' cxx:libstdc++ textrel:TEXTREL \
    pages4k:'aligned below 0x4000, down to 0x1000' norelro:GNU_RELRO lazy:BIND_NOW nocanary:__stack_chk_fail \
    emptyrunpath:"run path element that is not an absolute folder: ''"; do
    expect=${bad#*:}
    bad=${bad%%:*}
    if check_object "$work/$bad.so" >"$work/$bad.txt"; then
      echo "self-test: $bad.so breaks a rule but was accepted" >&2
      failed=1
    elif ! grep -q -- "$expect" "$work/$bad.txt"; then
      echo "self-test: $bad.so was refused without naming '$expect':" >&2
      cat "$work/$bad.txt" >&2
      failed=1
    elif [[ $bad =~ ^(pages4k|norelro|lazy|nocanary|emptyrunpath)$ && $(wc -l <"$work/$bad.txt") -ne 1 ]]; then
      echo "self-test: $bad.so should break one rule only:" >&2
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
  -h | --help) sed -n '2,20p' "${BASH_SOURCE[0]}" ;;
  *) report "${1:-$root/build/src/libvideoLumivex.so}" ;;
esac
