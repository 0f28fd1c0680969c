// The text format of "Virel.dat" without any file or device: a table of file
// contents with what they read as, the writer's exact bytes, and writing
// followed by reading.
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <string>
#include <vector>

#include "settings/settings_format.h"

using namespace std::string_literals;

namespace {

// Device lists for the lookup, searched from position 0 up as the program does.
struct DeviceLists {
    // A position in these lists is the device index that a test expects back.
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    std::vector<std::string> askedIn;  // every name looked up, in order
    std::vector<std::string> askedOut;
};

// Stands in for the program's device search and is handed to ReadSettingsText as its callback. The
// first match wins, and a name that is not found gives 0, the same answer as the first device.
// Tests that must tell the two apart put another name at position 0 or look at the askedIn and
// askedOut logs.
int32_t FindInLists(void* context, int32_t list, const char* name)
{
    DeviceLists* lists = static_cast<DeviceLists*>(context);
    (list == SettingsInputList ? lists->askedIn : lists->askedOut).push_back(name);
    const std::vector<std::string>& names = list == SettingsInputList ? lists->inputs : lists->outputs;
    for (size_t i = 0; i < names.size(); ++i) {
        // The whole name must match, so "Keys B\r" does not find "Keys B".
        if (names[i] == name) {
            return static_cast<int32_t>(i);
        }
    }
    return 0;
}

// The content between guards that the reader must leave as they are: a
// write past either end of the table (index 256, or -1) lands in one.
struct GuardedContent {
    uint32_t before[4];
    SettingsContent content;
    uint32_t after[4];
};
static_assert(offsetof(GuardedContent, after) == offsetof(GuardedContent, content) + sizeof(SettingsContent),
              "the guard lies right after the table");
const uint32_t GuardPattern = 0xA5C3E1F7;

SettingsContent Read(const std::string& bytes, DeviceLists* lists)
{
    GuardedContent guarded;
    for (int i = 0; i < 4; ++i) {
        guarded.before[i] = GuardPattern;
        guarded.after[i] = GuardPattern;
    }
    ReadSettingsText(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), FindInLists, lists,
                     &guarded.content);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(GuardPattern, guarded.before[i]) << "written before the content, word " << i;
        EXPECT_EQ(GuardPattern, guarded.after[i]) << "written past the content, word " << i;
    }
    return guarded.content;
}

std::string Write(const char* inName, const char* outName, const MappingEntry* table)
{
    // The buffer has the full capacity and is then cut to the returned length. A failed write
    // returns 0 and so gives an empty string, which matches none of the expected texts, as even
    // the shortest of them holds a line feed.
    std::string text(SettingsTextCapacity, '\0');
    size_t length = WriteSettingsText(inName, outName, table, text.data(), text.size());
    text.resize(length);
    return text;
}

struct Entry {
    int32_t index;
    int32_t key;
    int32_t polarity;
};

DeviceLists StandardLists()
{
    DeviceLists lists;
    // The name of 253 characters is the longest that still fits, with its line feed, into one read
    // of 254 bytes.
    lists.inputs = {"Keys A", "Keys B", "MIDI Keyboard", std::string(253, 'n')};
    lists.outputs = {"Thru A", "Thru B", "1234"};
    return lists;
}

struct ReadCase {
    const char* name;
    std::string bytes;
    // 0 stands for the first device and equally for a name that was not found.
    int32_t in;
    int32_t out;
    std::vector<Entry> entries;  // every other entry reads as {0, 0}
};

std::string Repeat(char c, size_t count)
{
    return std::string(count, c);
}

std::vector<ReadCase> ReadCases()
{
    return {
        {"EmptyFile", "", 0, 0, {}},
        {"OneLineKnownInput", "Keys B", 1, 0, {}},
        {"OneLineWithLineFeed", "Keys B\n", 1, 0, {}},
        {"ExampleFile", "MIDI Keyboard\n\n64\n0\n16\n188\n1\n65", 2, -1, {{64, 16, 0}, {188, 65, 1}}},
        {"OutputByName", "Keys A\nThru B\n64\n1\n16", 0, 1, {{64, 16, 1}}},
        {"LineTwoIsIndexLine", "Keys B\n12\n1\n65\n13\n0\n66", 1, 0, {{12, 65, 1}, {13, 66, 0}}},
        {"LineTwoOneDigit", "Keys B\n7\n1\n65", 1, 0, {{7, 65, 1}}},
        {"LineTwoThreeDigitsLeadingZeros", "Keys B\n007\n1\n65", 1, 0, {{7, 65, 1}}},
        {"LineTwoFourDigitsNotFound", "Keys B\n9999\n12\n1\n65", 1, 0, {{12, 65, 1}}},
        {"LineTwoFourDigitsFound", "Keys B\n1234\n12\n1\n65", 1, 2, {{12, 65, 1}}},
        {"LineTwoDigitsAndLetter", "Keys B\n12a\n12\n1\n65", 1, 0, {{12, 65, 1}}},
        // A carriage return before a line feed is part of the line end: a file
        // saved by a Windows editor reads as the same file with line feeds.
        {"CrLfNamesFound", "Keys B\r\nThru B\r\n64\r\n1\r\n16\r\n", 1, 1, {{64, 16, 1}}},
        {"CrLfTwoDigitLineTwoIsIndexLine", "Keys B\r\n12\r\n1\r\n65\r\n", 1, 0, {{12, 65, 1}}},
        {"CrLfEmptyLineTwoIsNone", "Keys B\r\n\r\n64\r\n1\r\n16", 1, -1, {{64, 16, 1}}},
        // Only the one right before the line feed: others are the name's.
        {"OtherCarriageReturnsStay", "Keys B\r\r\n\rThru B\n64\n1\n16", 0, 0, {{64, 16, 1}}},
        {"CarriageReturnAtTheEndStays", "Keys B\r", 0, 0, {}},
        // A carriage return that ends a full piece of 254 bytes goes with the line feed after it.
        {"CrLfAfterA253ByteName", Repeat('n', 253) + "\r\nThru A\r\n64\r\n1\r\n16", 3, 0, {{64, 16, 1}}},
        {"IndexAbove255Skipped", "Keys A\n\n300\n1\n65\n64\n0\n16", 0, -1, {{64, 16, 0}}},
        {"IndexMinusOneSkipped", "Keys A\n\n-1\n1\n65\n64\n0\n16", 0, -1, {{64, 16, 0}}},
        {"Index256Skipped", "Keys A\n\n256\n1\n65\n255\n1\n2", 0, -1, {{255, 2, 1}}},
        {"EndsAfterIndexLine", "Keys A\n\n64\n0\n16\n65", 0, -1, {{64, 16, 0}}},
        {"EndsAfterPolarityLine", "Keys A\n\n64\n1", 0, -1, {{64, 0, 1}}},
        {"EndsAfterPolarityKeepsKey", "Keys A\n\n64\n0\n16\n64\n1", 0, -1, {{64, 16, 1}}},
        {"EndsAfterPolarityLineFeed", "Keys A\n\n64\n1\n", 0, -1, {{64, 0, 1}}},
        {"KeyLineWithoutDigits", "Keys A\n\n64\n1\nShift", 0, -1, {{64, 0, 1}}},
        {"KeyLineEmpty", "Keys A\n\n64\n1\n\n65\n1\n66", 0, -1, {{64, 0, 1}, {65, 66, 1}}},
        {"SignAlone", "Keys A\n\n64\n-\n+", 0, -1, {}},
        {"LeadingWhiteSpaceAndSigns", "Keys A\n\n \t\v\f\r+64\n  -1\n\t16 Shift", 0, -1, {{64, 16, -1}}},
        {"OneSignOnly", "Keys A\n\n64\n+-1\n-+16", 0, -1, {}},
        {"SpaceAfterSign", "Keys A\n\n64\n- 1\n+ 16", 0, -1, {}},
        {"DigitsThenText", "Keys A\n\n64abc\n1x\n16.5", 0, -1, {{64, 16, 1}}},
        {"ValuesWithoutRangeTest",
         "Keys A\n\n0\n999\n-99\n1\n5\n1000\n2\n-2147483648\n2147483647",
         0,
         -1,
         {{0, -99, 999}, {1, 1000, 5}, {2, INT_MAX, INT_MIN}}},
        {"HugeNumbersClamp",
         "Keys A\n\n64\n99999999999999999999\n-2147483649\n65\n2147483648\n-" + Repeat('9', 200),
         0,
         -1,
         {{64, INT_MIN, INT_MAX}, {65, INT_MIN, INT_MAX}}},
        {"DuplicateLaterWins", "Keys A\n\n64\n0\n16\n65\n1\n66\n64\n1\n17", 0, -1, {{64, 17, 1}, {65, 66, 1}}},
        {"DuplicateWithZeroClears", "Keys A\n\n64\n0\n16\n64\n0\n0", 0, -1, {}},
        // 254 bytes are read at a time: the rest of line 1 becomes line 2.
        {"LongLineOneSplits", Repeat('x', 300) + "\n64\n1\n16", 0, 0, {{64, 16, 1}}},
        {"LongLineOneRestIsIndexLine", Repeat('x', 254) + "12\n1\n16", 0, 0, {{12, 16, 1}}},
        // Exactly 254 bytes before the line feed: the line feed alone is line 2, an empty output.
        {"LineOneOf254Bytes", Repeat('x', 254) + "\n64\n1\n16", 0, -1, {{64, 16, 1}}},
        {"LineOneOf253BytesFound", Repeat('n', 253) + "\nThru A\n64\n1\n16", 3, 0, {{64, 16, 1}}},
        // A number line split after 254 bytes: its rest is the next line.
        {"LongNumberLineSplits", "Keys A\n\n" + Repeat(' ', 252) + "64" + "1\n1\n16", 0, -1, {{64, 1, 1}}},
        // A NUL ends the text of its line; the line itself still runs to its line feed.
        {"NulEndsName", "Keys B\0junk\nThru B\0\n64\n1\n16"s, 1, 1, {{64, 16, 1}}},
        {"NulInLineTwoDigits", "Keys B\n12\0zz\n1\n65"s, 1, 0, {{12, 65, 1}}},
        {"NulLineTwoIsEmptyName", "Keys B\n\0Thru A\n64\n1\n16"s, 1, -1, {{64, 16, 1}}},
        {"NulInNumbers",
         "Keys A\n\n6\0"
         "4\n1\0"
         "5\n16"s,
         0,
         -1,
         {{6, 16, 1}}},
        {"OnlyNuls", std::string(600, '\0'), 0, -1, {}},
        {"OnlyLineFeeds", "\n\n\n\n\n", 0, -1, {}},
    };
}

class ReadFixture : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadFixture, ReadsDevicesAndTable)
{
    const ReadCase& c = GetParam();
    DeviceLists lists = StandardLists();
    SettingsContent content = Read(c.bytes, &lists);
    EXPECT_EQ(c.in, content.inDeviceIndex);
    EXPECT_EQ(c.out, content.outDeviceIndex);
    // The table starts as all zeros and only the listed entries are set, so an entry that the
    // reader filled by mistake fails the test too.
    MappingEntry expected[MessageCount] = {};
    for (const Entry& e : c.entries) {
        // The index is used without a check, so a case may only list entries from 0 to
        // MessageCount - 1.
        expected[e.index] = MappingEntry{e.key, e.polarity};
    }
    for (int i = 0; i < MessageCount; ++i) {
        EXPECT_EQ(expected[i].key, content.table[i].key) << "key of entry " << i;
        EXPECT_EQ(expected[i].polarity, content.table[i].polarity) << "polarity of entry " << i;
    }
}

// The function names each test after its case instead of its number, so a failure shows which file
// content was read.
INSTANTIATE_TEST_SUITE_P(Files, ReadFixture, testing::ValuesIn(ReadCases()),
                         [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

// Every file of the table above, its line feeds turned into CR LF, reads
// exactly as it does with line feeds.
TEST(SettingsRead, CrLfFilesReadAsTheirLineFeedCopies)
{
    for (const ReadCase& c : ReadCases()) {
        if (c.bytes.find('\r') != std::string::npos) {
            continue;
        }
        SCOPED_TRACE(c.name);
        std::string crLf;
        for (char byte : c.bytes) {
            crLf += byte == '\n' ? std::string("\r\n") : std::string(1, byte);
        }
        DeviceLists lists = StandardLists();
        SettingsContent withLf = Read(c.bytes, &lists);
        SettingsContent withCrLf = Read(crLf, &lists);
        EXPECT_EQ(withLf.inDeviceIndex, withCrLf.inDeviceIndex);
        EXPECT_EQ(withLf.outDeviceIndex, withCrLf.outDeviceIndex);
        for (int i = 0; i < MessageCount; ++i) {
            EXPECT_EQ(withLf.table[i].key, withCrLf.table[i].key) << "key of entry " << i;
            EXPECT_EQ(withLf.table[i].polarity, withCrLf.table[i].polarity) << "polarity of entry " << i;
        }
    }
}

TEST(SettingsRead, NamesReachTheLookupWithoutTheirLineEnds)
{
    DeviceLists lists = StandardLists();
    Read("Keys B\r\nThru\r\r\n64\n1\n16", &lists);
    EXPECT_EQ(std::vector<std::string>{"Keys B"}, lists.askedIn);
    EXPECT_EQ(std::vector<std::string>{"Thru\r"}, lists.askedOut);

    // An absent line is not looked up; an empty line 1 is; an index line or an
    // empty line 2 is not.
    DeviceLists empty = StandardLists();
    Read("", &empty);
    EXPECT_TRUE(empty.askedIn.empty());
    EXPECT_TRUE(empty.askedOut.empty());
    DeviceLists blank = StandardLists();
    Read("\n12\n1\n2", &blank);
    EXPECT_EQ(std::vector<std::string>{""}, blank.askedIn);
    EXPECT_TRUE(blank.askedOut.empty());
    DeviceLists none = StandardLists();
    Read("Keys A\n\n64\n1\n2", &none);
    EXPECT_TRUE(none.askedOut.empty());
}

TEST(SettingsRead, LongNameSplitsIntoPieces)
{
    DeviceLists lists = StandardLists();
    Read(Repeat('a', 254) + Repeat('b', 10) + "\n", &lists);
    EXPECT_EQ(std::vector<std::string>{Repeat('a', 254)}, lists.askedIn);
    EXPECT_EQ(std::vector<std::string>{Repeat('b', 10)}, lists.askedOut);
}

TEST(SettingsNumber, Conversion)
{
    // The rows cover leading white space, a single sign, the stop at the first character that is
    // not a digit, and values held at the limits of 32 bits. The literal with \xA0 is in two parts
    // because the escape would otherwise take the digits 1 and 2 as part of its hex number. That
    // byte does not count as white space, so the result is 0.
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"0", 0},
        {"255", 255},
        {"-99", -99},
        {"+7", 7},
        {"", 0},
        {"\n", 0},
        {"x1", 0},
        {"-", 0},
        {" \t\r\v\f12", 12},
        {"12\n", 12},
        {"\xA0"
         "12",
         0},
        {"0000000000000000000042", 42},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"99999999999999999999999999999", INT_MAX},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value, ConvertSettingsNumber(c.text)) << '"' << c.text << '"';
    }
}

TEST(SettingsWrite, ExampleFileBytes)
{
    MappingEntry table[MessageCount] = {};
    table[64] = {16, 0};
    table[188] = {65, 1};
    EXPECT_EQ("MIDI Keyboard\n\n64\n0\n16\n188\n1\n65", Write("MIDI Keyboard", nullptr, table));
    EXPECT_EQ("MIDI Keyboard\nThru A\n64\n0\n16\n188\n1\n65", Write("MIDI Keyboard", "Thru A", table));
}

TEST(SettingsWrite, EntriesInUseOnlyAscending)
{
    MappingEntry table[MessageCount] = {};
    table[255] = {0, 1};  // polarity alone counts
    table[0] = {7, 0};    // key alone counts
    table[100] = {0, 0};
    table[3] = {-5, -1};
    // Entry 100 is all zero and is left out. Entry 3 has key -5 and polarity -1 and so appears as
    // 3, -1, -5.
    EXPECT_EQ("In\nOut\n0\n0\n7\n3\n-1\n-5\n255\n1\n0", Write("In", "Out", table));
}

// With no entry, an empty line 2 keeps its own line feed: a file that ended
// after line 1's would read as no line 2 at all, the first output device.
TEST(SettingsWrite, EmptyTableEndsWithLineTwo)
{
    MappingEntry table[MessageCount] = {};
    EXPECT_EQ("In\nOut", Write("In", "Out", table));
    EXPECT_EQ("In\n\n", Write("In", nullptr, table));
    EXPECT_EQ("In\n\n", Write("In", "", table));
    EXPECT_EQ("In\n\n", Write("In", "12", table)) << "an output line that would read as an index";
    EXPECT_EQ("\n\n", Write(nullptr, nullptr, table));
}

TEST(SettingsWrite, NumbersOutsideThreeCharactersWrittenInFull)
{
    MappingEntry table[MessageCount] = {};
    table[1] = {1000, -100};
    table[2] = {INT_MAX, INT_MIN};
    table[3] = {999, -99};
    EXPECT_EQ("A\n\n1\n-100\n1000\n2\n-2147483648\n2147483647\n3\n-99\n999", Write("A", nullptr, table));
}

TEST(SettingsWrite, NamesStayOnOneLine)
{
    MappingEntry table[MessageCount] = {};
    table[64] = {16, 0};
    // The input name is cut at its line feed, since "Lines" would otherwise be read as the output.
    // A carriage return ends no line and is kept.
    EXPECT_EQ("Two\nThru\r\n64\n0\n16", Write("Two\nLines", "Thru\r", table));
    std::string longName = Repeat('L', 400);
    std::string text = Write(longName.c_str(), longName.c_str(), table);
    // Names are cut to 253 characters so that each fits with its line feed into one read of 254
    // bytes. A longer one would split and push every later line out of step.
    EXPECT_EQ(Repeat('L', 253) + "\n" + Repeat('L', 253) + "\n64\n0\n16", text);

    // The cut names read back as names that are not found, and the entries stay in step.
    DeviceLists lists;
    // The full name sits at position 1, so a result of 0 shows that the cut name did not match it.
    lists.inputs = {"x", longName};
    lists.outputs = {"x", longName};
    SettingsContent content = Read(text, &lists);
    EXPECT_EQ(0, content.inDeviceIndex);
    EXPECT_EQ(0, content.outDeviceIndex);
    EXPECT_EQ(16, content.table[64].key);
}

TEST(SettingsWrite, WidestTableFitsTheCapacity)
{
    MappingEntry table[MessageCount];
    for (int i = 0; i < MessageCount; ++i) {
        // INT_MIN prints as 11 characters, the most a 32-bit number can take. With 256 entries and
        // two names of 253 characters the text comes to 7565 bytes: 507 for the names, 6400 for
        // the numbers and line feeds, and 658 for the index digits.
        table[i] = {INT_MIN, INT_MIN};
    }
    std::string longName = Repeat('L', 400);
    // The one byte beyond the capacity is a marker that shows a write past the end.
    std::vector<char> text(SettingsTextCapacity + 1, '#');
    size_t length = WriteSettingsText(longName.c_str(), longName.c_str(), table, text.data(), SettingsTextCapacity);
    ASSERT_NE(0u, length);
    ASSERT_LE(length, SettingsTextCapacity);
    EXPECT_EQ('#', text[SettingsTextCapacity]);
    DeviceLists lists;
    SettingsContent content = Read(std::string(text.data(), length), &lists);
    for (int i = 0; i < MessageCount; ++i) {
        ASSERT_EQ(INT_MIN, content.table[i].key) << i;
        ASSERT_EQ(INT_MIN, content.table[i].polarity) << i;
    }
}

TEST(SettingsWrite, TooSmallBufferGivesZeroAndStaysInside)
{
    MappingEntry table[MessageCount] = {};
    table[64] = {16, 0};
    const std::string full = "In\nOut\n64\n0\n16";
    std::vector<char> text(full.size() + 8, '#');
    // A capacity of exactly the text length is enough, so the writer needs no room for a closing
    // NUL.
    EXPECT_EQ(full.size(), WriteSettingsText("In", "Out", table, text.data(), full.size()));
    EXPECT_EQ(full, std::string(text.data(), full.size()));
    // The full text has 14 bytes, so capacities 0 to 13 are tried, and each cuts it at a different
    // place.
    for (size_t capacity = 0; capacity < full.size(); ++capacity) {
        std::fill(text.begin(), text.end(), '#');
        EXPECT_EQ(0u, WriteSettingsText("In", "Out", table, text.data(), capacity)) << capacity;
        // Bytes below the capacity may hold part of the text after a failure; only those from the
        // capacity on must be untouched.
        for (size_t i = capacity; i < text.size(); ++i) {
            ASSERT_EQ('#', text[i]) << "written past " << capacity;
        }
    }
}

// A file with negative numbers of every width is written back byte for byte.
TEST(SettingsRoundTrip, NegativeNumbersComeBackByteForByte)
{
    const std::string file = "Keys A\nThru A\n1\n-1\n-5\n2\n-9\n-10\n3\n-99\n-100\n4\n-2147483648\n-7";
    DeviceLists lists = StandardLists();
    SettingsContent content = Read(file, &lists);
    EXPECT_EQ(-5, content.table[1].key);
    EXPECT_EQ(-1, content.table[1].polarity);
    EXPECT_EQ(file, Write("Keys A", "Thru A", content.table));
}

TEST(SettingsRoundTrip, MappingComesBackExactly)
{
    MappingEntry table[MessageCount] = {};
    for (int i = 0; i < MessageCount; i += 3) {
        // The loop mixes kinds of entries: 3 gets key and polarity, 21 only a polarity, and 42
        // stays all zero and is not written. The assignments after it add extreme values and
        // replace entry 255, which the loop also reached.
        table[i] = {i % 7 == 0 ? 0 : i, i % 2};
    }
    table[1] = {0, 1};
    table[2] = {1000, -100};
    table[4] = {INT_MIN, INT_MAX};
    table[255] = {-99, 999};
    DeviceLists lists = StandardLists();
    SettingsContent content = Read(Write("Keys A", "Thru A", table), &lists);
    for (int i = 0; i < MessageCount; ++i) {
        EXPECT_EQ(table[i].key, content.table[i].key) << i;
        EXPECT_EQ(table[i].polarity, content.table[i].polarity) << i;
    }
}

TEST(SettingsRoundTrip, DevicesComeBackByNameAtTheirCurrentPositions)
{
    MappingEntry table[MessageCount] = {};
    table[64] = {16, 0};
    // Written while "Keys B" was input 1 and "Thru B" output 1 ...
    std::string text = Write("Keys B", "Thru B", table);
    // ... read after devices were added and removed.
    DeviceLists now;
    now.inputs = {"New", "Other", "Keys B", "Keys B"};
    now.outputs = {"Thru B", "Thru A"};
    SettingsContent content = Read(text, &now);
    EXPECT_EQ(2, content.inDeviceIndex);  // the first of two of that name
    EXPECT_EQ(0, content.outDeviceIndex);

    DeviceLists gone;
    gone.inputs = {"New", "Other"};
    gone.outputs = {"Thru A", "Other"};
    // Neither name exists any more, so both fall back to the first device, while the mapping is
    // read as before.
    content = Read(text, &gone);
    EXPECT_EQ(0, content.inDeviceIndex);
    EXPECT_EQ(0, content.outDeviceIndex);
    EXPECT_EQ(16, content.table[64].key);
}

TEST(SettingsRoundTrip, OutputNone)
{
    DeviceLists lists = StandardLists();
    MappingEntry table[MessageCount] = {};
    // With no entry as with some, none comes back as none.
    EXPECT_EQ(-1, Read(Write("Keys B", nullptr, table), &lists).outDeviceIndex);
    EXPECT_EQ(1, Read(Write("Keys B", nullptr, table), &lists).inDeviceIndex);
    table[64] = {16, 0};
    EXPECT_EQ(-1, Read(Write("Keys B", nullptr, table), &lists).outDeviceIndex);
}

// An output whose line would be 1 to 3 digits reads like the first index line
// of a file without an output line. The writer leaves such a name out: only
// the output choice is lost (none), and the mapping reads back exactly. Names
// that are not such a line are written and found as before.
TEST(SettingsRoundTrip, OutputNamedWithOneToThreeDigitsLosesOnlyTheOutput)
{
    const struct {
        const char* name;
        bool kept;
    } cases[] = {
        {"1", false},   {"12", false}, {"123", false},  {"007", false}, {"12\nThru", false},
        {"1234", true}, {"12a", true}, {"12\r", false}, {" 12", true},  {"-12", true},
    };
    MappingEntry table[MessageCount] = {};
    table[0] = {7, 1};
    table[12] = {65, 0};
    table[64] = {16, 1};
    table[255] = {-3, 999};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceLists lists;
        lists.inputs = {"x", "Keys"};
        lists.outputs = {"x", c.name};
        std::string text = Write("Keys", c.name, table);
        if (!c.kept) {
            EXPECT_EQ(0u, text.find("Keys\n\n0\n1\n7\n")) << text;
        }
        SettingsContent content = Read(text, &lists);
        EXPECT_EQ(1, content.inDeviceIndex);
        EXPECT_EQ(c.kept ? 1 : -1, content.outDeviceIndex);
        for (int i = 0; i < MessageCount; ++i) {
            EXPECT_EQ(table[i].key, content.table[i].key) << i;
            EXPECT_EQ(table[i].polarity, content.table[i].polarity) << i;
        }
    }
    // Without entries line 2 is then written empty, as for an output of none.
    MappingEntry empty[MessageCount] = {};
    EXPECT_EQ("Keys\n\n", Write("Keys", "123", empty));
}

}  // namespace
