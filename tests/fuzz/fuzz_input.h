// Small helpers shared by the fuzz targets: reading the fuzzer's bytes front to
// back (so that seed files stay readable), failing loudly on a broken property,
// and the UTF-16 facts the checks need. Host-only; never part of Virel.exe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

struct FuzzInput {
    const uint8_t* data;
    size_t size;
    size_t position;
};

inline FuzzInput MakeFuzzInput(const uint8_t* data, size_t size)
{
    return FuzzInput{data, size, 0};
}

inline size_t RemainingBytes(const FuzzInput* input)
{
    return input->size - input->position;
}

// 0 once the input is used up, so every input is a valid test case.
inline uint8_t TakeByte(FuzzInput* input)
{
    if (input->position >= input->size)
        return 0;
    return input->data[input->position++];
}

inline uint32_t TakeUint32(FuzzInput* input)
{
    uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8)
        value |= static_cast<uint32_t>(TakeByte(input)) << shift;
    return value;
}

// One UTF-16 code unit, little-endian. The program keeps UTF-16 in wchar_t,
// which is 32 bits wide on the host: only values 0..0xFFFF are ever produced.
inline wchar_t TakeCodeUnit(FuzzInput* input)
{
    uint32_t low = TakeByte(input);
    uint32_t high = TakeByte(input);
    return static_cast<wchar_t>(low | high << 8);
}

inline bool IsHighSurrogate(wchar_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

inline bool IsLowSurrogate(wchar_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

#define FUZZ_CHECK(condition)                                                                        \
    do {                                                                                             \
        if (!(condition)) {                                                                          \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                            \
        }                                                                                            \
    } while (0)
