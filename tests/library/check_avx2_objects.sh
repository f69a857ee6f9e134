#!/usr/bin/env bash
# Checks that AVX2 code runs only where the processor check lets it: the objects built with
# -mavx2 (or -mavx512f, whose entries are named Avx512) define no weak functions (an inline function or template they instantiated could be
# picked by the linker for a baseline caller) and no global function but their Avx2 entries;
# every other object of the module uses no 256-bit register and no VEX encoding.
# Argument: the module's object files, separated by semicolons (CMake's TARGET_OBJECTS).
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }

IFS=';' read -r -a objects <<<"$1"
[ "${#objects[@]}" -gt 0 ] || fail "no object files given"
avx2=0
for object in "${objects[@]}"; do
  case "$(basename "$object")" in
    *Avx2.cpp.o | *Avx512.cpp.o)
      entry=Avx2
      case "$object" in *Avx512.cpp.o) entry=Avx512 ;; esac
      [ "$entry" = Avx512 ] || avx2=$((avx2 + 1))
      # Weak functions only (W): a weak object (V, such as the reference to the exception
      # personality routine a sanitizer build adds) holds data, never instructions.
      weak=$(nm --defined-only "$object" | awk '$2 == "W" {print $3}')
      [ -z "$weak" ] || fail "$object defines weak functions:"$'\n'"$weak"
      global=$(nm --defined-only -C "$object" | awk '$2 == "T" {$1 = ""; $2 = ""; print}')
      # The 32-bit build's position-independent code reads its address through the
      # compiler's thunks, a move and a return, the same in every object.
      others=$(grep -v -e "$entry" -e '__x86\.get_pc_thunk\.' <<<"$global" || true)
      [ -z "$others" ] || fail "$object defines global functions other than its entries:"$'\n'"$others"
      ;;
    *)
      # VEX-encoded instructions are the ones whose mnemonic AVX added a leading v to.
      found=$(objdump -d --no-show-raw-insn "$object" |
                grep -E '%ymm|\s(v[a-z]+(pd|ps|sd|ss|dq|q|d|b|w|x|128|256)?)\s' | head -3 || true)
      [ -z "$found" ] || fail "$object holds AVX instructions:"$'\n'"$found"
      ;;
  esac
done
[ "$avx2" -gt 0 ] || fail "no object built for AVX2 among ${#objects[@]}"
echo "$avx2 AVX2 objects with internal code only; ${#objects[@]} objects checked"
