// Host tool: draws Virel's .ico file from the text grids of res/icon.txt.
//
// The source holds a legend ("colour <char> <VGA index 0..15 | transparent>")
// and one or more images ("image <size>" followed by <size> rows of <size>
// characters, one character per pixel). Every image becomes a 16-colour
// (4 bits per pixel) bitmap with the standard VGA palette and an AND mask in
// which the transparent pixels are set. The output depends on the input alone
// (no time, no host byte order, no uninitialised padding), so the same source
// always gives the same bytes.
//
// Usage: make_icon <icon.txt> <out.ico>; prints the reason and returns 1 on a
// malformed source.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The standard 16-colour VGA palette as red, green, blue.
static const uint8_t VgaPalette[16][3] = {
    {0x00, 0x00, 0x00}, {0x80, 0x00, 0x00}, {0x00, 0x80, 0x00}, {0x80, 0x80, 0x00},
    {0x00, 0x00, 0x80}, {0x80, 0x00, 0x80}, {0x00, 0x80, 0x80}, {0xC0, 0xC0, 0xC0},
    {0x80, 0x80, 0x80}, {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0xFF, 0xFF, 0x00},
    {0x00, 0x00, 0xFF}, {0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
};

const int Transparent = -1;
const int Undefined = -2;

struct Image {
    int size;
    std::vector<int> pixels;  // palette index or Transparent, rows top to bottom
};

static void PutU16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

static void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

static int Fail(const char* path, int line, const char* reason)
{
    std::fprintf(stderr, "%s:%d: %s\n", path, line, reason);
    return 0;
}

static std::string Trimmed(const std::string& text)
{
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\r' || text[end - 1] == ' ' || text[end - 1] == '\t'))
        end--;
    return text.substr(0, end);
}

// Reads the legend and the images; returns 1, or 0 after printing the reason.
static int ReadSource(const char* path, int legend[256], std::vector<Image>& images)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return Fail(path, 0, "cannot open");
    std::vector<std::string> lines;
    std::string current;
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        if (c == '\n') {
            lines.push_back(Trimmed(current));
            current.clear();
        } else {
            current.push_back(static_cast<char>(c));
        }
    }
    if (!current.empty())
        lines.push_back(Trimmed(current));
    std::fclose(file);

    for (int i = 0; i < 256; i++)
        legend[i] = Undefined;
    size_t n = 0;
    while (n < lines.size()) {
        const std::string& line = lines[n];
        int number = static_cast<int>(n) + 1;
        n++;
        if (line.empty() || line[0] == '#')
            continue;
        char symbol;
        char value[32];
        int size;
        if (std::sscanf(line.c_str(), "colour %c %31s", &symbol, value) == 2) {
            unsigned char key = static_cast<unsigned char>(symbol);
            if (legend[key] != Undefined)
                return Fail(path, number, "colour character defined twice");
            if (std::strcmp(value, "transparent") == 0) {
                legend[key] = Transparent;
                continue;
            }
            int index;
            char rest;
            if (std::sscanf(value, "%d%c", &index, &rest) != 1 || index < 0 || index > 15)
                return Fail(path, number, "colour must be a VGA index 0..15 or 'transparent'");
            legend[key] = index;
        } else if (std::sscanf(line.c_str(), "image %d", &size) == 1) {
            if (size < 1 || size > 255)
                return Fail(path, number, "image size must be 1..255");
            Image image;
            image.size = size;
            for (int row = 0; row < size; row++, n++) {
                if (n >= lines.size())
                    return Fail(path, number, "image ends early");
                const std::string& pixels = lines[n];
                if (static_cast<int>(pixels.size()) != size)
                    return Fail(path, static_cast<int>(n) + 1, "row length differs from the image size");
                for (char pixel : pixels) {
                    int colour = legend[static_cast<unsigned char>(pixel)];
                    if (colour == Undefined)
                        return Fail(path, static_cast<int>(n) + 1, "character not in the legend");
                    image.pixels.push_back(colour);
                }
            }
            images.push_back(image);
        } else {
            return Fail(path, number, "expected 'colour', 'image', a comment or a blank line");
        }
    }
    if (images.empty())
        return Fail(path, 0, "no image");
    return 1;
}

// The icon image: BITMAPINFOHEADER (height doubled for the mask), palette,
// XOR bitmap and AND mask, rows bottom-up, each padded to 4 bytes.
static std::vector<uint8_t> EncodeImage(const Image& image)
{
    int size = image.size;
    int xorStride = ((size * 4 + 31) / 32) * 4;
    int andStride = ((size + 31) / 32) * 4;
    std::vector<uint8_t> out;
    PutU32(out, 40);
    PutU32(out, size);
    PutU32(out, size * 2);
    PutU16(out, 1);  // planes
    PutU16(out, 4);  // bits per pixel
    PutU32(out, 0);  // BI_RGB
    PutU32(out, (xorStride + andStride) * size);
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, 0);  // colours used: all 16
    PutU32(out, 0);
    for (const uint8_t* colour : VgaPalette) {
        out.push_back(colour[2]);
        out.push_back(colour[1]);
        out.push_back(colour[0]);
        out.push_back(0);
    }
    for (int row = size - 1; row >= 0; row--) {
        std::vector<uint8_t> line(xorStride, 0);
        for (int x = 0; x < size; x++) {
            int colour = image.pixels[row * size + x];
            // A transparent pixel is black under a set mask bit: the screen shows through.
            uint8_t index = colour == Transparent ? 0 : static_cast<uint8_t>(colour);
            line[x / 2] |= x % 2 == 0 ? index << 4 : index;
        }
        out.insert(out.end(), line.begin(), line.end());
    }
    for (int row = size - 1; row >= 0; row--) {
        std::vector<uint8_t> line(andStride, 0);
        for (int x = 0; x < size; x++) {
            if (image.pixels[row * size + x] == Transparent)
                line[x / 8] |= 0x80 >> (x % 8);
        }
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_icon <icon.txt> <out.ico>\n");
        return 1;
    }
    int legend[256];
    std::vector<Image> images;
    if (!ReadSource(argv[1], legend, images))
        return 1;

    std::vector<std::vector<uint8_t>> encoded;
    for (const Image& image : images)
        encoded.push_back(EncodeImage(image));

    std::vector<uint8_t> out;
    PutU16(out, 0);
    PutU16(out, 1);  // icon
    PutU16(out, static_cast<uint32_t>(images.size()));
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
    for (size_t i = 0; i < images.size(); i++) {
        out.push_back(static_cast<uint8_t>(images[i].size));
        out.push_back(static_cast<uint8_t>(images[i].size));
        out.push_back(16);  // colours
        out.push_back(0);
        PutU16(out, 1);  // planes
        PutU16(out, 4);  // bits per pixel
        PutU32(out, static_cast<uint32_t>(encoded[i].size()));
        PutU32(out, offset);
        offset += static_cast<uint32_t>(encoded[i].size());
    }
    for (const std::vector<uint8_t>& image : encoded)
        out.insert(out.end(), image.begin(), image.end());

    FILE* file = std::fopen(argv[2], "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "%s: cannot create\n", argv[2]);
        return 1;
    }
    size_t written = std::fwrite(out.data(), 1, out.size(), file);
    if (std::fclose(file) != 0 || written != out.size()) {
        std::fprintf(stderr, "%s: cannot write\n", argv[2]);
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
