// libFuzzer entry point for the settings reader: arbitrary bytes as the
// content of "Virel.dat". Nothing may crash or read or write out of bounds,
// and what the writer makes of any content the reader produced must read back
// to the same content. Built on the Linux host against the pure format code:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I. \
//       tests/fuzz/settings_fuzz.cpp settings/settings_format.cpp
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "settings/settings_format.h"

static const char* const Inputs[] = {"Keys A", "Keys B", "MIDI Keyboard", ""};
static const char* const Outputs[] = {"Thru A", "Thru B"};
static const int32_t InputCount = 4;
static const int32_t OutputCount = 2;

static void Check(bool condition)
{
    if (!condition) {
        abort();
    }
}

static int32_t FindDevice(void*, int32_t list, const char* name)
{
    // The reader hands over one terminated piece of a line.
    Check(strlen(name) <= SettingsLinePieceBytes);
    const char* const* names = list == SettingsInputList ? Inputs : Outputs;
    int32_t count = list == SettingsInputList ? InputCount : OutputCount;
    for (int32_t i = 0; i < count; ++i) {
        if (strcmp(names[i], name) == 0) {
            return i;
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SettingsContent first;
    ReadSettingsText(data, size, FindDevice, nullptr, &first);
    Check(first.inDeviceIndex >= 0 && first.inDeviceIndex < InputCount);
    Check(first.outDeviceIndex >= -1 && first.outDeviceIndex < OutputCount);

    // The same file with CR LF line ends (one saved by a Windows editor)
    // reads exactly as it does with line feeds.
    if (memchr(data, '\r', size) == nullptr) {
        std::vector<unsigned char> crLf;
        for (size_t i = 0; i < size; ++i) {
            if (data[i] == '\n') {
                crLf.push_back('\r');
            }
            crLf.push_back(data[i]);
        }
        SettingsContent windows;
        ReadSettingsText(crLf.data(), crLf.size(), FindDevice, nullptr, &windows);
        Check(windows.inDeviceIndex == first.inDeviceIndex);
        Check(windows.outDeviceIndex == first.outDeviceIndex);
        for (int i = 0; i < MessageCount; ++i) {
            Check(windows.table[i].key == first.table[i].key);
            Check(windows.table[i].polarity == first.table[i].polarity);
        }
    }

    // The output the reader found, and outputs the user could have chosen whose
    // names no device of the list has, the first three going on line 2 as 1 to
    // 3 digits. Whatever output is written, the mapping and the input read
    // back exactly, and the output comes back as found, or as none for a name
    // the reader would take for an index line.
    const char* const chosen[] = {"7", "123", "12\nThru", "1234", nullptr};
    const int chosenCount = static_cast<int>(sizeof chosen / sizeof chosen[0]);
    for (int round = -1; round < chosenCount; ++round) {
        const char* outName = nullptr;
        int32_t expected = -1;
        if (round < 0) {
            expected = first.outDeviceIndex;
            outName = expected < 0 ? nullptr : Outputs[expected];
        } else {
            outName = chosen[round];
            expected = round == 3 ? 0 : -1;  // "1234" is a name, not found: the first device
        }

        // Exactly the advertised room, on the heap so that a write past it is seen.
        char* text = static_cast<char*>(malloc(SettingsTextCapacity));
        size_t length =
            WriteSettingsText(Inputs[first.inDeviceIndex], outName, first.table, text, SettingsTextCapacity);
        Check(length > 0);

        SettingsContent second;
        ReadSettingsText(reinterpret_cast<const unsigned char*>(text), length, FindDevice, nullptr, &second);
        free(text);

        Check(second.inDeviceIndex == first.inDeviceIndex);
        Check(second.outDeviceIndex == expected);
        for (int i = 0; i < MessageCount; ++i) {
            Check(second.table[i].key == first.table[i].key);
            Check(second.table[i].polarity == first.table[i].polarity);
        }
    }
    return 0;
}
