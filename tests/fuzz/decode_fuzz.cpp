// Fuzz target for the mapping engine's pure decisions (mapping/decode.cpp):
// decoding a packed MIDI short message, the press/release rule and the choice
// of input call, chained as ApplyMapping chains them. Whatever the message,
// state, key and polarity: a message gives at most one input event, the same
// on each of the 16 channels; key 0, the ignored kinds and notes beyond the
// table (a data byte above 127) give none. A library message reaches the
// decoder only with both data bytes below 0x80, and then always names an
// entry of its own half of the table.
//
// Input: four bytes of packed message, four of state, four of key and four of
// polarity (all little-endian); missing bytes read as 0.
#include <initializer_list>

#include "mapping/decode.h"
#include "tests/fuzz/fuzz_input.h"

// The events ApplyMapping would send for one message reaching an entry.
static int EventCount(uint32_t packed, int32_t key, int32_t polarity, InputEvent* event)
{
    DecodedMessage decoded = {-7, -7};
    if (!DecodeShortMessage(packed, &decoded)) {
        // Nothing decoded, nothing touched.
        FUZZ_CHECK(decoded.index == -7 && decoded.state == -7);
        return 0;
    }
    if (static_cast<uint32_t>(decoded.index) >= 256)
        return 0;
    *event = ChooseInputEvent(key, IsPress(decoded.state, polarity));
    return event->kind == NoInput ? 0 : 1;
}

static void CheckDecoding(uint32_t packed)
{
    uint32_t kind = packed & 0xF0;
    uint32_t d1 = (packed >> 8) & 0xFF;
    uint32_t d2 = (packed >> 16) & 0xFF;
    DecodedMessage decoded = {-7, -7};
    bool known = DecodeShortMessage(packed, &decoded);
    FUZZ_CHECK(known == (kind == 0x80 || kind == 0x90 || kind == 0xB0));
    if (known) {
        // Data bytes are taken as received, so a byte above 127 gives an index
        // above 255, which ApplyMapping drops.
        FUZZ_CHECK(decoded.index >= 0 && decoded.index <= 128 + 255);
        FUZZ_CHECK(decoded.state == 0 || decoded.state == 1);
        if (kind == 0xB0) {
            FUZZ_CHECK(decoded.index == static_cast<int32_t>(d1));
            FUZZ_CHECK(decoded.state == (d2 >= 64 ? 1 : 0));
        } else {
            FUZZ_CHECK(decoded.index == static_cast<int32_t>(128 + d1));
            FUZZ_CHECK(decoded.state == (kind == 0x90 && d2 != 0 ? 1 : 0));
        }
    }
    // Neither the channel nor the unused top byte changes anything.
    for (uint32_t channel = 0; channel < 16; channel++) {
        for (uint32_t top : {0u, 0xFF000000u}) {
            uint32_t variant = (packed & 0x00FFFFF0) | channel | top;
            DecodedMessage other = {-7, -7};
            FUZZ_CHECK(DecodeShortMessage(variant, &other) == known);
            FUZZ_CHECK(other.index == decoded.index && other.state == decoded.state);
        }
    }
}

static void CheckEvent(InputEvent event, int32_t key, bool press)
{
    switch (key) {
    case 0:
        FUZZ_CHECK(event.kind == NoInput);
        return;
    case 1:
        FUZZ_CHECK(event.kind == MouseInput);
        FUZZ_CHECK(event.mouseFlags == (press ? 0x0002u : 0x0004u));
        return;
    case 2:
        FUZZ_CHECK(event.kind == MouseInput);
        FUZZ_CHECK(event.mouseFlags == (press ? 0x0008u : 0x0010u));
        return;
    case 4:
        FUZZ_CHECK(event.kind == MouseInput);
        FUZZ_CHECK(event.mouseFlags == (press ? 0x0020u : 0x0040u));
        return;
    default:
        FUZZ_CHECK(event.kind == KeyboardInput);
        FUZZ_CHECK(event.virtualKey == static_cast<uint8_t>(key & 0xFF));
        FUZZ_CHECK(event.keyboardFlags == (press ? 0x0001u : 0x0003u));
        return;
    }
}

// The low three bytes of `packed` as the library would hand them over.
static void CheckLibraryMessage(uint32_t packed)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 8),
                              static_cast<uint8_t>(packed >> 16), static_cast<uint8_t>(packed >> 24)};
    bool decodable = IsDecodableLibraryMessage(bytes, 3);
    FUZZ_CHECK(decodable == (((bytes[1] | bytes[2]) & 0x80) == 0));
    for (uint32_t count : {0u, 1u, 2u, 4u, 0xFFFFFFFFu})
        FUZZ_CHECK(!IsDecodableLibraryMessage(bytes, count));
    uint32_t repacked = PackShortMessage(bytes);
    FUZZ_CHECK(repacked == (packed & 0x00FFFFFF));
    DecodedMessage decoded = {-7, -7};
    if (decodable && DecodeShortMessage(repacked, &decoded)) {
        if ((bytes[0] & 0xF0) == 0xB0)
            FUZZ_CHECK(decoded.index >= 0 && decoded.index < 128);
        else
            FUZZ_CHECK(decoded.index >= 128 && decoded.index < 256);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input = MakeFuzzInput(data, size);
    uint32_t packed = TakeUint32(&input);
    int32_t state = static_cast<int32_t>(TakeUint32(&input));
    int32_t key = static_cast<int32_t>(TakeUint32(&input));
    int32_t polarity = static_cast<int32_t>(TakeUint32(&input));

    CheckDecoding(packed);
    CheckLibraryMessage(packed);

    // Only state 1 is on; a polarity that is neither 0 nor 1 always presses.
    bool press = IsPress(state, polarity);
    FUZZ_CHECK(press == ((state == 1 ? 1 : 0) != polarity));
    if (polarity != 0 && polarity != 1)
        FUZZ_CHECK(press);
    FUZZ_CHECK(IsPress(state, 0) != IsPress(state, 1));

    CheckEvent(ChooseInputEvent(key, press), key, press);

    InputEvent event = {NoInput, 0, 0, 0};
    int count = EventCount(packed, key, polarity, &event);
    uint32_t kind = packed & 0xF0;
    bool ignoredKind = kind != 0x80 && kind != 0x90 && kind != 0xB0;
    bool beyondTable = kind != 0xB0 && ((packed >> 8) & 0xFF) >= 128;
    FUZZ_CHECK(count <= 1);
    FUZZ_CHECK(count == (ignoredKind || beyondTable || key == 0 ? 0 : 1));
    for (uint32_t channel = 0; channel < 16; channel++) {
        InputEvent other = {NoInput, 0, 0, 0};
        FUZZ_CHECK(EventCount((packed & ~0x0Fu) | channel, key, polarity, &other) == count);
        FUZZ_CHECK(other.kind == event.kind && other.mouseFlags == event.mouseFlags &&
                   other.virtualKey == event.virtualKey && other.keyboardFlags == event.keyboardFlags);
    }
    return 0;
}
