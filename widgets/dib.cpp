// Reading, writing and painting of COXDIB. Painting hands the stored bitmap back to Qt's own decoder,
// which knows every pixel layout of the format.
#include "widgets/dib.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <cstring>

namespace {

// Loads a BMP file into one memory block, laid out as a 40-byte header, a table of 4-byte entries
// and the pixels, and turns that block back into a file or a QImage. Read checks the header
// against the file size, normalises it and fills the members only at the end. Write puts a new
// file header before the same data. ToImage runs Write into a memory buffer and lets Qt decode it,
// and Paint draws that image, so drawing depends on Write producing a valid file.
constexpr uint16_t kFileMagic = 0x4D42;  // "BM"
constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kBitFields = 3;
constexpr qint64 kReadPiece = 16384;

uint16_t Get16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

// Each byte is widened to unsigned before the shift, as a top byte of 0x80 or more would not fit a
// signed int. Assembling by bytes also makes the result independent of the machine's byte order.
uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// A short read fails at once, with the bytes read so far consumed and the target partly filled. A
// size of 0 succeeds.
bool ReadExactly(QIODevice& file, uint8_t* to, qint64 size)
{
    while (size > 0) {
        const qint64 piece = std::min(size, kReadPiece);
        if (file.read(reinterpret_cast<char*>(to), piece) != piece)
            return false;
        to += piece;
        size -= piece;
    }
    return true;
}

// The fields add up to exactly 40 bytes in file order. Both the stored block and the written file
// rely on this, because the colour table is looked for directly behind them.
void SerialiseHeader(std::vector<uint8_t>& out, const COXDIB::InfoHeader& h)
{
    Put32(out, h.size);
    Put32(out, uint32_t(h.width));
    Put32(out, uint32_t(h.height));
    Put16(out, h.planes);
    Put16(out, h.bitCount);
    Put32(out, h.compression);
    Put32(out, h.sizeImage);
    Put32(out, uint32_t(h.xPelsPerMeter));
    Put32(out, uint32_t(h.yPelsPerMeter));
    Put32(out, h.clrUsed);
    Put32(out, h.clrImportant);
}

bool KnownBitCount(uint16_t bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

}  // namespace

// Header, block and palette are reset together, since sizes and offsets are computed from all
// three.
void COXDIB::Empty()
{
    m_block.clear();
    m_palette.clear();
    m_header = InfoHeader();
}

// A count in the low 16 bits of clrUsed wins over the bit depth: an 8-bit picture gives 256 with
// clrUsed 0, but 20 with clrUsed 20. Depths above 8 have no table of their own.
int COXDIB::NumColors(const InfoHeader& header)
{
    if ((header.clrUsed & 0xFFFF) != 0)
        return int(header.clrUsed & 0xFFFF);
    switch (header.bitCount) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        return 0;
    }
}

uint32_t COXDIB::ComputedImageSize(const InfoHeader& header)
{
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 8 = 18, and
    // masking gives 16. The absolute values are taken in 64 bits, where negating the smallest
    // 32-bit number cannot overflow.
    const uint64_t rowBytes =
        ((uint64_t(header.bitCount) * uint64_t(std::abs(int64_t(header.width))) + 31) / 8) & ~uint64_t(3);
    const uint64_t size = rowBytes * uint64_t(std::abs(int64_t(header.height)));
    return size > UINT32_MAX ? UINT32_MAX : uint32_t(size);
}

int COXDIB::NumColors() const
{
    return IsEmpty() ? 0 : NumColors(m_header);
}

// Counts the entries really stored, at 4 bytes each. For a picture with colour masks NumColors can
// be 0 while three masks lie in the block, so the pixel offset must come from here.
int COXDIB::PaletteSize() const
{
    return IsEmpty() ? 0 : int(m_palette.size()) * 4;
}

QSize COXDIB::GetSize() const
{
    // A negative height means that the rows are stored from the top down; callers get the plain
    // size.
    return IsEmpty() ? QSize() : QSize(m_header.width, std::abs(m_header.height));
}

const uint8_t* COXDIB::FindDIBBits() const
{
    return IsEmpty() ? nullptr : m_block.data() + kInfoHeaderSize + PaletteSize();
}

bool COXDIB::Read(QIODevice& file)
{
    // Emptied first, so that a failed read leaves no earlier picture behind.
    Empty();
    const qint64 fileSize = file.size() - file.pos();
    uint8_t fileHeader[kFileHeaderSize];
    uint8_t sizeField[4];
    if (!ReadExactly(file, fileHeader, kFileHeaderSize) || Get16(fileHeader) != kFileMagic ||
        !ReadExactly(file, sizeField, 4))
        return false;
    const uint32_t headerSize = Get32(sizeField);
    InfoHeader header;
    bool core = false;
    if (headerSize == kCoreHeaderSize) {
        uint8_t rest[8];
        if (!ReadExactly(file, rest, 8))
            return false;
        // The core header has unsigned 16-bit sizes, so its height cannot be negative.
        header.width = Get16(rest);
        header.height = Get16(rest + 2);
        header.planes = Get16(rest + 4);
        header.bitCount = Get16(rest + 6);
        core = true;
    } else {
        // Newer headers begin with the 40-byte one; what they add is skipped.
        if (headerSize < kInfoHeaderSize || headerSize > 1024 || headerSize > fileSize)
            return false;
        uint8_t rest[kInfoHeaderSize - 4];
        const qint64 extra = qint64(headerSize) - qint64(kInfoHeaderSize);
        if (!ReadExactly(file, rest, sizeof rest) || (extra > 0 && file.skip(extra) != extra))
            return false;
        header.width = int32_t(Get32(rest));
        header.height = int32_t(Get32(rest + 4));
        header.planes = Get16(rest + 8);
        header.bitCount = Get16(rest + 10);
        header.compression = Get32(rest + 12);
        header.sizeImage = Get32(rest + 16);
        header.xPelsPerMeter = int32_t(Get32(rest + 20));
        header.yPelsPerMeter = int32_t(Get32(rest + 24));
        header.clrUsed = Get32(rest + 28);
        header.clrImportant = Get32(rest + 32);
    }
    // Nothing in the header is trusted before it agrees with the format and the file.
    if (header.width <= 0 || header.height == 0 || header.width > kMaxDimension ||
        std::abs(int64_t(header.height)) > kMaxDimension || !KnownBitCount(header.bitCount) || header.compression > 3)
        return false;
    int colours;
    if (core || (header.clrUsed == 0 && header.bitCount <= 8))
        colours = header.bitCount <= 8 ? 1 << header.bitCount : 0;
    else
        colours = int(std::min<uint32_t>(header.clrUsed, 0x10000));
    if (colours > 256)
        return false;
    if (header.compression == kBitFields && header.clrUsed == 0)
        colours = 3;  // the three colour masks stand where a colour table would
    // The length of run-length data cannot be worked out from the dimensions, so the file's figure
    // is kept. Otherwise it is computed, whatever the file says.
    const bool runLength = header.compression == 1 || header.compression == 2;
    if (header.sizeImage == 0 || !runLength)
        header.sizeImage = ComputedImageSize(header);
    if (header.clrUsed == 0 && header.bitCount <= 8)
        header.clrUsed = uint32_t(1) << header.bitCount;
    const qint64 tableBytes = qint64(colours) * (core ? 3 : 4);
    // Must come before the allocation below: a small file that claims a huge picture is refused
    // here. The sum is taken in 64 bits, so it does not wrap.
    if (header.sizeImage == 0 || qint64(headerSize) + tableBytes + header.sizeImage + kFileHeaderSize > file.size())
        return false;

    std::vector<uint8_t> block;
    block.reserve(kInfoHeaderSize + size_t(colours) * 4 + header.sizeImage);
    // What a longer header added is not stored and a core header is widened, so the size has to be
    // set to 40 before the header is serialised.
    header.size = kInfoHeaderSize;
    SerialiseHeader(block, header);
    QVector<uint32_t> palette;
    for (int i = 0; i < colours; ++i) {
        // Core entries fill only three bytes; the fourth stays 0, so the stored table has 4-byte
        // entries in either case.
        uint8_t entry[4] = {0, 0, 0, 0};
        if (!ReadExactly(file, entry, core ? 3 : 4))
            return false;
        block.insert(block.end(), entry, entry + 4);
        // The file stores blue, green, red: the bytes 10 20 30 in hexadecimal become 0x302010.
        palette.append((uint32_t(entry[2]) << 16) | (uint32_t(entry[1]) << 8) | entry[0]);
    }
    const size_t pixelsAt = block.size();
    block.resize(pixelsAt + header.sizeImage);
    if (!ReadExactly(file, block.data() + pixelsAt, header.sizeImage))
        return false;
    // The members change only once everything has been read; the earlier returns leave the object
    // empty.
    m_header = header;
    m_block = std::move(block);
    m_palette = palette;
    return true;
}

bool COXDIB::Write(QIODevice& file) const
{
    if (IsEmpty() || m_header.size != kInfoHeaderSize)
        return false;
    InfoHeader header = m_header;
    const bool runLength = header.compression == 1 || header.compression == 2;
    if (!runLength)
        header.sizeImage = ComputedImageSize(header);
    const uint32_t tableBytes = uint32_t(m_palette.size()) * 4;
    std::vector<uint8_t> out;
    Put16(out, kFileMagic);
    // Total length: a 24-bit picture of 5 by 3 without a table takes 14 + 40 + 0 + 48 = 102 bytes.
    // The offset written below is the same sum without the pixels.
    Put32(out, kFileHeaderSize + kInfoHeaderSize + tableBytes + header.sizeImage);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, kFileHeaderSize + kInfoHeaderSize + tableBytes);
    SerialiseHeader(out, header);
    // The header at the start of the block is skipped, as it has just been serialised again.
    const uint8_t* rest = m_block.data() + kInfoHeaderSize;
    out.insert(out.end(), rest, rest + tableBytes + header.sizeImage);
    const char* data = reinterpret_cast<const char*>(out.data());
    qint64 left = qint64(out.size());
    while (left > 0) {
        const qint64 piece = std::min(left, kReadPiece);
        // A failure here can leave part of the file written.
        if (file.write(data, piece) != piece)
            return false;
        data += piece;
        left -= piece;
    }
    return true;
}

bool COXDIB::ReadFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Matches a failed Read: the old picture does not survive a file that cannot be opened.
        Empty();
        return false;
    }
    return Read(file);
}

// Nothing is cached: each call, and so each Paint, serialises and decodes the picture again. Data
// that Qt cannot decode gives a null image, which Paint reports as false.
QImage COXDIB::ToImage() const
{
    if (IsEmpty())
        return QImage();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!Write(buffer))
        return QImage();
    QImage image;
    image.loadFromData(buffer.data(), "BMP");
    return image;
}

bool COXDIB::Paint(QPainter& painter, const QRect& destination, const QRect& source) const
{
    const QImage image = ToImage();
    if (image.isNull())
        return false;
    // At the picture's own size the pixels are copied as they are; otherwise they are stretched.
    if (destination.size() == source.size())
        painter.drawImage(destination.topLeft(), image, source);
    else
        painter.drawImage(destination, image, source);
    return true;
}
