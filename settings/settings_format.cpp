// The text format of "Virel.dat": line pieces of at most 254 bytes, the two
// device lines, the index / polarity / key triples, and the writer that builds
// the same layout back. No Win32 here; settings_file.cpp does the file and
// device calls around it.
#include "settings/settings_format.h"

#include <cstring>

namespace {

// The bytes of the file and how far they have been read.
struct LineSource {
    const unsigned char* bytes;
    size_t size;
    size_t position;
};

// The building of the output, bounded to its buffer.
struct TextSink {
    char* text;
    size_t capacity;
    size_t length;
    bool overflow;
};

}  // namespace

// Reads the next piece of a line into `line` (SettingsLineBufferBytes bytes):
// up to and with its line feed, at most SettingsLinePieceBytes bytes, always
// terminated. Returns 0 when the line is absent: the end came before any byte.
static int ReadLinePiece(LineSource* source, char* line)
{
    if (source->position >= source->size) {
        return 0;
    }
    size_t count = 0;
    while (count < SettingsLinePieceBytes && source->position < source->size) {
        unsigned char byte = source->bytes[source->position++];
        line[count++] = static_cast<char>(byte);
        if (byte == '\n') {
            break;
        }
    }
    // A carriage return that fills the piece still belongs to the line end
    // that follows it (the buffer has room for that one more byte).
    if (count == SettingsLinePieceBytes && line[count - 1] == '\r' && source->position < source->size &&
        source->bytes[source->position] == '\n') {
        line[count++] = '\n';
        ++source->position;
    }
    line[count] = '\0';
    return 1;
}

// Device lines lose their line end: the first line feed, and a carriage
// return right before it, so that a file saved with Windows line ends (an
// editor's CR LF) reads as the same file with line feeds.
static void CutLineFeed(char* line)
{
    char* feed = strchr(line, '\n');
    if (feed) {
        if (feed > line && feed[-1] == '\r') {
            --feed;
        }
        *feed = '\0';
    }
}

// 1 to 3 characters, all decimal digits: line 2 is then the first index line
// of a file written without an output line.
static bool IsIndexLine(const char* line, size_t length)
{
    if (length < 1 || length > 3) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        if (line[i] < '0' || line[i] > '9') {
            return false;
        }
    }
    return true;
}

// White space as the C locale's isspace: space, tab, line feed, vertical tab,
// form feed, carriage return.
static bool IsSpace(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

int32_t ConvertSettingsNumber(const char* text)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (IsSpace(*p)) {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // Accumulating stops once past the 32-bit range, so even a piece full of
    // digits cannot overflow; the result is then clamped.
    const int64_t limit = INT64_C(2147483648);
    int64_t magnitude = 0;
    while (*p >= '0' && *p <= '9') {
        if (magnitude <= limit) {
            magnitude = magnitude * 10 + (*p - '0');
        }
        ++p;
    }
    if (negative) {
        return magnitude >= limit ? INT32_MIN : static_cast<int32_t>(-magnitude);
    }
    return magnitude >= limit ? INT32_MAX : static_cast<int32_t>(magnitude);
}

void ReadSettingsText(const unsigned char* bytes, size_t size, FindDeviceFn findDevice, void* context,
                      SettingsContent* content)
{
    content->inDeviceIndex = 0;
    content->outDeviceIndex = 0;
    for (int i = 0; i < MessageCount; ++i) {
        content->table[i] = MappingEntry{0, 0};
    }

    LineSource source{bytes, size, 0};
    char line[SettingsLineBufferBytes];

    if (!ReadLinePiece(&source, line)) {
        return;
    }
    CutLineFeed(line);
    content->inDeviceIndex = findDevice(context, SettingsInputList, line);

    size_t lineTwoStart = source.position;
    if (!ReadLinePiece(&source, line)) {
        return;
    }
    CutLineFeed(line);
    if (IsIndexLine(line, strlen(line))) {
        source.position = lineTwoStart;
    } else if (line[0] == '\0') {
        content->outDeviceIndex = -1;
    } else {
        content->outDeviceIndex = findDevice(context, SettingsOutputList, line);
    }

    for (;;) {
        if (!ReadLinePiece(&source, line)) {
            return;
        }
        int32_t index = ConvertSettingsNumber(line);
        bool inTable = index >= 0 && index < MessageCount;
        if (!ReadLinePiece(&source, line)) {
            return;
        }
        if (inTable) {
            content->table[index].polarity = ConvertSettingsNumber(line);
        }
        if (!ReadLinePiece(&source, line)) {
            return;
        }
        if (inTable) {
            content->table[index].key = ConvertSettingsNumber(line);
        }
    }
}

static void Append(TextSink* sink, const char* bytes, size_t count)
{
    if (sink->overflow || count > sink->capacity - sink->length) {
        sink->overflow = true;
        return;
    }
    memcpy(sink->text + sink->length, bytes, count);
    sink->length += count;
}

static void AppendLineFeed(TextSink* sink)
{
    Append(sink, "\n", 1);
}

// A name goes on one line: it stops at a line feed of its own and is cut to
// what one piece of the reader holds. Returns the count of its bytes that go.
static size_t NameLineLength(const char* name)
{
    size_t length = 0;
    while (length < SettingsNameBytes && name[length] != '\0' && name[length] != '\n') {
        ++length;
    }
    return length;
}

// The length of the name as the reader will see it: a carriage return at
// its end goes with the line feed after it.
static size_t SeenLineLength(const char* name)
{
    size_t length = NameLineLength(name);
    return length > 0 && name[length - 1] == '\r' ? length - 1 : length;
}

static void AppendName(TextSink* sink, const char* name)
{
    if (name) {
        Append(sink, name, NameLineLength(name));
    }
}

static void AppendNumber(TextSink* sink, int32_t value)
{
    char digits[12];
    size_t count = 0;
    // Through unsigned arithmetic so that INT32_MIN has a magnitude too.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        digits[sizeof digits - 1 - count] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
        ++count;
    } while (magnitude != 0);
    if (value < 0) {
        digits[sizeof digits - 1 - count] = '-';
        ++count;
    }
    Append(sink, digits + sizeof digits - count, count);
}

size_t WriteSettingsText(const char* inName, const char* outName, const MappingEntry* table, char* text,
                         size_t capacity)
{
    TextSink sink{text, capacity, 0, false};
    AppendName(&sink, inName);
    AppendLineFeed(&sink);
    // An output line of 1 to 3 digits is what a file without an output line
    // starts its entries with, and files written so are read that way: every
    // entry after it would slip by a line. Such an output is left out and
    // reads back as none, so that the mapping reads back exactly.
    bool outLine = outName && SeenLineLength(outName) > 0 && !IsIndexLine(outName, SeenLineLength(outName));
    if (outLine) {
        AppendName(&sink, outName);
    }
    bool entries = false;
    for (int32_t index = 0; index < MessageCount; ++index) {
        if (table[index].key == 0 && table[index].polarity == 0) {
            continue;
        }
        entries = true;
        AppendLineFeed(&sink);
        AppendNumber(&sink, index);
        AppendLineFeed(&sink);
        AppendNumber(&sink, table[index].polarity);
        AppendLineFeed(&sink);
        AppendNumber(&sink, table[index].key);
    }
    // An empty line 2 that nothing follows would leave the file ending right
    // after line 1's line feed, which reads as no line 2 at all: the first
    // output device, thru on. One more line feed keeps line 2 there, empty:
    // no output.
    if (!outLine && !entries) {
        AppendLineFeed(&sink);
    }
    return sink.overflow ? 0 : sink.length;
}
