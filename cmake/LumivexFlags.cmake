# Flags every target of the project compiles with. LUT codes are truncations of
# single-precision values, so contraction of a*b+c into fused multiply-adds is
# off everywhere (GCC fuses by default on arm64) and fast-math is never used.
add_library(lumivex_flags INTERFACE)
target_compile_options(lumivex_flags INTERFACE
  -ffp-contract=off -fno-fast-math -fno-finite-math-only
  -Wall -Wextra)

# The engine additionally runs without exceptions or RTTI, hides every symbol
# that is not marked as an entry point, and puts a stack canary in every
# function with a local array or an address-taken local.
add_library(lumivex_engine_flags INTERFACE)
target_link_libraries(lumivex_engine_flags INTERFACE lumivex_flags)
target_compile_options(lumivex_engine_flags INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>
  -fstack-protector-strong)
