// Makes the ready settings files of the release zip (samples/*.dat) from
// their one list, tools/samples/samples.list. The list names each message,
// key and polarity in the words of the settings dialog, and this tool finds
// them in the program's own display-name tables, so that a name that is not
// the dialog's fails here instead of giving a file that does something else.
// Each file is written by the program's own settings writer: exactly the
// bytes Virel itself saves for that mapping with no device named on line 1
// (the first MIDI IN device) and an empty line 2 (no MIDI OUT device).
// A host program (built by tools/samples.sh), never shipped.
//
// Usage: make_samples LIST OUTPUT_FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "settings/settings_format.h"
#include "ui/display_names.h"

namespace {

struct SampleFile {
    std::string name;
    MappingEntry table[MessageCount];
    int entries;
};

// The list is UTF-8; the name tables are UTF-16 code units, all within the
// Basic Multilingual Plane, which a wchar_t of either width holds whole.
bool DecodeUtf8(const std::string& text, std::wstring* out)
{
    out->clear();
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : -1;
        if (extra < 0 || i + extra >= text.size())
            return false;
        uint32_t code = extra == 0 ? lead : lead & (extra == 1 ? 0x1F : 0x0F);
        for (int k = 1; k <= extra; k++) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3F);
        }
        out->push_back(static_cast<wchar_t>(code));
        i += 1 + extra;
    }
    return true;
}

std::string Trimmed(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The position of `name` among `count` texts, or -1.
template <typename TextAt> int FindName(const std::wstring& name, int count, TextAt textAt)
{
    for (int i = 0; i < count; i++) {
        if (name == textAt(i))
            return i;
    }
    return -1;
}

// A file name that any Windows folder takes as it is.
bool IsPlainFileName(const std::string& name)
{
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".dat") != 0)
        return false;
    for (size_t i = 0; i + 4 < name.size(); i++) {
        char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    }
    return true;
}

wchar_t KeyNames[256][DisplayNameSize];
wchar_t PolarityNames[2][DisplayNameSize];

// The keys whose engraving depends on the keyboard layout have no fixed name:
// a list that named one would mean different keys on different keyboards.
void NoLayoutName(int32_t, wchar_t*, size_t) {}

// One line of the list into its file's table; false (and a message) when it
// does not name things as the settings dialog does.
bool AddLine(const std::string& line, int number, std::vector<SampleFile>* files)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t bar = line.find('|', start);
        fields.push_back(Trimmed(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start)));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    if (fields.size() != 5) {
        fprintf(stderr, "samples: line %d: five fields separated by | are wanted\n", number);
        return false;
    }
    std::wstring type, row, key, polarity;
    if (!DecodeUtf8(fields[1], &type) || !DecodeUtf8(fields[2], &row) || !DecodeUtf8(fields[3], &key) ||
        !DecodeUtf8(fields[4], &polarity)) {
        fprintf(stderr, "samples: line %d is not UTF-8\n", number);
        return false;
    }
    if (!IsPlainFileName(fields[0])) {
        fprintf(stderr, "samples: line %d: \"%s\" is not a file name of a-z, 0-9 and - ending in .dat\n", number,
                fields[0].c_str());
        return false;
    }
    int typeIndex = FindName(type, 2, [](int i) { return std::wstring(MessageTypeNameTable[i]); });
    int rowIndex = -1;
    if (typeIndex == 0)
        rowIndex = FindName(row, 128, [](int i) { return std::wstring(ControllerNameTable[i]); });
    if (typeIndex == 1) {
        rowIndex = FindName(row, 128, [](int i) {
            wchar_t note[NoteNameSize];
            FormatNoteName(i, note);
            return std::wstring(note);
        });
    }
    int keyIndex = FindName(key, 256, [](int i) { return std::wstring(KeyNames[i]); });
    int polarityIndex = FindName(polarity, 2, [](int i) { return std::wstring(PolarityNames[i]); });
    const char* unknown = typeIndex < 0       ? "message type"
                          : rowIndex < 0      ? "row of that message type"
                          : keyIndex < 0      ? "key"
                          : polarityIndex < 0 ? "switch polarity"
                          : keyIndex == 0     ? "key (a sample assigns one; unassigned is what it leaves out)"
                                              : nullptr;
    if (unknown) {
        fprintf(stderr, "samples: line %d: no %s of the settings dialog is named so\n", number, unknown);
        return false;
    }

    SampleFile* file = nullptr;
    for (SampleFile& known : *files) {
        if (known.name == fields[0])
            file = &known;
    }
    if (!file) {
        files->push_back(SampleFile{fields[0], {}, 0});
        file = &files->back();
    }
    int message = typeIndex * 128 + rowIndex;
    if (file->table[message].key != 0) {
        fprintf(stderr, "samples: line %d: %s assigns that message twice\n", number, file->name.c_str());
        return false;
    }
    file->table[message] = MappingEntry{keyIndex, polarityIndex};
    file->entries++;
    return true;
}

bool WriteSample(const SampleFile& file, const std::string& folder)
{
    static char text[SettingsTextCapacity];
    size_t length = WriteSettingsText(nullptr, nullptr, file.table, text, sizeof text);
    std::string path = folder + "/" + file.name;
    FILE* out = fopen(path.c_str(), "wb");
    bool ok = out && length > 0 && fwrite(text, 1, length, out) == length;
    ok = out && fclose(out) == 0 && ok;
    if (!ok) {
        fprintf(stderr, "samples: %s could not be written\n", path.c_str());
        return false;
    }
    printf("samples: %s: %d %s\n", path.c_str(), file.entries, file.entries == 1 ? "entry" : "entries");
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: make_samples LIST OUTPUT_FOLDER\n");
        return 2;
    }
    FillKeyNames(KeyNames, PolarityNames, NoLayoutName);
    FILE* list = fopen(argv[1], "rb");
    if (!list) {
        fprintf(stderr, "samples: %s cannot be read\n", argv[1]);
        return 1;
    }
    std::vector<SampleFile> files;
    std::string line;
    int number = 0;
    bool ok = true;
    for (int c = fgetc(list);; c = fgetc(list)) {
        if (c != EOF && c != '\n') {
            line.push_back(static_cast<char>(c));
            continue;
        }
        number++;
        std::string content = Trimmed(line);
        if (!content.empty() && content[0] != '#')
            ok = AddLine(content, number, &files) && ok;
        line.clear();
        if (c == EOF)
            break;
    }
    fclose(list);
    if (!ok)
        return 1;
    if (files.empty()) {
        fprintf(stderr, "samples: %s names no file\n", argv[1]);
        return 1;
    }
    for (const SampleFile& file : files) {
        if (!WriteSample(file, argv[2]))
            return 1;
    }
    return 0;
}
