// Substring search over 8-bit text with a 256-entry skip table (bad-character rule). The compiler
// looks for its "$$UseCPP" marker with it, the panel for the markers of library subprograms.
#pragma once

#include <cstdint>
#include <cstring>

class CFastSearchA {
public:
    static constexpr int kMaxPattern = 255;

    // The pattern is copied; a longer one is cut to its first kMaxPattern bytes.
    explicit CFastSearchA(const char* pattern)
    {
        size_t length = pattern ? std::strlen(pattern) : 0;
        if (length > kMaxPattern)
            length = kMaxPattern;
        if (length)
            std::memcpy(m_pattern, pattern, length);
        m_pattern[length] = 0;
        const int m = static_cast<int>(length);
        std::memset(m_skip, m, sizeof m_skip);
        // Each byte keeps its distance from the last position of its last occurrence before the
        // final byte.
        for (int i = 0; i < m - 1; ++i)
            m_skip[static_cast<uint8_t>(m_pattern[i])] = static_cast<uint8_t>(m - 1 - i);
        m_last = m - 1;
    }
    virtual ~CFastSearchA() = default;

    // Offset of the first occurrence in the first `length` bytes of `text`, or -1.
    int32_t Find(const char* text, int32_t length) const
    {
        const int32_t m = m_last + 1;
        if (m == 0)
            return length >= 0 ? 0 : -1;
        if (m_last > length || length - m < 0)
            return -1;
        const auto* bytes = reinterpret_cast<const uint8_t*>(text);
        int32_t pos = 0;
        while (pos <= length - m) {
            int32_t j = m_last;
            while (bytes[pos + j] == static_cast<uint8_t>(m_pattern[j])) {
                if (j == 0)
                    return pos;
                --j;
            }
            int32_t shift = m_skip[bytes[pos + j]] - m_last + j;
            pos += shift < 1 ? 1 : shift;
        }
        return -1;
    }

    const char* Pattern() const { return m_pattern; }

private:
    char m_pattern[kMaxPattern + 1];
    uint8_t m_skip[256];
    int32_t m_last;
};
