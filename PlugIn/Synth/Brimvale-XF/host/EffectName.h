#pragma once

#include <cstddef>

// The effect's name as every name field shows it: a 12-byte field, always NUL-terminated.
inline constexpr char EffectName[] = "Brimvale-XF";
inline constexpr std::size_t EffectNameField = 12;
static_assert(sizeof(EffectName) <= EffectNameField);
