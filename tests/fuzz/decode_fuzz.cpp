// Fuzz target for the mapping engine's pure decisions (mapping/decode.cpp):
// decoding a packed MIDI short message, the press/release rule and the choice
// of input call, chained as ApplyMapping chains them. Whatever the message,
// state, key and polarity: a message gives at most one input event, the same
// on each of the 16 channels; key 0, the ignored kinds and notes beyond the
// table (a data byte above 127) give none. A library message reaches the
// decoder only with both data bytes below 0x80, and then always names an
// entry of its own half of the table. What each message, state and key
// stands for is held to tables of examples, played with the input's channel
// and with the bytes that the message's kind does not look at.
//
// Beyond the examples, every input is held to an oracle of its own, written
// from the program's documented rules as tables rather than from the
// decoder's code: the decoding table (kind, first entry, when it is on), the
// press table (on or off against polarity) and the key table (nothing, a
// mouse button or a key). The input's message, every first data byte of its
// kind and of the three decoded kinds, the input's state, polarity and key
// all go through both.
//
// Input: four bytes of packed message, four of state, four of key and four of
// polarity (all little-endian); missing bytes read as 0.
#include <initializer_list>

#include "mapping/decode.h"
#include "tests/fuzz/fuzz_input.h"

// ---- the oracle ----

// How a decoded kind's second data byte gives the state.
enum OracleStateRule {
    OracleAlwaysOff,     // Note Off: its velocity is not looked at
    OracleOnUnlessZero,  // Note On: velocity 0 is a release
    OracleOnFrom64,      // Control Change: 0..63 off, 64 and up on
};

struct OracleKindRow {
    uint8_t kind;         // the status byte's top four bits
    uint32_t firstEntry;  // the entry of first data byte 0
    OracleStateRule rule;
};

// The decoding table; a kind that is not here is ignored.
const OracleKindRow OracleKinds[] = {
    {0x80, 128, OracleAlwaysOff},
    {0x90, 128, OracleOnUnlessZero},
    {0xB0, 0, OracleOnFrom64},
};

struct OracleDecoding {
    bool decoded;
    int32_t index, state;
};

static OracleDecoding OracleDecode(uint32_t packed)
{
    uint8_t status = static_cast<uint8_t>(packed % 0x100);
    uint8_t first = static_cast<uint8_t>(packed / 0x100 % 0x100);
    uint8_t second = static_cast<uint8_t>(packed / 0x10000 % 0x100);
    for (const OracleKindRow& row : OracleKinds) {
        if (status / 16 != row.kind / 16)
            continue;
        // The first data byte counts entries up from the kind's first one, as received.
        int32_t index = static_cast<int32_t>(row.firstEntry) + first;
        int32_t state = 0;
        if (row.rule == OracleOnUnlessZero)
            state = second > 0 ? 1 : 0;
        else if (row.rule == OracleOnFrom64)
            state = second / 64 > 0 ? 1 : 0;
        return {true, index, state};
    }
    return {false, 0, 0};
}

// The press table: rows on and off, columns polarity 0 ("+") and 1 ("-").
// A polarity in neither column matches neither state and always presses.
const bool OraclePressTable[2][2] = {
    {true, false},  // on
    {false, true},  // off
};

static bool OraclePress(int32_t state, int32_t polarity)
{
    if (polarity != 0 && polarity != 1)
        return true;
    return OraclePressTable[state == 1 ? 0 : 1][polarity];
}

struct OracleKeyRow {
    int32_t key;
    InputEventKind kind;
    uint32_t downFlags, upFlags;
};

// The key table; a key that is not here is a keyboard key.
const OracleKeyRow OracleKeys[] = {
    {0, NoInput, 0, 0},
    {1, MouseInput, 0x0002, 0x0004},  // MOUSEEVENTF_LEFTDOWN, LEFTUP
    {2, MouseInput, 0x0008, 0x0010},  // RIGHTDOWN, RIGHTUP
    {4, MouseInput, 0x0020, 0x0040},  // MIDDLEDOWN, MIDDLEUP
};

// The extended keys, whose scan codes keyboards send after the prefix byte
// E0: the navigation block, Print Screen, Break, Num Lock, the keypad's /,
// the Windows and Applications keys, Sleep, right Ctrl and right Alt, and the
// browser, volume, media and launch keys (0xA6 to 0xB7).
static bool OracleExtended(uint32_t virtualKey)
{
    static const uint32_t singles[] = {0x03, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x2C, 0x2D,
                                       0x2E, 0x5B, 0x5C, 0x5D, 0x5F, 0x6F, 0x90, 0xA3, 0xA5};
    for (uint32_t single : singles) {
        if (virtualKey == single)
            return true;
    }
    return virtualKey >= 0xA6 && virtualKey <= 0xB7;
}

static void CheckAgainstOracleKey(int32_t key, bool press)
{
    InputEvent event = ChooseInputEvent(key, press);
    for (const OracleKeyRow& row : OracleKeys) {
        if (row.key != key)
            continue;
        FUZZ_CHECK(event.kind == row.kind);
        if (row.kind == MouseInput)
            FUZZ_CHECK(event.mouseFlags == (press ? row.downFlags : row.upFlags));
        return;
    }
    // KEYEVENTF_EXTENDEDKEY for an extended key, KEYEVENTF_KEYUP for a
    // release; the key's low eight bits, negative keys in two's complement.
    uint32_t virtualKey = static_cast<uint32_t>(key) % 256;
    FUZZ_CHECK(event.kind == KeyboardInput);
    FUZZ_CHECK(event.virtualKey == virtualKey);
    FUZZ_CHECK(event.keyboardFlags == ((OracleExtended(virtualKey) ? 0x0001u : 0u) | (press ? 0u : 0x0002u)));
}

// The decoder gives `index` and `state` for `packed`, or when `known` is
// false declines it and leaves its result untouched.
static void CheckDecodedAs(uint32_t packed, bool known, int32_t index, int32_t state)
{
    DecodedMessage decoded = {-7, -7};
    FUZZ_CHECK(DecodeShortMessage(packed, &decoded) == known);
    if (known) {
        FUZZ_CHECK(decoded.index == index && decoded.state == state);
    } else {
        FUZZ_CHECK(decoded.index == -7 && decoded.state == -7);
    }
}

static void CheckAgainstOracleDecoding(uint32_t packed)
{
    OracleDecoding expected = OracleDecode(packed);
    CheckDecodedAs(packed, expected.decoded, expected.index, expected.state);
}

// The input's message and, with its channel, second data byte and top byte,
// every first data byte of its own kind and of the decoded kinds.
static void CheckDecodingAgainstOracle(uint32_t packed)
{
    CheckAgainstOracleDecoding(packed);
    uint32_t kinds[] = {packed & 0xF0, 0x80, 0x90, 0xB0};
    for (uint32_t kind : kinds) {
        for (uint32_t first = 0; first < 256; first++)
            CheckAgainstOracleDecoding((packed & 0xFFFF000F) | kind | first << 8);
    }
    // And every second data byte of the message's own first byte.
    for (uint32_t second = 0; second < 256; second++)
        CheckAgainstOracleDecoding((packed & 0xFF00FFFF) | second << 16);
}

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

// Messages as a controller sends them, with what they stand for. The channel
// (the status byte's low four bits) and the unused top byte are the fuzzer's;
// `anyValue` rows take the fuzzer's second data byte as well, which that kind
// does not look at.
struct MessageExample {
    uint8_t status, d1, d2;
    bool anyValue;
    bool decoded;
    int32_t index, state;
};

const MessageExample MessageExamples[] = {
    {0x90, 60, 100, false, true, 188, 1},   // a key pressed: Note On
    {0x90, 60, 0, false, true, 188, 0},     // Note On with velocity 0 is a release
    {0x90, 48, 1, false, true, 176, 1},     // the softest Note On still presses
    {0x90, 127, 127, false, true, 255, 1},  // the highest note, the last entry
    {0x90, 0, 64, false, true, 128, 1},     // the lowest note, the first note entry
    {0x80, 60, 0, true, true, 188, 0},      // Note Off, whatever its velocity
    {0x80, 83, 127, true, true, 211, 0},     {0xB0, 64, 127, false, true, 64, 1},  // the sustain pedal held down
    {0xB0, 64, 0, false, true, 64, 0},                                             // and let go
    {0xB0, 64, 63, false, true, 64, 0},                                            // a controller at 63 is off
    {0xB0, 64, 64, false, true, 64, 1},                                            // and at 64 on
    {0xB0, 0, 127, false, true, 0, 1},                                             // the first controller
    {0xB0, 127, 1, false, true, 127, 0},                                           // the last controller, nearly off
    {0xB0, 7, 100, false, true, 7, 1},                                             // a knob turned up
    {0x90, 0x80, 1, false, true, 256, 1},     // a data byte no device sends: beyond the table
    {0xB0, 0xFF, 0xFF, false, true, 255, 1},  // a controller byte above 127 is taken as it comes
    {0xC0, 5, 0, true, false, 0, 0},          // Program Change
    {0xE0, 0, 64, true, false, 0, 0},         // Pitch Bend
    {0xA0, 60, 100, true, false, 0, 0},       // polyphonic aftertouch
    {0xD0, 60, 0, true, false, 0, 0},         // channel aftertouch
    {0xF8, 0, 0, true, false, 0, 0},          // timing clock
    {0xF0, 0x43, 0x10, true, false, 0, 0},    // the start of a system exclusive message
    {0x00, 60, 100, true, false, 0, 0},       // a data byte where the status belongs
    {0x70, 60, 100, true, false, 0, 0},
};

// The press/release rule: polarity 0 ("+") presses on "on", polarity 1 ("-")
// on "off"; only state 1 is on; any other polarity always presses.
struct PressExample {
    int32_t state, polarity;
    bool press;
};

const PressExample PressExamples[] = {
    {1, 0, true},  {0, 0, false}, {1, 1, false}, {0, 1, true},  {2, 0, false}, {-1, 0, false},        {2, 1, true},
    {-1, 1, true}, {1, 2, true},  {0, 2, true},  {1, -1, true}, {0, -1, true}, {1, 0x7FFFFFFF, true},
};

// The event of a key, pressed and released.
struct EventExample {
    int32_t key;
    InputEventKind kind;
    uint32_t downFlags, upFlags;  // mouse flags, or keyboard flags
    uint8_t virtualKey;
};

const EventExample EventExamples[] = {
    {0, NoInput, 0, 0, 0},                        // no key: nothing
    {1, MouseInput, 0x0002, 0x0004, 0},           // the left button
    {2, MouseInput, 0x0008, 0x0010, 0},           // the right button
    {4, MouseInput, 0x0020, 0x0040, 0},           // the middle button
    {3, KeyboardInput, 0x0001, 0x0003, 3},        // Ctrl+Break is a key, an extended one
    {16, KeyboardInput, 0x0000, 0x0002, 16},      // Shift, the left-hand key: not extended
    {65, KeyboardInput, 0x0000, 0x0002, 65},      // A
    {0x22, KeyboardInput, 0x0001, 0x0003, 0x22},  // Page Down, extended
    {0xA3, KeyboardInput, 0x0001, 0x0003, 0xA3},  // right Ctrl, extended
    {0xAE, KeyboardInput, 0x0001, 0x0003, 0xAE},  // Volume Down, extended
    {255, KeyboardInput, 0x0000, 0x0002, 255},
    {0x100 + 'A', KeyboardInput, 0x0000, 0x0002, 'A'},  // beyond 255: the low 8 bits
    {-0x100 + 'B', KeyboardInput, 0x0000, 0x0002, 'B'},
    {0x100 + 0x25, KeyboardInput, 0x0001, 0x0003, 0x25},  // Left, extended by its low 8 bits
    {256, KeyboardInput, 0x0000, 0x0002, 0},
    {-1, KeyboardInput, 0x0000, 0x0002, 255},
};

template <typename T, size_t N> static const T& Pick(const T (&examples)[N], uint32_t choice)
{
    return examples[choice % N];
}

static void CheckMessageExample(const MessageExample& example, uint32_t fuzz)
{
    uint32_t channel = fuzz & 0x0F;
    uint32_t status = (example.status & 0xF0) < 0xF0 ? (example.status & 0xF0) | channel : example.status;
    uint32_t d2 = example.anyValue ? (fuzz >> 8) & 0xFF : example.d2;
    uint32_t packed = status | static_cast<uint32_t>(example.d1) << 8 | d2 << 16 | (fuzz & 0xFF000000);
    CheckDecodedAs(packed, example.decoded, example.index, example.state);
}

static void CheckEventExample(const EventExample& example)
{
    for (bool press : {true, false}) {
        InputEvent event = ChooseInputEvent(example.key, press);
        FUZZ_CHECK(event.kind == example.kind);
        uint32_t flags = press ? example.downFlags : example.upFlags;
        if (example.kind == MouseInput) {
            FUZZ_CHECK(event.mouseFlags == flags);
        } else if (example.kind == KeyboardInput) {
            FUZZ_CHECK(event.keyboardFlags == flags && event.virtualKey == example.virtualKey);
        }
    }
}

static void CheckDecoding(uint32_t packed)
{
    DecodedMessage decoded = {-7, -7};
    bool known = DecodeShortMessage(packed, &decoded);
    if (known) {
        // Data bytes are taken as received, so a byte above 127 gives an index
        // above 255, which ApplyMapping drops.
        FUZZ_CHECK(decoded.index >= 0 && decoded.index <= 128 + 255);
        FUZZ_CHECK(decoded.state == 0 || decoded.state == 1);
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
    // The oracle, for the input itself.
    CheckDecodingAgainstOracle(packed);
    FUZZ_CHECK(IsPress(state, polarity) == OraclePress(state, polarity));
    for (int32_t edge : {0, 1})
        FUZZ_CHECK(IsPress(state, edge) == OraclePress(state, edge));
    CheckAgainstOracleKey(key, true);
    CheckAgainstOracleKey(key, false);
    // The examples, each with the fuzzer's channel and the bytes that do not matter.
    CheckMessageExample(Pick(MessageExamples, state), packed);
    const PressExample& rule = Pick(PressExamples, key);
    FUZZ_CHECK(IsPress(rule.state, rule.polarity) == rule.press);
    CheckEventExample(Pick(EventExamples, polarity));

    // Whatever the state, the two polarities disagree, and any other polarity presses.
    bool press = IsPress(state, polarity);
    if (polarity != 0 && polarity != 1)
        FUZZ_CHECK(press);
    FUZZ_CHECK(IsPress(state, 0) != IsPress(state, 1));
    // A press and a release of the same key are the same kind of event.
    FUZZ_CHECK(ChooseInputEvent(key, press).kind == ChooseInputEvent(key, !press).kind);
    // and a key's release differs from its press by the up flag alone, so the
    // extended-key flag of the two always agrees.
    if (ChooseInputEvent(key, true).kind == KeyboardInput)
        FUZZ_CHECK((ChooseInputEvent(key, true).keyboardFlags | KeyUpFlag) ==
                   ChooseInputEvent(key, false).keyboardFlags);

    InputEvent event = {NoInput, 0, 0, 0};
    int count = EventCount(packed, key, polarity, &event);
    uint32_t kind = packed & 0xF0;
    bool ignoredKind = kind != 0x80 && kind != 0x90 && kind != 0xB0;
    bool beyondTable = kind != 0xB0 && ((packed >> 8) & 0xFF) >= 128;
    FUZZ_CHECK(count <= 1);
    // The whole chain against the oracle's.
    OracleDecoding expected = OracleDecode(packed);
    if (count == 1) {
        bool oraclePress = OraclePress(expected.state, polarity);
        InputEvent alone = ChooseInputEvent(key, oraclePress);
        FUZZ_CHECK(expected.decoded && expected.index < 256);
        FUZZ_CHECK(event.kind == alone.kind && event.mouseFlags == alone.mouseFlags &&
                   event.virtualKey == alone.virtualKey && event.keyboardFlags == alone.keyboardFlags);
    }
    FUZZ_CHECK(count == (ignoredKind || beyondTable || key == 0 ? 0 : 1));
    for (uint32_t channel = 0; channel < 16; channel++) {
        InputEvent other = {NoInput, 0, 0, 0};
        FUZZ_CHECK(EventCount((packed & ~0x0Fu) | channel, key, polarity, &other) == count);
        FUZZ_CHECK(other.kind == event.kind && other.mouseFlags == event.mouseFlags &&
                   other.virtualKey == event.virtualKey && other.keyboardFlags == event.keyboardFlags);
    }
    return 0;
}
