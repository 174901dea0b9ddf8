// COXDIB: one device-independent bitmap as the Windows bitmap file holds it (header, colour table,
// pixel rows), read and written in that format and painted. The preview file dialog shows ".bmp"
// files through it. Reading checks every size in the header against the file before trusting it.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>
#include <cstdint>
#include <vector>

class QIODevice;
class QPainter;

class COXDIB {
public:
    static constexpr uint32_t kInfoHeaderSize = 40;
    static constexpr uint32_t kCoreHeaderSize = 12;
    static constexpr int32_t kMaxDimension = 32768;

    // The 40-byte header as it lies in the block (little-endian on disk).
    struct InfoHeader {
        uint32_t size = kInfoHeaderSize;
        int32_t width = 0;
        int32_t height = 0;
        uint16_t planes = 1;
        uint16_t bitCount = 0;
        uint32_t compression = 0;
        uint32_t sizeImage = 0;
        int32_t xPelsPerMeter = 0;
        int32_t yPelsPerMeter = 0;
        uint32_t clrUsed = 0;
        uint32_t clrImportant = 0;
    };

    bool IsEmpty() const { return m_block.empty(); }
    void Empty();

    QSize GetSize() const;
    const QVector<uint32_t>& GetPalette() const { return m_palette; }  // 0x00RRGGBB, empty when none
    int NumColors() const;
    int PaletteSize() const;  // bytes of the colour table
    const uint8_t* FindDIBBits() const;
    const InfoHeader& Header() const { return m_header; }

    // Colours and table size for a header (the rules of the format).
    static int NumColors(const InfoHeader& header);
    static uint32_t ComputedImageSize(const InfoHeader& header);

    bool Read(QIODevice& file);
    bool Write(QIODevice& file) const;
    bool ReadFromFile(const QString& path);

    QImage ToImage() const;
    // Draws the source rectangle of the picture into the destination rectangle; false when empty.
    bool Paint(QPainter& painter, const QRect& destination, const QRect& source) const;

private:
    InfoHeader m_header;
    std::vector<uint8_t> m_block;  // header, colour table (4 bytes a colour), pixel rows
    QVector<uint32_t> m_palette;
};
