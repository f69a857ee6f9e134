#pragma once

#include <cstdint>

class ZelEffect;

// The host's single entry point for everything the module asks or announces. address is
// the address of a record, or a plain 32-bit value widened to pointer size (codes 2, 3, 11).
// Every call is synchronous; a record passed by address lives only for the call.
using HostCallback = int32_t (*)(ZelEffect* effect, int32_t code, int32_t param, intptr_t address);

// Callback codes the module sends.
constexpr int32_t HostForward2 = 2;           // ZelEffect::ForwardCode2 of a plain base
constexpr int32_t HostForward3 = 3;           // ZelEffect::ForwardCode3 of a plain base
constexpr int32_t HostOutputPinType = 6;      // param 0, PinTypeRecord
constexpr int32_t HostInputPinType = 7;       // param input pin, PinTypeRecord
constexpr int32_t HostQueryPinType = 8;       // zeroed PinTypeRecord for the host to fill
constexpr int32_t HostDescribePin = 9;        // pin description buffer for the host to fill
constexpr int32_t HostQueryTiming = 11;       // param 0: block length, 1: sample rate
constexpr int32_t HostQueryResolution = 17;   // answer 2: 32-bit full scale
constexpr int32_t HostRegisterProperty = 27;  // PropertyRecord
constexpr int32_t HostPropertyChanged = 29;   // param property id, address 0
constexpr int32_t HostUpdateProperty = 30;    // param update mask, PropertyRecord
constexpr int32_t HostForward129 = 129;
constexpr int32_t HostForward130 = 130;

// The full scale of the host's signal, chosen by its answer to code 17: the control-pin
// sample that stands for the end of a range (+fullScale the upper, -fullScale the lower).
constexpr int32_t HostResolution32 = 2;       // the answer that selects FullScale32
constexpr double FullScale16 = 32768.0;       // any other answer
constexpr double FullScale32 = 2147483392.0;  // 2^31 - 256, not 2^31 - 1
